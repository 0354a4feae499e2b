#pragma once

#include "store/document_fwd.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QDate;
class QComboBox;
class QLayout;
class QLineEdit;
class QThread;
class QMenu;
class QModelIndex;
class QPushButton;

namespace oskavin {

class DayWatch;
class SortedSubscriptions;
class SubscriptionsTable;
class SubscriptionsModel;
struct ImportPlan;

// The subscriptions tab: the form that adds a package and the table that
// lists them with their days left. Its fields, table and buttons carry
// object names ("service_entry", "subs_tree", "add_button", ...).
class SubscriptionsTab : public QWidget {
    Q_OBJECT
public:
    explicit SubscriptionsTab(ClientStore &store, QWidget *parent = nullptr);
    ~SubscriptionsTab() override;
    Q_DISABLE_COPY_MOVE(SubscriptionsTab)

    void add_subscription();
    void delete_subscription();
    // Handler of "Gia hạn": checks the choice, then offers the periods.
    void renew_subscription();
    // Renews the topmost selected record by `months`.
    void renew_by(int months);
    // Renews the topmost selected record by one cycle, counted from its
    // expiry and repeated until the date is today or later.
    void renew_by_cycle();
    // Writes a renewal's new expiry and billing day (null: none), or says
    // why not when `renewed` is invalid.
    void write_renewal(int row, const QDate &renewed, const Document &billing_day);
    // Opens an editor on a name, expiry or note cell of the view.
    void start_edit(const QModelIndex &cell);
    // Handler of "Sửa số ngày nhắc trước…": asks in a small box how many
    // days ahead the topmost selected package warns, and writes what changed.
    void edit_remind_days();
    // Puts back the record deleted last in this run, if any.
    void undo_delete();
    void refresh_subscriptions();
    // The field a new package starts in.
    QWidget *first_field() const;
    // The program is about to end: an editor still open on a cell has its
    // text taken under the add's rules, as leaving the cell would. True when
    // no editor is left open. A refused text keeps its editor open and its
    // box comes up once the caller has returned; where nobody can correct it
    // (`can_tell` false, at a signal) it is dropped with a trace line.
    bool commit_open_edit(bool can_tell);

    // The list's ways out and in: a calendar file, a spreadsheet, and an
    // import that shows what it would add before it adds it.
    void export_calendar();
    void export_csv();
    void import_subscriptions();
    // Reads the file at `path` away from the window and then offers what it
    // would add; the import goes on once the reading is done.
    void import_file(const QString &path);
    // True from import_file() until what it read is offered.
    bool import_pending() const { return !import_thread_.isNull(); }
    // "Xuất lịch (.ics)…", "Xuất CSV…" and "Nhập…", for other places to offer.
    QList<QAction *> transfer_actions() const { return transfer_actions_; }

    // The file a dialog asks for: a name to save a calendar or a spreadsheet
    // under, or a file to import. Empty when the user cancels. Tests give
    // the name without a dialog.
    enum class FileWanted { Calendar, Spreadsheet, Import };
    using FileChooser = std::function<QString(QWidget *parent, FileWanted wanted, const QString &folder)>;
    void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }

Q_SIGNALS:
    // The table has just been refilled for a new day.
    void day_changed();

private:
    // The form above the table, with its buttons and their renewal menu.
    QLayout *build_form();
    // The table with its editors, and the totals below it.
    QLayout *build_table();
    void set_tab_order();
    // The buttons, the fields' Return and the table's keys and menu.
    void bind_keys();
    // The record of the topmost selected row, or -1 when none is selected.
    int topmost_selected_record() const;
    void show_table_menu(const QPoint &at);
    // Cycles the view's order by `column` as a click on its heading does.
    void sort_next(int column);
    // Why an editor's text is taken: Return, focus leaving the cell, the
    // window closing, or a signal ending the program.
    enum class EditEnd { Return, Leaving, Closing, Signal };
    // Takes the open editor's text under the add's rules; true when it was
    // taken (or was unchanged) and the editor closed. A refusal's box is
    // shown at once after Return, just after the handler otherwise (focus
    // moving on, the window closing), and not at all at a signal, where the
    // text is dropped.
    bool commit_edit(QLineEdit *editor, EditEnd end);
    // The same for a price (with its currency) and for a cycle.
    bool commit_price_edit(QLineEdit *editor, EditEnd end);
    bool commit_cycle_edit(QComboBox *editor, EditEnd end);
    // Leaves the editor open on its text and tells why, as commit_edit
    // does; at a signal, drops the text.
    void refuse_edit(QWidget *editor, const QString &title, const QString &message, EditEnd end);
    // Closes the editor once its change is in, and refills the table.
    void close_committed(EditEnd end);
    void cancel_edit();
    // Sets a billing member of the record at `row`, or takes it off when
    // `value` is null.
    void set_billing_member(int row, const std::string &key, const Document &value);
    void build_transfer_actions();
    // Writes `bytes` to `path` whole, or tells why it could not.
    bool write_export(const QString &path, const std::string &bytes);
    void offer_import(const QString &path, ImportPlan plan);

    ClientStore &store_;
    QLineEdit *service_entry_ = nullptr;
    QLineEdit *expiry_entry_ = nullptr;
    QLineEdit *note_entry_ = nullptr;
    QLineEdit *price_entry_ = nullptr;
    QLineEdit *currency_entry_ = nullptr;
    QComboBox *cycle_entry_ = nullptr;
    QCheckBox *auto_renew_entry_ = nullptr;
    QLineEdit *remind_entry_ = nullptr;
    SubscriptionsTable *subs_tree_ = nullptr;
    QPushButton *add_button_ = nullptr;
    QPushButton *delete_button_ = nullptr;
    QPushButton *renew_button_ = nullptr;
    QMenu *renew_menu_ = nullptr;
    QAction *renew_cycle_action_ = nullptr;
    SubscriptionsModel *model_;
    SortedSubscriptions *sorted_;
    // The cell whose editor is open, in the view's rows.
    QPersistentModelIndex editing_;
    // Every record deleted in this run, with its index then, the newest last.
    std::vector<std::pair<int, Document>> deleted_;
    // Refills the table when the day changes, so days left stay true.
    DayWatch *day_watch_;
    QList<QAction *> transfer_actions_;
    FileChooser choose_file_;
    QPointer<QThread> import_thread_;
};

} // namespace oskavin
