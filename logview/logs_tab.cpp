#include "logview/logs_tab.h"

#include "ui/guarded.h"
#include "ui/look.h"
#include "logview/log_text.h"
#include "ui/text_view.h"
#include "store/client_store.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace oskavin {

LogsTab::LogsTab(const Document &doc, QWidget *parent) : QWidget(parent)
{
    build(log_text(doc));
}

LogsTab::LogsTab(ClientStore &store, QWidget *parent) : QWidget(parent)
{
    build(log_text(store));
    // The shown text is made again the same way as at the start: its 400
    // entries cost less than a frame. A reader at the end of the log stays
    // at its end; anywhere else the view stays where it is.
    store.set_log_listener([view = QPointer<QPlainTextEdit>(logs_text_), &store] {
        ui::guarded([&] {
            if (!view)
                return;
            QScrollBar *bar = view->verticalScrollBar();
            const bool at_end = bar->value() > 0 && bar->value() == bar->maximum();
            const int value = bar->value();
            view->setPlainText(log_text(store));
            bar->setValue(at_end ? bar->maximum() : value);
        });
    });
}

void LogsTab::build(const QString &text)
{
    setObjectName(QStringLiteral("logs_tab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QString title_text = QStringLiteral(u"Nhật ký thao tác cục bộ");
    auto *title = ui::make_label(title_text, this, ui::arial(16, true), ui::colour(ui::PAGE_WHITE));
    column->addSpacing(15);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(15);

    logs_text_ = ui::make_text_view(this, text, ui::consolas(10), 112, 32, title_text);
    logs_text_->setObjectName(QStringLiteral("logs_text"));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 10, 20, 10);
    row->addWidget(logs_text_, 0, Qt::AlignHCenter);
    column->addLayout(row);
    column->addStretch(1);
}

} // namespace oskavin
