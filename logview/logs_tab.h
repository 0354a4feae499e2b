#pragma once

#include "store/document_fwd.h"
#include "ui/lazy_page.h"

#include <QList>
#include <QPointer>

#include <cstddef>
#include <deque>

class QAction;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextCursor;

namespace oskavin {

// The log tab: the newest entries of the log in a read-only text area named
// "logs_text". Built from a document, it is filled once; built from the
// store, it follows the log: each entry shows as soon as it is added, the
// newest LOG_ENTRIES_SHOWN as at the start. A new entry's line is added at the
// end and the oldest shown one taken off, so that an action costs the same
// whatever the log's length; the text stays the one log_text() gives. Built
// from the store, it also names the data file below the text, with a button
// that opens its folder in the desktop's file manager. Built from the store
// when_shown, it reads the log when it is first shown.
class LogsTab : public ui::LazyPage {
    Q_OBJECT
public:
    explicit LogsTab(const Document &doc, QWidget *parent = nullptr);
    explicit LogsTab(ClientStore &store, QWidget *parent = nullptr, ui::PageBuild when = ui::PageBuild::now);
    Q_DISABLE_COPY_MOVE(LogsTab)

    // The row below the text that names the data file: "Tệp dữ liệu: {path}"
    // and, after it, the buttons that work on the file ("Mở thư mục" first).
    // Null when the tab was built from a document, or before its widgets are made.
    QHBoxLayout *data_file_row() const { return data_file_row_; }
    // Adds a button for each of `actions` to that row, after the ones there
    // (once the row is made): it shows the action's text, does what the
    // action does and is enabled while the action is.
    void offer_file_actions(const QList<QAction *> &actions);

protected:
    void build_widgets() override;

private:
    void make_widgets(const QString &text);
    void add_action_buttons(const QList<QPointer<QAction>> &actions);
    void add_data_file_row(const QString &path);
    // Opens the folder that holds the data file; a refusal is told in a box.
    void open_data_folder();
    // Shows the newest entries of the store's log from the first.
    void refill(const ClientStore &store);
    // Shows the entries added since the last call.
    void follow(const ClientStore &store);
    void append_line(QTextCursor &cursor, const Document &entry);

    // The store the tab follows; null when it was built from a document.
    ClientStore *store_ = nullptr;
    // The actions offered before the row was made.
    QList<QPointer<QAction>> offered_;
    QPlainTextEdit *logs_text_ = nullptr;
    QHBoxLayout *data_file_row_ = nullptr;
    QString data_path_;
    // The log's length when the text was last made, and the text blocks that
    // each shown entry's line takes, oldest first (more than one where a
    // hand-edited entry holds a line break).
    std::size_t shown_size_ = 0;
    std::deque<int> entry_blocks_;
};

} // namespace oskavin
