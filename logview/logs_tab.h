#pragma once

#include "store/document_fwd.h"

#include <QWidget>

#include <cstddef>
#include <deque>

class QPlainTextEdit;
class QTextCursor;

namespace oskavin {

// The log tab: the newest entries of the log in a read-only text area named
// "logs_text". Built from a document, it is filled once; built from the
// store, it follows the log: each entry shows as soon as it is added, the
// newest LOG_ENTRIES_SHOWN as at the start. A new entry's line is added at the
// end and the oldest shown one taken off, so that an action costs the same
// whatever the log's length; the text stays the one log_text() gives.
class LogsTab : public QWidget {
    Q_OBJECT
public:
    explicit LogsTab(const Document &doc, QWidget *parent = nullptr);
    explicit LogsTab(ClientStore &store, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LogsTab)

private:
    void build(const QString &text);
    // Shows the newest entries of the store's log from the first.
    void refill(const ClientStore &store);
    // Shows the entries added since the last call.
    void follow(const ClientStore &store);
    void append_line(QTextCursor &cursor, const Document &entry);

    QPlainTextEdit *logs_text_ = nullptr;
    // The log's length when the text was last made, and the text blocks that
    // each shown entry's line takes, oldest first (more than one where a
    // hand-edited entry holds a line break).
    std::size_t shown_size_ = 0;
    std::deque<int> entry_blocks_;
};

} // namespace oskavin
