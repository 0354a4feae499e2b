#pragma once

#include "store/document_fwd.h"

#include <QPersistentModelIndex>
#include <QWidget>

#include <utility>
#include <vector>

class QLineEdit;
class QMenu;
class QModelIndex;
class QPushButton;
class QTableView;

namespace oskavin {

class DayWatch;
class SortedSubscriptions;
class SubscriptionsModel;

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
    // Opens an editor on a name, expiry or note cell of the view.
    void start_edit(const QModelIndex &cell);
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

Q_SIGNALS:
    // The table has just been refilled for a new day.
    void day_changed();

private:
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
    void cancel_edit();

    ClientStore &store_;
    QLineEdit *service_entry_ = nullptr;
    QLineEdit *expiry_entry_ = nullptr;
    QLineEdit *note_entry_ = nullptr;
    QTableView *subs_tree_ = nullptr;
    QPushButton *add_button_ = nullptr;
    QPushButton *delete_button_ = nullptr;
    QPushButton *renew_button_ = nullptr;
    QMenu *renew_menu_ = nullptr;
    SubscriptionsModel *model_;
    SortedSubscriptions *sorted_;
    // The cell whose editor is open, in the view's rows.
    QPersistentModelIndex editing_;
    // Every record deleted in this run, with its index then, the newest last.
    std::vector<std::pair<int, Document>> deleted_;
    // Refills the table when the day changes, so days left stay true.
    DayWatch *day_watch_;
};

} // namespace oskavin
