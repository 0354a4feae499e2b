#include "agreement/eula_screen.h"

#include "agreement/agreement_text.h"
#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "ui/text_view.h"
#include "store/client_store.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace oskavin {

EulaScreen::EulaScreen(QWidget *screen, ClientStore &store, std::function<void()> accepted)
    : QObject(screen), screen_(screen), store_(store), accepted_(std::move(accepted))
{
    const QColor background = ui::colour(ui::WINDOW_BACKGROUND);
    ui::fill_background(screen, background);
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Each element keeps its own margin above and below; neighbours' margins add up.
    const QString title = QStringLiteral(u"THỎA THUẬN CẤP QUYỀN SỬ DỤNG PHẦN MỀM");
    heading = ui::make_label(title, screen, ui::arial(16, true), background, ui::colour(ui::HEADING_COLOUR));
    column->addSpacing(12);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addSpacing(12 + 8);

    text_area = ui::make_text_view(screen, agreement_text(), ui::arial(10), 112, 27, title);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 20, 0);
    row->addWidget(text_area, 0, Qt::AlignHCenter);
    column->addLayout(row);
    column->addSpacing(8 + 8);

    agree_box = new QCheckBox(
        QStringLiteral(u"Tôi đã đọc, hiểu và đồng ý với Thỏa thuận cấp quyền sử dụng phần mềm OSKAVIN."), screen);
    agree_box->setFont(ui::arial(10, true));
    // A button paints its Button colour unless told to use the window's.
    agree_box->setBackgroundRole(QPalette::Window);
    ui::fill_background(agree_box, background);
    agree_box->setAccessibleName(agree_box->text());
    agree_box->setChecked(false);
    column->addWidget(agree_box, 0, Qt::AlignHCenter);
    column->addSpacing(8 + 8);

    accept_button = new QPushButton(QStringLiteral(u"Đồng ý và mở phần mềm"), screen);
    ui::style_button(accept_button, ui::colour(ui::ACCEPT_GREEN), ui::arial(11, true), 28);
    accept_button->setAccessibleName(accept_button->text());
    column->addWidget(accept_button, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addStretch(1);

    QWidget::setTabOrder(text_area, agree_box);
    QWidget::setTabOrder(agree_box, accept_button);

    connect(accept_button, &QPushButton::clicked, this, [this] { ui::guarded([this] { accept_eula(); }); });
}

void EulaScreen::accept_eula()
{
    if (!agree_box->isChecked()) {
        ui::show_warning(screen_, QStringLiteral(u"Chưa xác nhận"),
                         QStringLiteral(u"Bạn cần tích chọn đồng ý trước khi sử dụng phần mềm."));
        return;
    }
    store_.accept_eula();
    // The one save of the acceptance: both keys and the entry reach the file
    // together. If it fails, they wait in memory for the next save.
    store_.add_log(QStringLiteral(u"Người dùng đã chấp nhận EULA"));
    accepted_();
}

bool EulaScreen::agree_var() const
{
    return agree_box && agree_box->isChecked();
}

} // namespace oskavin
