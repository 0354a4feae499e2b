/*
 * Builds the agreement screen as one column on the window's background colour: a heading, the
 * agreement text in a view, a consent check box and an accept button. Pressing the button runs
 * accept_eula. It warns and stops until the box is ticked. Then it records the acceptance and a
 * log entry in the store and calls the callback given to the constructor. The store is held by
 * reference, so it has to outlive the screen.
 */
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

EulaScreen::EulaScreen(ClientStore &store, std::function<void()> accepted, QWidget *parent)
    : QWidget(parent), store_(store), accepted_(std::move(accepted))
{
    setObjectName(QStringLiteral("eula_screen"));
    const QColor background = ui::colour(ui::WINDOW_BACKGROUND);
    ui::fill_background(this, background);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Each element keeps its own margin above and below; neighbours' margins add up.
    const QString title = QStringLiteral(u"THỎA THUẬN CẤP QUYỀN SỬ DỤNG PHẦN MỀM");
    heading_ = ui::make_label(title, this, ui::arial(16, true), background, ui::colour(ui::HEADING_COLOUR));
    // 12 above the heading. Below it come its own 12 plus the text view's 8, so 20 between them.
    column->addSpacing(12);
    column->addWidget(heading_, 0, Qt::AlignHCenter);
    column->addSpacing(12 + 8);

    text_area_ = ui::make_text_view(this, agreement_text(), ui::arial(10), 112, 27, title);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 20, 0);
    row->addWidget(text_area_, 0, Qt::AlignHCenter);
    column->addLayout(row);
    // The view's 8 below plus the check box's 8 above.
    column->addSpacing(8 + 8);

    agree_box_ = new QCheckBox(
        QStringLiteral(u"Tôi đã đọc, hiểu và đồng ý với Thỏa thuận cấp quyền sử dụng phần mềm OSKAVIN."), this);
    agree_box_->setFont(ui::arial(10, true));
    // A button paints its Button colour unless told to use the window's.
    agree_box_->setBackgroundRole(QPalette::Window);
    ui::fill_background(agree_box_, background);
    agree_box_->setAccessibleName(agree_box_->text());
    // Starts unticked, so the button only warns until the user ticks the box.
    agree_box_->setChecked(false);
    column->addWidget(agree_box_, 0, Qt::AlignHCenter);
    column->addSpacing(8 + 8);

    accept_button_ = new QPushButton(QStringLiteral(u"Đồng ý và mở phần mềm"), this);
    ui::style_button(accept_button_, ui::colour(ui::ACCEPT_GREEN), ui::arial(11, true), 28);
    accept_button_->setAccessibleName(accept_button_->text());
    column->addWidget(accept_button_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    // The stretch takes all spare height, so the controls stay at the top of a taller window.
    column->addStretch(1);

    // The names the widgets are found by.
    heading_->setObjectName(QStringLiteral("heading"));
    text_area_->setObjectName(QStringLiteral("text_area"));
    agree_box_->setObjectName(QStringLiteral("agree_box"));
    accept_button_->setObjectName(QStringLiteral("accept_button"));

    // Tab goes from the text to the box to the button, the order they are read in.
    QWidget::setTabOrder(text_area_, agree_box_);
    QWidget::setTabOrder(agree_box_, accept_button_);

    connect(accept_button_, &QPushButton::clicked, this, [this] { ui::pressed([this] { accept_eula(); }); });
}

void EulaScreen::accept_eula()
{
    // While the box is unticked, nothing reaches the store; the warning is the only effect.
    if (!agree_box_->isChecked()) {
        ui::show_warning(this, QStringLiteral(u"Chưa xác nhận"),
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
    // Backs the agree_var property; the null test gives false instead of a crash if it is read
    // while the pointer is unset.
    return agree_box_ && agree_box_->isChecked();
}

} // namespace oskavin
