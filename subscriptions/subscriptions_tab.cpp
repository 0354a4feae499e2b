/*
 * Builds the subscriptions tab. At the top is a form of entry fields and buttons, then a line of
 * attention counts, then the table (a SubscriptionsTable over SortedSubscriptions over the model)
 * with its totals line beneath. Each user action runs through ui::pressed and turns the view's
 * topmost selected row into a record row with sorted_->record_row before calling the model. Each
 * change ends in refresh_subscriptions, which clears the selection and reckons the statuses for
 * the store's current date. DayWatch does the same reckoning on a new day but leaves the
 * selection. Deleted records wait on a stack for undo.
 */
#include "subscriptions/subscriptions_tab.h"

#include "ui/shrinkable.h"
#include "ui/long_text_field.h"
#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "billing/billing.h"
#include "store/client_store.h"
#include "store/document.h"
#include "text/text.h"
#include "subscriptions/attention_line.h"
#include "subscriptions/cell_editor_delegate.h"
#include "subscriptions/day_watch.h"
#include "subscriptions/renewal.h"
#include "subscriptions/sorted_subscriptions.h"
#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_model.h"
#include "subscriptions/subscriptions_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QIntValidator>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QShortcut>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace oskavin {

namespace {

// The statuses reckoned against `today`, the status column wide enough for
// them, and the watch told which day they show.
void show_statuses(SubscriptionsModel *model, SubscriptionsTable *table, DayWatch *watch, const QDate &today)
{
    // The model is refreshed before the column is fitted, so the width is measured from the new
    // status texts. The watch is told last which day is shown.
    model->refresh(today);
    table->fit_status_column(*model);
    watch->shown(today);
}

QLineEdit *make_field(QWidget *parent, int chars, QLabel *label)
{
    // The field is built with a preferred width, and the layout may shrink it below that.
    auto *field = new ui::Shrinkable<QLineEdit>(parent);
    field->setFont(ui::arial(10));
    // Room for the frame and the text margins besides the characters; a
    // smaller window shrinks the field, and its text scrolls.
    field->prefer_width(ui::chars_wide(field->font(), chars, 10));
    // The buddy lets the label's mnemonic focus the field, and screen readers take the label's
    // text as the field's name.
    label->setBuddy(field);
    field->setAccessibleName(label->text());
    ui::take_long_text(field);
    return field;
}

} // namespace

SubscriptionsTab::SubscriptionsTab(ClientStore &store, QWidget *parent)
    : QWidget(parent), store_(store), model_(new SubscriptionsModel(store, this)),
      sorted_(new SortedSubscriptions(model_, this)),
      day_watch_(new DayWatch(this, [&store] { return store.now(); }, [this] {
          // A new day changes the statuses alone: the rows and what is
          // selected stay.
          show_statuses(model_, subs_tree_, day_watch_, store_.now().date());
          Q_EMIT day_changed();
      }))
{
    setObjectName(QStringLiteral("subscriptions_tab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The form, the attention line and the table are stacked in that order, and only the table
    // takes stretch. Tab order and keys are bound after every widget exists. The first refresh
    // runs last because it needs both the table and the watch.
    column->addLayout(build_form());
    column->addWidget(new AttentionLine(model_, this), 0, Qt::AlignHCenter);
    column->addLayout(build_table(), 1);
    set_tab_order();
    bind_keys();
    build_transfer_actions();
    refresh_subscriptions();
}

QLayout *SubscriptionsTab::build_form()
{
    const QColor white = ui::colour(ui::PAGE_WHITE);
    // Each form cell keeps 5 pixels on every side, so neighbours are 10 apart.
    auto *form = new QGridLayout;
    // The 12 extra pixels above and below come on top of each cell's own 5.
    form->setContentsMargins(5, 12 + 5, 5, 12 + 5);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);

    auto *service_label = ui::make_label(QStringLiteral(u"Tên gói/nền tảng:"), this, ui::arial(10), white);
    auto *expiry_label = ui::make_label(QStringLiteral(u"Ngày hết hạn (YYYY-MM-DD):"), this, ui::arial(10), white);
    auto *note_label = ui::make_label(QStringLiteral(u"Ghi chú:"), this, ui::arial(10), white);
    service_entry_ = make_field(this, 25, service_label);
    expiry_entry_ = make_field(this, 18, expiry_label);
    note_entry_ = make_field(this, 78, note_label);

    // What the package costs and when it renews, all optional.
    auto *price_label = ui::make_label(QStringLiteral(u"Giá:"), this, ui::arial(10), white);
    price_entry_ = make_field(this, 12, price_label);
    // A code from the short list or any other typed.
    auto *currency_label = ui::make_label(QStringLiteral(u"Tiền tệ:"), this, ui::arial(10), white);
    currency_entry_ = make_field(this, 5, currency_label);
    currency_entry_->setText(VND);
    auto *currencies = new QCompleter(QStringList{VND, QStringLiteral("USD"), QStringLiteral("EUR")}, currency_entry_);
    currencies->setCaseSensitivity(Qt::CaseInsensitive);
    // With unfiltered popup completion, all three codes are listed whatever has been typed, and
    // matching ignores case.
    currencies->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    currency_entry_->setCompleter(currencies);
    auto *cycle_label = ui::make_label(QStringLiteral(u"Chu kỳ:"), this, ui::arial(10), white);
    cycle_entry_ = new QComboBox(this);
    cycle_entry_->setFont(ui::arial(10));
    // The combo's items follow CYCLES, and the handler below treats index 0 as "no cycle".
    for (const Cycle cycle : CYCLES)
        cycle_entry_->addItem(cycle_name(cycle));
    cycle_label->setBuddy(cycle_entry_);
    cycle_entry_->setAccessibleName(cycle_label->text());
    auto_renew_entry_ = new QCheckBox(QStringLiteral(u"Tự động gia hạn"), this);
    auto_renew_entry_->setFont(ui::arial(10));
    // A button paints its Button colour unless told to use the window's.
    auto_renew_entry_->setBackgroundRole(QPalette::Window);
    ui::fill_background(auto_renew_entry_, white);
    // Greyed while there is no cycle, yet readable on the white page.
    QPalette greyed = auto_renew_entry_->palette();
    greyed.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x5f, 0x63, 0x68));
    auto_renew_entry_->setPalette(greyed);
    auto_renew_entry_->setAccessibleName(auto_renew_entry_->text());
    // Only a package with a cycle renews by itself.
    auto_renew_entry_->setEnabled(false);
    connect(cycle_entry_, &QComboBox::currentIndexChanged, this, [this](int index) {
        auto_renew_entry_->setEnabled(index > 0);
        // Unchecking the box as well as disabling it keeps a package without a cycle from being
        // added as self-renewing.
        if (index <= 0)
            auto_renew_entry_->setChecked(false);
    });
    auto *remind_label = ui::make_label(QStringLiteral(u"Nhắc trước (ngày):"), this, ui::arial(10), white);
    remind_entry_ = make_field(this, 5, remind_label);
    remind_entry_->setText(QString::number(DEFAULT_REMIND_DAYS));
    // The field accepts only whole numbers from 0 to MAX_REMIND_DAYS.
    remind_entry_->setValidator(new QIntValidator(0, MAX_REMIND_DAYS, remind_entry_));
    auto *billing_row = new QHBoxLayout;
    billing_row->setSpacing(10);
    billing_row->addWidget(price_label);
    billing_row->addWidget(price_entry_);
    billing_row->addWidget(currency_label);
    billing_row->addWidget(currency_entry_);
    billing_row->addSpacing(10);
    billing_row->addWidget(cycle_label);
    billing_row->addWidget(cycle_entry_);
    billing_row->addWidget(auto_renew_entry_);
    billing_row->addSpacing(10);
    billing_row->addWidget(remind_label);
    billing_row->addWidget(remind_entry_);

    add_button_ = new QPushButton(QStringLiteral(u"Thêm gói"), this);
    ui::style_button(add_button_, ui::colour(ui::ACTION_BLUE), ui::arial(10, true), 15);
    delete_button_ = new QPushButton(QStringLiteral(u"Xóa mục chọn"), this);
    ui::style_button(delete_button_, ui::colour(ui::DANGER_RED), ui::arial(10, true), 15);
    renew_button_ = new QPushButton(QStringLiteral(u"Gia hạn"), this);
    ui::style_button(renew_button_, ui::colour(ui::ACTION_BLUE), ui::arial(10, true), 15);
    // The menu is a child of the button, so it is destroyed with it.
    renew_menu_ = new QMenu(renew_button_);
    renew_menu_->setAccessibleName(renew_button_->text());
    // Offered first, to a package with a cycle.
    renew_cycle_action_ = renew_menu_->addAction(QStringLiteral(u"Thêm 1 chu kỳ"));
    connect(renew_cycle_action_, &QAction::triggered, this, [this] { ui::pressed([this] { renew_by_cycle(); }); });
    for (const RenewalPeriod &period : RENEWAL_PERIODS) {
        QAction *action = renew_menu_->addAction(QString::fromUtf16(period.label));
        // Each action captures its own month count by value, so the loop variable is not read
        // later.
        connect(action, &QAction::triggered, this, [this, months = period.months] {
            ui::pressed([this, months] { renew_by(months); });
        });
    }

    form->addWidget(service_label, 0, 0, Qt::AlignCenter);
    form->addWidget(service_entry_, 0, 1, Qt::AlignCenter);
    form->addWidget(expiry_label, 0, 2, Qt::AlignCenter);
    form->addWidget(expiry_entry_, 0, 3, Qt::AlignCenter);
    form->addWidget(note_label, 1, 0, Qt::AlignCenter);
    // The note field spans columns 1 to 3, under the service and expiry pairs.
    form->addWidget(note_entry_, 1, 1, 1, 3, Qt::AlignCenter);
    form->addLayout(billing_row, 2, 0, 1, 4, Qt::AlignCenter);
    form->addWidget(add_button_, 3, 1, Qt::AlignCenter);
    form->addWidget(delete_button_, 3, 2, Qt::AlignCenter);
    form->addWidget(renew_button_, 3, 3, Qt::AlignCenter);
    // The buttons keep 10 pixels above and below instead of the cells' 5.
    form->setRowMinimumHeight(3, add_button_->sizeHint().height() + 2 * (10 - 5));

    // The stretches on both sides keep the form centred at its natural width.
    auto *form_row = new QHBoxLayout;
    form_row->addStretch(1);
    form_row->addLayout(form);
    form_row->addStretch(1);

    // The names the widgets are found by.
    service_entry_->setObjectName(QStringLiteral("service_entry"));
    expiry_entry_->setObjectName(QStringLiteral("expiry_entry"));
    note_entry_->setObjectName(QStringLiteral("note_entry"));
    price_entry_->setObjectName(QStringLiteral("price_entry"));
    currency_entry_->setObjectName(QStringLiteral("currency_entry"));
    cycle_entry_->setObjectName(QStringLiteral("cycle_entry"));
    auto_renew_entry_->setObjectName(QStringLiteral("auto_renew_entry"));
    remind_entry_->setObjectName(QStringLiteral("remind_entry"));
    add_button_->setObjectName(QStringLiteral("add_button"));
    delete_button_->setObjectName(QStringLiteral("delete_button"));
    renew_button_->setObjectName(QStringLiteral("renew_button"));
    renew_menu_->setObjectName(QStringLiteral("renew_menu"));
    return form_row;
}

QLayout *SubscriptionsTab::build_table()
{
    subs_tree_ = new SubscriptionsTable(sorted_, this);
    // The delegate reports how an edit ended. Line editors go to commit_edit and combo boxes to
    // commit_cycle_edit, with leaving telling focus loss apart from Return.
    subs_tree_->setItemDelegate(new CellEditorDelegate(
        subs_tree_,
        [this](QWidget *editor, bool leaving) {
            const EditEnd end = leaving ? EditEnd::Leaving : EditEnd::Return;
            if (auto *line = qobject_cast<QLineEdit *>(editor))
                commit_edit(line, end);
            else if (auto *choices = qobject_cast<QComboBox *>(editor))
                commit_cycle_edit(choices, end);
        },
        [this] { cancel_edit(); }));
    auto *table_box = new QVBoxLayout;
    table_box->setContentsMargins(20, 10, 20, 10);
    table_box->addWidget(subs_tree_);
    auto *totals = new TotalsLine(model_, this);
    ui::fill_background(totals, ui::colour(ui::PAGE_WHITE), ui::colour(ui::HEADING_COLOUR));
    table_box->addWidget(new LineHolder(totals, this));
    return table_box;
}

void SubscriptionsTab::set_tab_order()
{
    // Focus moves through the form in reading order, ending in the table.
    QWidget::setTabOrder(service_entry_, expiry_entry_);
    QWidget::setTabOrder(expiry_entry_, note_entry_);
    QWidget::setTabOrder(note_entry_, price_entry_);
    QWidget::setTabOrder(price_entry_, currency_entry_);
    QWidget::setTabOrder(currency_entry_, cycle_entry_);
    QWidget::setTabOrder(cycle_entry_, auto_renew_entry_);
    QWidget::setTabOrder(auto_renew_entry_, remind_entry_);
    QWidget::setTabOrder(remind_entry_, add_button_);
    QWidget::setTabOrder(add_button_, delete_button_);
    QWidget::setTabOrder(delete_button_, renew_button_);
    QWidget::setTabOrder(renew_button_, subs_tree_);
}

void SubscriptionsTab::bind_keys()
{
    auto add = [this] { ui::pressed([this] { add_subscription(); }); };
    connect(add_button_, &QPushButton::clicked, this, add);
    connect(service_entry_, &QLineEdit::returnPressed, this, add);
    connect(expiry_entry_, &QLineEdit::returnPressed, this, add);
    connect(note_entry_, &QLineEdit::returnPressed, this, add);
    // Return in any text field adds the package, just like the button.
    for (QLineEdit *field : {price_entry_, currency_entry_, remind_entry_})
        connect(field, &QLineEdit::returnPressed, this, add);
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
    // Shift+F10 opens the same menu, for keyboards without a Menu key: at
    // the current cell when it is in view, else at the table's corner.
    auto *menu_key = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), subs_tree_, nullptr, nullptr,
                                   Qt::WidgetShortcut);
    connect(menu_key, &QShortcut::activated, this, [this] {
        ui::pressed([this] {
            // With no current index the rectangle is invalid, and the menu opens at the table's
            // corner instead.
            const QRect cell = subs_tree_->visualRect(subs_tree_->currentIndex());
            const bool in_view = cell.isValid() && subs_tree_->viewport()->rect().contains(cell.center());
            show_table_menu(in_view ? cell.center() : QPoint(4, 4));
        });
    });
}

// The thread is waited for so that it does not outlive the tab that owns it.
SubscriptionsTab::~SubscriptionsTab()
{
    // A file being read for an import is read to its end; what it gives is
    // dropped with the tab.
    if (import_thread_)
        import_thread_->wait();
}

QWidget *SubscriptionsTab::first_field() const
{
    return service_entry_;
}

int SubscriptionsTab::topmost_selected_record() const
{
    // Selected rows are view rows. The smallest view row is taken and then mapped to its record
    // row.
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
    // The document is removed first so that its text and original row can be kept on deleted_ for
    // undo.
    Document removed = model_->remove_record(row);
    const QString service = record_text(removed, "service");
    deleted_.emplace_back(row, std::move(removed));
    store_.add_log(QStringLiteral(u"Xóa gói số: %1").arg(service));
    refresh_subscriptions();
}

void SubscriptionsTab::undo_delete()
{
    if (deleted_.empty())
        return;
    // Undo takes the most recent deletion first and puts the record back at the row it left,
    // clamped by insert_record.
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
    // A new column starts ascending, a second press turns it descending, and a third sets section
    // -1, which clears the indicator and shows the records in file order.
    if (header->sortIndicatorSection() != column)
        header->setSortIndicator(column, Qt::AscendingOrder);
    else if (header->sortIndicatorOrder() == Qt::AscendingOrder)
        header->setSortIndicator(column, Qt::DescendingOrder);
    else
        header->setSortIndicator(-1, Qt::AscendingOrder);
}

void SubscriptionsTab::show_table_menu(const QPoint &at)
{
    // The menu lives on the stack, and exec() blocks until it closes, so its actions exist only
    // for this one showing.
    QMenu menu(subs_tree_);
    menu.setAccessibleName(subs_tree_->accessibleName());
    QAction *undo = menu.addAction(QStringLiteral(u"Hoàn tác xóa"));
    undo->setEnabled(!deleted_.empty());
    connect(undo, &QAction::triggered, this, [this] { ui::pressed([this] { undo_delete(); }); });
    // A package's own lead time, set at the add, can be changed here.
    QAction *remind = menu.addAction(QStringLiteral(u"Sửa số ngày nhắc trước…"));
    const int row = topmost_selected_record();
    // Only a selected record that is an object can carry a lead time to edit.
    remind->setEnabled(row >= 0 && model_->record(row) && model_->record(row)->is_object());
    connect(remind, &QAction::triggered, this, [this] { ui::pressed([this] { edit_remind_days(); }); });
    // The headings' sort, for the keyboard.
    menu.addSeparator();
    // One sort action is added per column, each labelled with the model's heading for it.
    for (int column = 0; column < SubscriptionsModel::ColumnCount; ++column) {
        const QString heading = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        QAction *sort = menu.addAction(QStringLiteral(u"Sắp xếp theo cột %1").arg(heading));
        connect(sort, &QAction::triggered, this, [this, column] { ui::pressed([this, column] { sort_next(column); }); });
    }
    menu.addSeparator();
    menu.addActions(transfer_actions_);
    menu.exec(subs_tree_->viewport()->mapToGlobal(at));
}

void SubscriptionsTab::refresh_subscriptions()
{
    // After an action the table shows the document afresh: no row is
    // selected any more.
    subs_tree_->selectionModel()->clear();
    show_statuses(model_, subs_tree_, day_watch_, store_.now().date());
}

} // namespace oskavin
