#include "subscriptions/subscriptions_tab.h"

#include "ui/shrinkable.h"
#include "ui/long_text_field.h"
#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "ui/trace.h"
#include "billing/billing.h"
#include "store/client_store.h"
#include "store/document.h"
#include "text/text.h"
#include "subscriptions/attention_line.h"
#include "subscriptions/day_watch.h"
#include "subscriptions/renewal.h"
#include "subscriptions/sorted_subscriptions.h"
#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QIntValidator>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QHash>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace oskavin {

namespace {

constexpr int TABLE_ROWS = 18;
constexpr int STATUS_WIDTH = 120;
constexpr int PRICE_WIDTH = 130;
constexpr int CYCLE_WIDTH = 150;

// The cycle editor's choices: no cycle, then each cycle without and with
// its self-renewal.
constexpr int CYCLE_CHOICES = 1 + 2 * (std::size(CYCLES) - 1);
std::pair<Cycle, bool> cycle_choice(int index)
{
    if (index <= 0 || index >= CYCLE_CHOICES)
        return {Cycle::None, false};
    return {CYCLES[(index + 1) / 2], index % 2 == 0};
}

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
    CellEditing(QObject *parent, std::function<void(QWidget *, bool leaving)> commit, std::function<void()> cancel)
        : QStyledItemDelegate(parent), commit_(std::move(commit)), cancel_(std::move(cancel))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // A cycle is picked from a list.
        if (index.column() == SubscriptionsModel::Cycle) {
            auto *choices = new QComboBox(parent);
            for (int choice = 0; choice < CYCLE_CHOICES; ++choice) {
                const auto [cycle, renews] = cycle_choice(choice);
                choices->addItem(cycle_choice_text(cycle, renews));
            }
            choices->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
            return choices;
        }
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
        auto *editor = qobject_cast<QWidget *>(object);
        if (!qobject_cast<QLineEdit *>(object) && !qobject_cast<QComboBox *>(object))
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
    std::function<void(QWidget *, bool)> commit_;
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

    // What the package costs and when it renews, all optional.
    auto *price_label = ui::make_label(QStringLiteral(u"Giá:"), this, ui::arial(10), white);
    price_entry_ = make_field(this, 12, price_label);
    // A code from the short list or any other typed.
    auto *currency_label = ui::make_label(QStringLiteral(u"Tiền tệ:"), this, ui::arial(10), white);
    currency_entry_ = make_field(this, 5, currency_label);
    currency_entry_->setText(VND);
    auto *currencies = new QCompleter(QStringList{VND, QStringLiteral("USD"), QStringLiteral("EUR")}, currency_entry_);
    currencies->setCaseSensitivity(Qt::CaseInsensitive);
    currencies->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    currency_entry_->setCompleter(currencies);
    auto *cycle_label = ui::make_label(QStringLiteral(u"Chu kỳ:"), this, ui::arial(10), white);
    cycle_entry_ = new QComboBox(this);
    cycle_entry_->setFont(ui::arial(10));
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
        if (index <= 0)
            auto_renew_entry_->setChecked(false);
    });
    auto *remind_label = ui::make_label(QStringLiteral(u"Nhắc trước (ngày):"), this, ui::arial(10), white);
    remind_entry_ = make_field(this, 5, remind_label);
    remind_entry_->setText(QString::number(DEFAULT_REMIND_DAYS));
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
    renew_menu_ = new QMenu(renew_button_);
    renew_menu_->setAccessibleName(renew_button_->text());
    // Offered first, to a package with a cycle.
    renew_cycle_action_ = renew_menu_->addAction(QStringLiteral(u"Thêm 1 chu kỳ"));
    connect(renew_cycle_action_, &QAction::triggered, this, [this] { ui::pressed([this] { renew_by_cycle(); }); });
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
    form->addLayout(billing_row, 2, 0, 1, 4, Qt::AlignCenter);
    form->addWidget(add_button_, 3, 1, Qt::AlignCenter);
    form->addWidget(delete_button_, 3, 2, Qt::AlignCenter);
    form->addWidget(renew_button_, 3, 3, Qt::AlignCenter);
    // The buttons keep 10 pixels above and below instead of the cells' 5.
    form->setRowMinimumHeight(3, add_button_->sizeHint().height() + 2 * (10 - 5));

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
    subs_tree_->setColumnWidth(SubscriptionsModel::Price, PRICE_WIDTH);
    subs_tree_->setColumnWidth(SubscriptionsModel::Cycle, CYCLE_WIDTH);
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
        [this](QWidget *editor, bool leaving) {
            const EditEnd end = leaving ? EditEnd::Leaving : EditEnd::Return;
            if (auto *line = qobject_cast<QLineEdit *>(editor))
                commit_edit(line, end);
            else if (auto *choices = qobject_cast<QComboBox *>(editor))
                commit_cycle_edit(choices, end);
        },
        [this] { cancel_edit(); }));
    subs_tree_->setContextMenuPolicy(Qt::CustomContextMenu);

    // The names the widgets are found by.
    service_entry_->setObjectName(QStringLiteral("service_entry"));
    expiry_entry_->setObjectName(QStringLiteral("expiry_entry"));
    note_entry_->setObjectName(QStringLiteral("note_entry"));
    price_entry_->setObjectName(QStringLiteral("price_entry"));
    currency_entry_->setObjectName(QStringLiteral("currency_entry"));
    cycle_entry_->setObjectName(QStringLiteral("cycle_entry"));
    auto_renew_entry_->setObjectName(QStringLiteral("auto_renew_entry"));
    remind_entry_->setObjectName(QStringLiteral("remind_entry"));
    subs_tree_->setObjectName(QStringLiteral("subs_tree"));
    add_button_->setObjectName(QStringLiteral("add_button"));
    delete_button_->setObjectName(QStringLiteral("delete_button"));
    renew_button_->setObjectName(QStringLiteral("renew_button"));
    renew_menu_->setObjectName(QStringLiteral("renew_menu"));

    auto *table_box = new QVBoxLayout;
    table_box->setContentsMargins(20, 10, 20, 10);
    table_box->addWidget(subs_tree_);
    auto *totals = new TotalsLine(model_, this);
    ui::fill_background(totals, white, ui::colour(ui::HEADING_COLOUR));
    table_box->addWidget(totals);
    column->addLayout(table_box, 1);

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

    auto add = [this] { ui::pressed([this] { add_subscription(); }); };
    connect(add_button_, &QPushButton::clicked, this, add);
    connect(service_entry_, &QLineEdit::returnPressed, this, add);
    connect(expiry_entry_, &QLineEdit::returnPressed, this, add);
    connect(note_entry_, &QLineEdit::returnPressed, this, add);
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

    build_transfer_actions();
    refresh_subscriptions();
}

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
    Document record{{"service", service.toStdString()}, {"expiry", expiry.toStdString()}, {"note", note.toStdString()}};
    // What the package costs and when it renews, only where it is set.
    const QString typed_price = trim_white_space(price_entry_->text());
    if (!typed_price.isEmpty()) {
        const std::optional<QString> currency = parse_currency(currency_entry_->text());
        if (!currency) {
            ui::show_warning(this, QStringLiteral(u"Sai định dạng"),
                             QStringLiteral(u"Tiền tệ phải là mã ba chữ cái, ví dụ VND, USD hoặc EUR."));
            currency_entry_->setFocus();
            return;
        }
        const std::optional<qint64> amount = parse_amount(typed_price, has_cents(*currency));
        if (!amount) {
            ui::show_warning(this, QStringLiteral(u"Sai định dạng"), QStringLiteral(u"Giá phải là một số, ví dụ 79.000."));
            price_entry_->setFocus();
            return;
        }
        record["price"] = price_member_text({*amount, *currency});
        if (*currency != VND)
            record["currency"] = currency->toStdString();
    }
    const Cycle cycle = CYCLES[std::clamp(cycle_entry_->currentIndex(), 0, int(std::size(CYCLES)) - 1)];
    if (cycle != Cycle::None) {
        record["cycle"] = cycle_member_text(cycle);
        if (auto_renew_entry_->isChecked())
            record["auto_renew"] = true;
    }
    // An empty lead time is the default one.
    const QString typed_remind = trim_white_space(remind_entry_->text());
    bool number = true;
    const int remind_days = typed_remind.isEmpty() ? DEFAULT_REMIND_DAYS : typed_remind.toInt(&number);
    if (!number || remind_days < 0 || remind_days > MAX_REMIND_DAYS) {
        ui::show_warning(this, QStringLiteral(u"Sai định dạng"),
                         QStringLiteral(u"Số ngày nhắc trước phải từ 0 đến 365."));
        remind_entry_->setFocus();
        return;
    }
    if (remind_days != DEFAULT_REMIND_DAYS)
        record["remind_days"] = remind_days;
    model_->append_record(std::move(record));
    store_.add_log(QStringLiteral(u"Thêm gói số: %1 - hết hạn %2").arg(service, expiry));
    service_entry_->clear();
    expiry_entry_->clear();
    note_entry_->clear();
    price_entry_->clear();
    currency_entry_->setText(VND);
    cycle_entry_->setCurrentIndex(0);
    auto_renew_entry_->setChecked(false);
    remind_entry_->setText(QString::number(DEFAULT_REMIND_DAYS));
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
    renew_cycle_action_->setVisible(record_cycle(*record).value != Cycle::None);
    renew_menu_->popup(renew_button_->mapToGlobal(QPoint(0, renew_button_->height())));
    const QList<QAction *> choices = renew_menu_->actions();
    const auto first = std::find_if(choices.begin(), choices.end(), [](QAction *a) { return a->isVisible(); });
    renew_menu_->setActiveAction(first == choices.end() ? nullptr : *first);
}

void SubscriptionsTab::renew_by(int months)
{
    // The choice is read again: the menu does not hold the table still.
    const int row = topmost_selected_record();
    const Document *record = row < 0 ? nullptr : model_->record(row);
    const std::optional<QDate> expiry = record ? expiry_date(*record) : std::nullopt;
    if (!expiry)
        return;
    // A date set otherwise than by whole cycles starts a billing day of its own.
    write_renewal(row, renewed_expiry(store_.now().date(), *expiry, months), nullptr);
}

void SubscriptionsTab::write_renewal(int row, const QDate &renewed, const Document &billing_day)
{
    if (!renewed.isValid()) {
        ui::show_error(this, QStringLiteral(u"Sai ngày"),
                       QStringLiteral(u"Ngày hết hạn mới sẽ vượt quá năm 9999, nên gói này không được gia hạn."));
        return;
    }
    const QString written = date_text(renewed);
    model_->set_member(row, "expiry", written.toStdString());
    set_billing_member(row, "billing_day", billing_day);
    store_.add_log(QStringLiteral(u"Gia hạn gói số: %1 - hết hạn %2").arg(record_text(*model_->record(row), "service"), written));
    refresh_subscriptions();
}

void SubscriptionsTab::renew_by_cycle()
{
    const int row = topmost_selected_record();
    const Document *record = row < 0 ? nullptr : model_->record(row);
    const std::optional<QDate> expiry = record ? expiry_date(*record) : std::nullopt;
    const Cycle cycle = record ? record_cycle(*record).value : Cycle::None;
    if (!expiry || cycle == Cycle::None)
        return;
    const int billing_day = record_billing_day(*record);
    const QDate renewed = renewed_by_cycle(store_.now().date(), *expiry, cycle, billing_day);
    // A month's end that cut the billing day short keeps it for the next cycle.
    const int day = billing_day > 0 ? billing_day : expiry->day();
    write_renewal(row, renewed, cycle != Cycle::Weekly && renewed.isValid() && renewed.day() != day ? Document(day) : Document());
}

void SubscriptionsTab::set_billing_member(int row, const std::string &key, const Document &value)
{
    if (value.is_null())
        model_->remove_member(row, key);
    else
        model_->set_member(row, key, value);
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
    const EditEnd end = can_tell ? EditEnd::Closing : EditEnd::Signal;
    QWidget *open = subs_tree_->indexWidget(editing_);
    if (auto *choices = qobject_cast<QComboBox *>(open))
        return commit_cycle_edit(choices, end);
    auto *editor = qobject_cast<QLineEdit *>(open);
    if (!editor) {
        cancel_edit();
        return true;
    }
    return commit_edit(editor, end);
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
    if (column == SubscriptionsModel::Price)
        return commit_price_edit(editor, end);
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
        refuse_edit(editor, title, message, end);
        return end == EditEnd::Signal;
    }
    model_->set_member(row, key, typed.toStdString());
    record = model_->record(row);
    // Each edit says what it changed.
    if (column == SubscriptionsModel::Service) {
        store_.add_log(QStringLiteral(u"Đổi tên gói số: %1 → %2").arg(held, typed));
    } else if (column == SubscriptionsModel::Note) {
        store_.add_log(QStringLiteral(u"Sửa ghi chú gói số: %1").arg(record_text(*record, "service")));
    } else {
        // A date typed in starts a billing day of its own.
        set_billing_member(row, "billing_day", nullptr);
        store_.add_log(QStringLiteral(u"Sửa gói số: %1 - hết hạn %2")
                           .arg(record_text(*record, "service"), record_text(*record, "expiry")));
    }
    close_committed(end);
    return true;
}

void SubscriptionsTab::refuse_edit(QWidget *editor, const QString &title, const QString &message, EditEnd end)
{
    if (end == EditEnd::Signal) {
        // Nobody is there to correct it.
        ui::trace_failure("an edit still open was dropped as a signal ended the program", title.toUtf8().constData());
        cancel_edit();
        return;
    }
    // The editor stays open on its text, and takes the focus back. A box
    // that waited is about an editor that is still open: one on a row
    // deleted meanwhile has gone, and so has its refusal.
    auto refuse = [tab = QPointer<SubscriptionsTab>(this), title, message, open = QPointer<QWidget>(editor)] {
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
}

void SubscriptionsTab::close_committed(EditEnd end)
{
    // The change is in: its editor closes.
    subs_tree_->closePersistentEditor(std::exchange(editing_, QPersistentModelIndex()));
    refresh_subscriptions();
    if (end == EditEnd::Return)
        subs_tree_->setFocus(Qt::OtherFocusReason);
}

bool SubscriptionsTab::commit_price_edit(QLineEdit *editor, EditEnd end)
{
    const int row = sorted_->record_row(editing_.row());
    const Document *record = model_->record(row);
    const QString typed = trim_white_space(editor->text());
    const Read<std::optional<Money>> held = record_price(*record);
    const QString held_text = held.value ? money_text(*held.value) : QString();
    if (typed == held_text) {
        cancel_edit();
        return true;
    }
    std::optional<Money> price;
    if (!typed.isEmpty()) {
        price = parse_price(typed, held.value ? held.value->currency : VND);
        if (!price) {
            refuse_edit(editor, QStringLiteral(u"Sai định dạng"), QStringLiteral(u"Giá phải là một số, ví dụ 79.000."),
                        end);
            return end == EditEnd::Signal;
        }
        if (held.value && price->minor == held.value->minor && price->currency == held.value->currency) {
            cancel_edit();
            return true;
        }
    }
    set_billing_member(row, "price", price ? Document(price_member_text(*price)) : Document());
    set_billing_member(row, "currency",
                       price && price->currency != VND ? Document(price->currency.toStdString()) : Document());
    record = model_->record(row);
    const QString service = record_text(*record, "service");
    if (price)
        store_.add_log(QStringLiteral(u"Sửa giá gói số: %1 - %2").arg(service, price_cell_text(*record)));
    else
        store_.add_log(QStringLiteral(u"Bỏ giá gói số: %1").arg(service));
    close_committed(end);
    return true;
}

bool SubscriptionsTab::commit_cycle_edit(QComboBox *editor, EditEnd end)
{
    if (!editing_.isValid() || subs_tree_->indexWidget(editing_) != editor)
        return false;
    const int row = sorted_->record_row(editing_.row());
    const Document *record = model_->record(row);
    if (!record || !record->is_object()) {
        cancel_edit();
        return false;
    }
    const auto [cycle, renews] = cycle_choice(editor->currentIndex());
    const Read<Cycle> held = record_cycle(*record);
    // Choosing what the cell shows changes nothing; "?" shows as no cycle.
    if (cycle == held.value && renews == record_auto_renew(*record)) {
        cancel_edit();
        return true;
    }
    set_billing_member(row, "cycle", cycle == Cycle::None ? Document() : Document(cycle_member_text(cycle)));
    set_billing_member(row, "auto_renew", renews ? Document(true) : Document());
    store_.add_log(QStringLiteral(u"Sửa chu kỳ gói số: %1 - %2")
                       .arg(record_text(*model_->record(row), "service"), cycle_choice_text(cycle, renews)));
    close_committed(end);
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
    menu.addSeparator();
    menu.addActions(transfer_actions_);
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
