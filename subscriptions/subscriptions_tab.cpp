#include "subscriptions/subscriptions_tab.h"

#include "ui/shrinkable.h"
#include "ui/long_text_field.h"
#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "ui/trace.h"
#include "store/client_store.h"
#include "store/document.h"
#include "text/text.h"
#include "subscriptions/attention_line.h"
#include "subscriptions/day_watch.h"
#include "subscriptions/renewal.h"
#include "subscriptions/sorted_subscriptions.h"
#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_model.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QHash>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace oskavin {

namespace {

constexpr int TABLE_ROWS = 18;
constexpr int STATUS_WIDTH = 120;

// Asks for room for a number of rows and otherwise takes what the tab gives.
class SubscriptionsTable : public QTableView {
public:
    using QTableView::QTableView;
    QSize sizeHint() const override
    {
        const int row = verticalHeader()->defaultSectionSize();
        return {QTableView::sizeHint().width(),
                horizontalHeader()->sizeHint().height() + TABLE_ROWS * row + 2 * frameWidth()};
    }

    // The status column starts at its 120 pixels and widens to its longest
    // text where the font needs more, so that no status is cut. Each
    // distinct text is measured once while the font, the style and the
    // screen's resolution stay the same.
    void fit_status_column()
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const MeasuredFor measured_for{option.font.key(), style(), logicalDpiX()};
        if (measured_for != measured_for_) {
            widths_.clear();
            measured_for_ = measured_for;
        }
        int needed = STATUS_WIDTH;
        for (int row = 0, rows = model()->rowCount(); row < rows; ++row) {
            const QModelIndex index = model()->index(row, SubscriptionsModel::DaysLeft);
            const QString text = index.data().toString();
            auto width = widths_.constFind(text);
            if (width == widths_.constEnd())
                width = widths_.insert(text, itemDelegateForIndex(index)->sizeHint(option, index).width());
            needed = std::max(needed, *width);
        }
        if (columnWidth(SubscriptionsModel::DaysLeft) < needed)
            setColumnWidth(SubscriptionsModel::DaysLeft, needed);
    }

private:
    struct MeasuredFor {
        QString font;
        const QStyle *style = nullptr;
        int dpi = 0;
        bool operator==(const MeasuredFor &) const = default;
    };
    MeasuredFor measured_for_;
    QHash<QString, int> widths_;
};

// The statuses reckoned against `today`, the status column wide enough for
// them, and the watch told which day they show.
void show_statuses(SubscriptionsModel *model, SubscriptionsTable *table, DayWatch *watch, const QDate &today)
{
    model->refresh(today);
    table->fit_status_column();
    watch->shown(today);
}

QLineEdit *make_field(QWidget *parent, int chars, QLabel *label)
{
    auto *field = new ui::Shrinkable<QLineEdit>(parent);
    field->setFont(ui::arial(10));
    // Room for the frame and the text margins besides the characters; a
    // smaller window shrinks the field, and its text scrolls.
    field->prefer_width(ui::chars_wide(field->font(), chars, 10));
    label->setBuddy(field);
    field->setAccessibleName(label->text());
    ui::take_long_text(field);
    return field;
}

// Edits a cell in place. The tab opens the editor as a persistent one, so
// the view never closes it by itself: Return and leaving the cell commit
// through the tab, which keeps a refused edit open on its text; Escape
// cancels.
class CellEditing : public QStyledItemDelegate {
public:
    CellEditing(QObject *parent, std::function<void(QLineEdit *, bool leaving)> commit, std::function<void()> cancel)
        : QStyledItemDelegate(parent), commit_(std::move(commit)), cancel_(std::move(cancel))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        editor->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
        ui::take_long_text(editor);
        return editor;
    }

    // Commits go through the tab's rules, never straight into the model.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QLineEdit *>(object);
        if (!editor)
            return false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ui::guarded([&] { commit_(editor, false); });
                return true;
            }
            if (key == Qt::Key_Escape) {
                ui::guarded([&] { cancel_(); });
                return true;
            }
        } else if (event->type() == QEvent::ShortcutOverride) {
            // Escape belongs to the editor while it is open.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Another window taking the focus (a box, a menu) is not leaving the cell.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                ui::guarded([&] { commit_(editor, true); });
        }
        return false;
    }

private:
    std::function<void(QLineEdit *, bool)> commit_;
    std::function<void()> cancel_;
};

} // namespace

SubscriptionsTab::SubscriptionsTab(ClientStore &store, QWidget *parent)
    : QWidget(parent), store_(store), model_(new SubscriptionsModel(store, this)),
      sorted_(new SortedSubscriptions(model_, this)),
      day_watch_(new DayWatch(this, [&store] { return store.now(); }, [this] {
          // A new day changes the statuses alone: the rows and what is
          // selected stay.
          show_statuses(model_, static_cast<SubscriptionsTable *>(subs_tree_), day_watch_, store_.now().date());
          Q_EMIT day_changed();
      }))
{
    setObjectName(QStringLiteral("subscriptions_tab"));
    const QColor white = ui::colour(ui::PAGE_WHITE);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Each form cell keeps 5 pixels on every side, so neighbours are 10 apart.
    auto *form = new QGridLayout;
    form->setContentsMargins(5, 12 + 5, 5, 12 + 5);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);

    auto *service_label = ui::make_label(QStringLiteral(u"Tên gói/nền tảng:"), this, ui::arial(10), white);
    auto *expiry_label = ui::make_label(QStringLiteral(u"Ngày hết hạn (YYYY-MM-DD):"), this, ui::arial(10), white);
    auto *note_label = ui::make_label(QStringLiteral(u"Ghi chú:"), this, ui::arial(10), white);
    service_entry_ = make_field(this, 25, service_label);
    expiry_entry_ = make_field(this, 18, expiry_label);
    note_entry_ = make_field(this, 78, note_label);

    add_button_ = new QPushButton(QStringLiteral(u"Thêm gói"), this);
    ui::style_button(add_button_, ui::colour(ui::ACTION_BLUE), ui::arial(10, true), 15);
    delete_button_ = new QPushButton(QStringLiteral(u"Xóa mục chọn"), this);
    ui::style_button(delete_button_, ui::colour(ui::DANGER_RED), ui::arial(10, true), 15);
    renew_button_ = new QPushButton(QStringLiteral(u"Gia hạn"), this);
    ui::style_button(renew_button_, ui::colour(ui::ACTION_BLUE), ui::arial(10, true), 15);
    renew_menu_ = new QMenu(renew_button_);
    renew_menu_->setAccessibleName(renew_button_->text());
    for (const RenewalPeriod &period : RENEWAL_PERIODS) {
        QAction *action = renew_menu_->addAction(QString::fromUtf16(period.label));
        connect(action, &QAction::triggered, this, [this, months = period.months] {
            ui::pressed([this, months] { renew_by(months); });
        });
    }

    form->addWidget(service_label, 0, 0, Qt::AlignCenter);
    form->addWidget(service_entry_, 0, 1, Qt::AlignCenter);
    form->addWidget(expiry_label, 0, 2, Qt::AlignCenter);
    form->addWidget(expiry_entry_, 0, 3, Qt::AlignCenter);
    form->addWidget(note_label, 1, 0, Qt::AlignCenter);
    form->addWidget(note_entry_, 1, 1, 1, 3, Qt::AlignCenter);
    form->addWidget(add_button_, 2, 1, Qt::AlignCenter);
    form->addWidget(delete_button_, 2, 2, Qt::AlignCenter);
    form->addWidget(renew_button_, 2, 3, Qt::AlignCenter);
    // The buttons keep 10 pixels above and below instead of the cells' 5.
    form->setRowMinimumHeight(2, add_button_->sizeHint().height() + 2 * (10 - 5));

    auto *form_row = new QHBoxLayout;
    form_row->addStretch(1);
    form_row->addLayout(form);
    form_row->addStretch(1);
    column->addLayout(form_row);
    column->addWidget(new AttentionLine(model_, this), 0, Qt::AlignHCenter);

    subs_tree_ = new SubscriptionsTable(this);
    subs_tree_->setModel(sorted_);
    subs_tree_->setAccessibleName(QStringLiteral(u"Danh sách gói số"));
    subs_tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    subs_tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    subs_tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    subs_tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    subs_tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    subs_tree_->setShowGrid(false);
    subs_tree_->setWordWrap(false);
    subs_tree_->setTabKeyNavigation(false);
    subs_tree_->verticalHeader()->hide();
    subs_tree_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    subs_tree_->horizontalHeader()->setStretchLastSection(true);
    subs_tree_->setColumnWidth(SubscriptionsModel::Service, 180);
    subs_tree_->setColumnWidth(SubscriptionsModel::Expiry, 120);
    subs_tree_->setColumnWidth(SubscriptionsModel::DaysLeft, STATUS_WIDTH);
    subs_tree_->setColumnWidth(SubscriptionsModel::Note, 540);
    // The note takes the rest of the table's width, as the last column
    // stretched to it does, and gives way below the usual size: the table has
    // no sideways scroll bar, and a note wider than the table made a click or
    // an edit in it scroll the names out of sight with no way back in view.
    subs_tree_->horizontalHeader()->setStretchLastSection(false);
    subs_tree_->horizontalHeader()->setSectionResizeMode(SubscriptionsModel::Note, QHeaderView::Stretch);
    // A heading sorts the view going up, then down, then back to the file's
    // order; the view starts in the file's order.
    subs_tree_->horizontalHeader()->setSortIndicatorClearable(true);
    subs_tree_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    subs_tree_->setSortingEnabled(true);
    subs_tree_->setItemDelegate(new CellEditing(
        subs_tree_,
        [this](QLineEdit *editor, bool leaving) { commit_edit(editor, leaving ? EditEnd::Leaving : EditEnd::Return); },
        [this] { cancel_edit(); }));
    subs_tree_->setContextMenuPolicy(Qt::CustomContextMenu);

    // The names the widgets are found by.
    service_entry_->setObjectName(QStringLiteral("service_entry"));
    expiry_entry_->setObjectName(QStringLiteral("expiry_entry"));
    note_entry_->setObjectName(QStringLiteral("note_entry"));
    subs_tree_->setObjectName(QStringLiteral("subs_tree"));
    add_button_->setObjectName(QStringLiteral("add_button"));
    delete_button_->setObjectName(QStringLiteral("delete_button"));
    renew_button_->setObjectName(QStringLiteral("renew_button"));
    renew_menu_->setObjectName(QStringLiteral("renew_menu"));

    auto *table_box = new QVBoxLayout;
    table_box->setContentsMargins(20, 10, 20, 10);
    table_box->addWidget(subs_tree_);
    column->addLayout(table_box, 1);

    QWidget::setTabOrder(service_entry_, expiry_entry_);
    QWidget::setTabOrder(expiry_entry_, note_entry_);
    QWidget::setTabOrder(note_entry_, add_button_);
    QWidget::setTabOrder(add_button_, delete_button_);
    QWidget::setTabOrder(delete_button_, renew_button_);
    QWidget::setTabOrder(renew_button_, subs_tree_);

    auto add = [this] { ui::pressed([this] { add_subscription(); }); };
    connect(add_button_, &QPushButton::clicked, this, add);
    connect(service_entry_, &QLineEdit::returnPressed, this, add);
    connect(expiry_entry_, &QLineEdit::returnPressed, this, add);
    connect(note_entry_, &QLineEdit::returnPressed, this, add);
    const auto remove = [this] { ui::pressed([this] { delete_subscription(); }); };
    connect(delete_button_, &QPushButton::clicked, this, remove);
    // The Delete key in the table does what its button does.
    auto *delete_key = new QShortcut(QKeySequence::Delete, subs_tree_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(delete_key, &QShortcut::activated, this, remove);
    connect(renew_button_, &QPushButton::clicked, this,
            [this] { ui::pressed([this] { renew_subscription(); }); });
    connect(subs_tree_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &cell) { ui::pressed([this, &cell] { start_edit(cell); }); });
    auto *edit_key = new QShortcut(QKeySequence(Qt::Key_F2), subs_tree_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(edit_key, &QShortcut::activated, this,
            [this] { ui::pressed([this] { start_edit(subs_tree_->currentIndex()); }); });
    auto *undo_key = new QShortcut(QKeySequence::Undo, subs_tree_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(undo_key, &QShortcut::activated, this, [this] { ui::pressed([this] { undo_delete(); }); });
    connect(subs_tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ui::pressed([this, &at] { show_table_menu(at); }); });

    refresh_subscriptions();
}

SubscriptionsTab::~SubscriptionsTab() = default;

QWidget *SubscriptionsTab::first_field() const
{
    return service_entry_;
}

void SubscriptionsTab::add_subscription()
{
    const QString service = trim_white_space(service_entry_->text());
    const QString expiry = trim_white_space(expiry_entry_->text());
    const QString note = trim_white_space(note_entry_->text());
    // After a refusal the keyboard is back in the field to mend.
    if (service.isEmpty() || expiry.isEmpty()) {
        ui::show_error(this, QStringLiteral(u"Thiếu thông tin"),
                       QStringLiteral(u"Vui lòng nhập tên gói và ngày hết hạn."));
        (service.isEmpty() ? service_entry_ : expiry_entry_)->setFocus();
        return;
    }
    try {
        parse_date(expiry);
    } catch (const DateError &) {
        ui::show_error(this, QStringLiteral(u"Sai định dạng"),
                       QStringLiteral(u"Ngày hết hạn phải có dạng YYYY-MM-DD, ví dụ 2026-08-15."));
        expiry_entry_->setFocus();
        return;
    }
    model_->append_record(Document{{"service", service.toStdString()},
                                   {"expiry", expiry.toStdString()},
                                   {"note", note.toStdString()}});
    store_.add_log(QStringLiteral(u"Thêm gói số: %1 - hết hạn %2").arg(service, expiry));
    service_entry_->clear();
    expiry_entry_->clear();
    note_entry_->clear();
    refresh_subscriptions();
    // Ready for the next package.
    service_entry_->setFocus();
}

int SubscriptionsTab::topmost_selected_record() const
{
    const QModelIndexList rows = subs_tree_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    // Topmost as the view shows it; under a sort that is not the lowest index.
    const auto topmost = std::min_element(rows.begin(), rows.end(),
        [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    return sorted_->record_row(topmost->row());
}

void SubscriptionsTab::delete_subscription()
{
    const int row = topmost_selected_record();
    if (row < 0) {
        ui::show_warning(this, QStringLiteral(u"Chưa chọn"), QStringLiteral(u"Vui lòng chọn một mục để xóa."));
        return;
    }
    Document removed = model_->remove_record(row);
    const QString service = record_text(removed, "service");
    deleted_.emplace_back(row, std::move(removed));
    store_.add_log(QStringLiteral(u"Xóa gói số: %1").arg(service));
    refresh_subscriptions();
}

void SubscriptionsTab::renew_subscription()
{
    const int row = topmost_selected_record();
    if (row < 0) {
        ui::show_warning(this, QStringLiteral(u"Chưa chọn"), QStringLiteral(u"Vui lòng chọn một mục để gia hạn."));
        return;
    }
    const Document *record = model_->record(row);
    if (!record || !expiry_date(*record)) {
        ui::show_error(this, QStringLiteral(u"Sai ngày"),
                       QStringLiteral(u"Gói này không có ngày hết hạn hợp lệ. Hãy sửa ngày hết hạn trước khi gia hạn."));
        return;
    }
    renew_menu_->popup(renew_button_->mapToGlobal(QPoint(0, renew_button_->height())));
    renew_menu_->setActiveAction(renew_menu_->actions().value(0));
}

void SubscriptionsTab::renew_by(int months)
{
    // The choice is read again: the menu does not hold the table still.
    const int row = topmost_selected_record();
    const Document *record = row < 0 ? nullptr : model_->record(row);
    const std::optional<QDate> expiry = record ? expiry_date(*record) : std::nullopt;
    if (!expiry)
        return;
    const QDate renewed = renewed_expiry(store_.now().date(), *expiry, months);
    if (!renewed.isValid()) {
        ui::show_error(this, QStringLiteral(u"Sai ngày"),
                       QStringLiteral(u"Ngày hết hạn mới sẽ vượt quá năm 9999, nên gói này không được gia hạn."));
        return;
    }
    const QString written = date_text(renewed);
    model_->set_member(row, "expiry", written.toStdString());
    store_.add_log(QStringLiteral(u"Gia hạn gói số: %1 - hết hạn %2").arg(record_text(*model_->record(row), "service"), written));
    refresh_subscriptions();
}

void SubscriptionsTab::start_edit(const QModelIndex &cell)
{
    if (editing_.isValid() || !cell.isValid() || !(cell.flags() & Qt::ItemIsEditable))
        return;
    subs_tree_->setCurrentIndex(cell);
    subs_tree_->openPersistentEditor(cell);
    editing_ = cell;
    if (QWidget *editor = subs_tree_->indexWidget(cell))
        editor->setFocus(Qt::OtherFocusReason);
}

bool SubscriptionsTab::commit_open_edit(bool can_tell)
{
    if (!editing_.isValid())
        return true;
    auto *editor = qobject_cast<QLineEdit *>(subs_tree_->indexWidget(editing_));
    if (!editor) {
        cancel_edit();
        return true;
    }
    return commit_edit(editor, can_tell ? EditEnd::Closing : EditEnd::Signal);
}

bool SubscriptionsTab::commit_edit(QLineEdit *editor, EditEnd end)
{
    if (!editing_.isValid() || subs_tree_->indexWidget(editing_) != editor)
        return false;
    const int row = sorted_->record_row(editing_.row());
    const int column = editing_.column();
    const char *key = SubscriptionsModel::member(column);
    const Document *record = model_->record(row);
    if (!key || !record || !record->is_object()) {
        cancel_edit();
        return false;
    }
    const QString typed = trim_white_space(editor->text());
    // An editor left as it opened, or one that only gained or lost white
    // space, changes nothing; there is nothing to refuse either, so leaving
    // a cell that was empty or unreadable does not hold the editor open.
    const QString held = record_text(*record, key);
    if (editor->text() == held || typed == held) {
        cancel_edit();
        return true;
    }
    QString title;
    QString message;
    if (typed.isEmpty() && column != SubscriptionsModel::Note) {
        title = QStringLiteral(u"Thiếu thông tin");
        message = QStringLiteral(u"Vui lòng nhập tên gói và ngày hết hạn.");
    } else if (column == SubscriptionsModel::Expiry) {
        try {
            parse_date(typed);
        } catch (const DateError &) {
            title = QStringLiteral(u"Sai định dạng");
            message = QStringLiteral(u"Ngày hết hạn phải có dạng YYYY-MM-DD, ví dụ 2026-08-15.");
        }
    }
    if (!title.isEmpty()) {
        if (end == EditEnd::Signal) {
            // Nobody is there to correct it.
            ui::trace_failure("an edit still open was dropped as a signal ended the program", title.toUtf8().constData());
            cancel_edit();
            return true;
        }
        // The editor stays open on its text, and takes the focus back. A box
        // that waited is about an editor that is still open: one on a row
        // deleted meanwhile has gone, and so has its refusal.
        auto refuse = [tab = QPointer<SubscriptionsTab>(this), title, message, open = QPointer<QLineEdit>(editor)] {
            if (!tab || !open || !tab->editing_.isValid() || tab->subs_tree_->indexWidget(tab->editing_) != open)
                return;
            ui::show_error(tab, title, message);
            if (open)
                open->setFocus(Qt::OtherFocusReason);
        };
        // Focus is moving on, or the window is closing: the box waits until
        // that handler has returned.
        if (end == EditEnd::Return)
            refuse();
        else
            QMetaObject::invokeMethod(editor, [refuse] { ui::guarded(refuse); }, Qt::QueuedConnection);
        return false;
    }
    model_->set_member(row, key, typed.toStdString());
    record = model_->record(row);
    store_.add_log(QStringLiteral(u"Sửa gói số: %1 - hết hạn %2")
                       .arg(record_text(*record, "service"), record_text(*record, "expiry")));
    // The change is in: its editor closes.
    subs_tree_->closePersistentEditor(std::exchange(editing_, QPersistentModelIndex()));
    refresh_subscriptions();
    if (end == EditEnd::Return)
        subs_tree_->setFocus(Qt::OtherFocusReason);
    return true;
}

void SubscriptionsTab::cancel_edit()
{
    if (!editing_.isValid())
        return;
    const QPersistentModelIndex cell = std::exchange(editing_, QPersistentModelIndex());
    const bool had_focus = subs_tree_->indexWidget(cell) && subs_tree_->indexWidget(cell)->hasFocus();
    subs_tree_->closePersistentEditor(cell);
    if (had_focus)
        subs_tree_->setFocus(Qt::OtherFocusReason);
}

void SubscriptionsTab::undo_delete()
{
    if (deleted_.empty())
        return;
    auto [row, record] = std::move(deleted_.back());
    deleted_.pop_back();
    const QString service = record_text(record, "service");
    model_->insert_record(row, std::move(record));
    store_.add_log(QStringLiteral(u"Khôi phục gói số: %1").arg(service));
    refresh_subscriptions();
}

void SubscriptionsTab::sort_next(int column)
{
    // The heading's own cycle: up, down, then the file's order.
    QHeaderView *header = subs_tree_->horizontalHeader();
    if (header->sortIndicatorSection() != column)
        header->setSortIndicator(column, Qt::AscendingOrder);
    else if (header->sortIndicatorOrder() == Qt::AscendingOrder)
        header->setSortIndicator(column, Qt::DescendingOrder);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
}

void SubscriptionsTab::show_table_menu(const QPoint &at)
{
    QMenu menu(subs_tree_);
    menu.setAccessibleName(subs_tree_->accessibleName());
    QAction *undo = menu.addAction(QStringLiteral(u"Hoàn tác xóa"));
    undo->setEnabled(!deleted_.empty());
    connect(undo, &QAction::triggered, this, [this] { ui::pressed([this] { undo_delete(); }); });
    // The headings' sort, for the keyboard.
    menu.addSeparator();
    for (int column = 0; column < SubscriptionsModel::ColumnCount; ++column) {
        const QString heading = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        QAction *sort = menu.addAction(QStringLiteral(u"Sắp xếp theo cột %1").arg(heading));
        connect(sort, &QAction::triggered, this, [this, column] { ui::pressed([this, column] { sort_next(column); }); });
    }
    menu.exec(subs_tree_->viewport()->mapToGlobal(at));
}

void SubscriptionsTab::refresh_subscriptions()
{
    // After an action the table shows the document afresh: no row is
    // selected any more.
    subs_tree_->selectionModel()->clear();
    show_statuses(model_, static_cast<SubscriptionsTable *>(subs_tree_), day_watch_, store_.now().date());
}

} // namespace oskavin
