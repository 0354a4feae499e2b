/*
 * The log tab page, made either from a document, as fixed text built at once, or from a store,
 * built lazily and then kept up with each new entry. For a store it remembers how many entries it
 * shows and how many text blocks each shown line took. That lets a new entry go at the end while
 * the oldest line is cut from the top. make_widgets must run before add_data_file_row, which adds
 * to its layout and sizes itself to the text view, and that row must exist before
 * add_action_buttons adds to it. Actions offered before then wait in `offered_`.
 */
#include "logview/logs_tab.h"

#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "ui/shrinkable.h"
#include "logview/log_text.h"
#include "ui/text_view.h"
#include "store/client_store.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace oskavin {

LogsTab::LogsTab(const Document &doc, QWidget *parent) : LazyPage(parent)
{
    setObjectName(QStringLiteral("logs_tab"));
    // Made at once, with the document's text: the page has nothing left to make.
    make_widgets(log_text(doc));
    build();
}

LogsTab::LogsTab(ClientStore &store, QWidget *parent, ui::PageBuild when) : LazyPage(parent), store_(&store)
{
    setObjectName(QStringLiteral("logs_tab"));
    // Otherwise build() is left for later.
    if (when == ui::PageBuild::now)
        build();
}

void LogsTab::build_widgets()
{
    // Built from a document, the constructor has made the widgets.
    if (!store_)
        return;
    ClientStore &store = *store_;
    make_widgets(QString());
    // The view is read-only: its edits are the log's, and nothing is undone.
    logs_text_->document()->setUndoRedoEnabled(false);
    refill(store);
    // The view opens at the top of what is shown.
    logs_text_->moveCursor(QTextCursor::Start);
    add_data_file_row(QFile::decodeName(QByteArray::fromStdString(store.path())));
    // std::exchange hands over the queued actions and empties the queue, so each becomes a button
    // once.
    add_action_buttons(std::exchange(offered_, {}));
    // With this tab as the context, the connection ends when the tab goes; each append goes
    // through follow().
    connect(&store, &ClientStore::log_appended, this, [this, &store] { ui::guarded([&] { follow(store); }); });
}

void LogsTab::refill(const ClientStore &store)
{
    // An empty log shows the placeholder text and no entry blocks. Because shown_size_ is then 0,
    // follow() refills on the next append and the placeholder is replaced.
    shown_size_ = store.log_size();
    entry_blocks_.clear();
    if (shown_size_ == 0) {
        logs_text_->setPlainText(log_text(store));
        return;
    }
    logs_text_->clear();
    QTextCursor cursor(logs_text_->document());
    // One edit block makes the whole refill a single change to the document.
    cursor.beginEditBlock();
    for (std::size_t i = first_shown_entry(shown_size_); i < shown_size_; ++i)
        append_line(cursor, store.log_entry(i));
    cursor.endEditBlock();
}

void LogsTab::append_line(QTextCursor &cursor, const Document &entry)
{
    const QTextDocument *document = logs_text_->document();
    // The block count before and after the insert gives the blocks this entry's line added: on an
    // empty document 1 becomes 2, so 1 is recorded.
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
    // A bar with no range (maximum 0) does not count as at the end; its value of 0 is kept anyway.
    const bool at_end = bar->value() > 0 && bar->value() == bar->maximum();
    const int value = bar->value();
    const std::size_t size = store.log_size();
    // Only exactly one new entry over a non-empty view is handled in place; any other change in
    // size, such as several entries at once or a shorter log, rebuilds the view.
    if (shown_size_ == 0 || size != shown_size_ + 1) {
        refill(store);
    } else {
        QTextCursor cursor(logs_text_->document());
        cursor.beginEditBlock();
        append_line(cursor, store.log_entry(size - 1));
        // With 400 entries shown, the new one makes 401, so the first entry's recorded block count
        // is selected from the start and removed, leaving 400.
        if (entry_blocks_.size() > LOG_ENTRIES_SHOWN) {
            cursor.movePosition(QTextCursor::Start);
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, entry_blocks_.front());
            cursor.removeSelectedText();
            entry_blocks_.pop_front();
        }
        cursor.endEditBlock();
        shown_size_ = size;
    }
    // The position is restored after the edits, since inserting and removing text moves the bar.
    bar->setValue(at_end ? bar->maximum() : value);
}

void LogsTab::make_widgets(const QString &text)
{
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
    // The stretch stays last; add_data_file_row inserts its row before it.
    column->addStretch(1);
}

void LogsTab::add_data_file_row(const QString &path)
{
    // The path as the program reaches the file, from the folder it started
    // in: the one a user looks for in a file manager.
    data_path_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QColor white = ui::colour(ui::PAGE_WHITE);
    auto *label = ui::make_label(QStringLiteral(u"Tệp dữ liệu: %1").arg(QDir::toNativeSeparators(data_path_)), this,
                                 ui::arial(10), white);
    label->setObjectName(QStringLiteral("data_file_label"));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long path gives way to the buttons rather than widen the window;
    // the tooltip holds it whole.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label keeps room for 20 characters of its font, however narrow the window.
    label->setMinimumWidth(ui::chars_wide(label->font(), 20));
    label->setToolTip(label->text());

    const QString open_text = QStringLiteral(u"Mở thư mục");
    auto *open = new QPushButton(open_text, this);
    open->setObjectName(QStringLiteral("open_folder_button"));
    open->setAccessibleName(open_text);
    ui::style_button(open, ui::colour(ui::ACTION_BLUE), ui::arial(10, true), 12);
    connect(open, &QPushButton::clicked, this, [this] { ui::guarded([this] { open_data_folder(); }); });

    // Below the text area and as wide as it, so nothing above it moves.
    data_file_row_ = new QHBoxLayout;
    data_file_row_->setContentsMargins(0, 0, 0, 0);
    data_file_row_->addWidget(label, 1);
    data_file_row_->addWidget(open);
    auto *holder = new ui::Shrinkable<QWidget>(this);
    holder->setObjectName(QStringLiteral("data_file_row"));
    holder->setLayout(data_file_row_);
    // The row prefers the text view's largest width, so the two line up.
    holder->prefer_width(logs_text_->maximumWidth());
    holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = static_cast<QVBoxLayout *>(layout());
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 20, 10);
    row->addWidget(holder, 1, Qt::AlignHCenter);
    // Before the stretch that keeps the page's widgets at the top.
    column->insertLayout(column->count() - 1, row);
}

void LogsTab::offer_file_actions(const QList<QAction *> &actions)
{
    // QPointer lets the loop skip an action that is deleted before its button is made.
    QList<QPointer<QAction>> offered(actions.begin(), actions.end());
    // A store's page that is not yet built queues the actions; otherwise they become buttons at
    // once.
    if (!built() && store_)
        offered_ += offered;
    else
        add_action_buttons(offered);
}

void LogsTab::add_action_buttons(const QList<QPointer<QAction>> &actions)
{
    // Without the data-file row, which only a store's page makes, no buttons are added.
    if (!data_file_row_)
        return;
    for (QAction *action : actions) {
        if (!action)
            continue;
        // The action's text, with the dots that say a dialog follows.
        const QString text = action->text();
        auto *button = new QPushButton(text, this);
        button->setAccessibleName(text);
        // The last argument is at least 8, or one more than the text's length for longer texts.
        ui::style_button(button, ui::colour(ui::ACTION_BLUE), ui::arial(10, true), std::max(8, int(text.size()) + 1));
        button->setEnabled(action->isEnabled());
        // Each connection's context is the other object, so a click reaches the action only while
        // it lives, and the enabled state follows the action only while the button lives.
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        data_file_row_->addWidget(button);
    }
}

void LogsTab::open_data_folder()
{
    // The folder that holds the data file is opened, not the file itself.
    const QString folder = QFileInfo(data_path_).absolutePath();
    // A failure is both traced and shown to the user with the folder's path.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return;
    ui::trace_failure("the data file's folder did not open", QFile::encodeName(folder).constData());
    ui::show_error(this, QStringLiteral(u"Không mở được thư mục"),
                   QStringLiteral(u"Không mở được thư mục %1 trong trình quản lý tệp.").arg(folder));
}

} // namespace oskavin
