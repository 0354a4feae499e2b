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
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace oskavin {

LogsTab::LogsTab(const Document &doc, QWidget *parent) : QWidget(parent)
{
    build(log_text(doc));
}

LogsTab::LogsTab(ClientStore &store, QWidget *parent) : QWidget(parent)
{
    build(QString());
    // The view is read-only: its edits are the log's, and nothing is undone.
    logs_text_->document()->setUndoRedoEnabled(false);
    refill(store);
    logs_text_->moveCursor(QTextCursor::Start);
    store.set_log_listener([tab = QPointer<LogsTab>(this), &store] {
        ui::guarded([&] {
            if (tab)
                tab->follow(store);
        });
    });
}

void LogsTab::refill(const ClientStore &store)
{
    shown_size_ = store.log_size();
    entry_blocks_.clear();
    if (shown_size_ == 0) {
        logs_text_->setPlainText(log_text(store));
        return;
    }
    logs_text_->clear();
    QTextCursor cursor(logs_text_->document());
    cursor.beginEditBlock();
    for (std::size_t i = first_shown_entry(shown_size_); i < shown_size_; ++i)
        append_line(cursor, store.log_entry(i));
    cursor.endEditBlock();
}

void LogsTab::append_line(QTextCursor &cursor, const Document &entry)
{
    const QTextDocument *document = logs_text_->document();
    const int blocks = document->blockCount();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(log_line(entry) + QLatin1Char('\n'));
    entry_blocks_.push_back(document->blockCount() - blocks);
}

void LogsTab::follow(const ClientStore &store)
{
    // A reader at the end of the log stays at its end; anywhere else the
    // view stays where it is.
    QScrollBar *bar = logs_text_->verticalScrollBar();
    const bool at_end = bar->value() > 0 && bar->value() == bar->maximum();
    const int value = bar->value();
    const std::size_t size = store.log_size();
    if (shown_size_ == 0 || size != shown_size_ + 1) {
        refill(store);
    } else {
        QTextCursor cursor(logs_text_->document());
        cursor.beginEditBlock();
        append_line(cursor, store.log_entry(size - 1));
        if (entry_blocks_.size() > LOG_ENTRIES_SHOWN) {
            cursor.movePosition(QTextCursor::Start);
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, entry_blocks_.front());
            cursor.removeSelectedText();
            entry_blocks_.pop_front();
        }
        cursor.endEditBlock();
        shown_size_ = size;
    }
    bar->setValue(at_end ? bar->maximum() : value);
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
