#include "subscriptions/subscriptions_tab.h"

#include "ui/shrinkable.h"
#include "ui/long_text_field.h"
#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "store/client_store.h"
#include "store/text.h"
#include "subscriptions/day_watch.h"
#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_model.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QSet>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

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
    // distinct text is measured once.
    void fit_status_column()
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        int needed = STATUS_WIDTH;
        QSet<QString> measured;
        for (int row = 0, rows = model()->rowCount(); row < rows; ++row) {
            const QModelIndex index = model()->index(row, SubscriptionsModel::DaysLeft);
            const QString text = index.data().toString();
            if (measured.contains(text))
                continue;
            measured.insert(text);
            needed = std::max(needed, itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        if (columnWidth(SubscriptionsModel::DaysLeft) < needed)
            setColumnWidth(SubscriptionsModel::DaysLeft, needed);
    }
};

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

} // namespace

SubscriptionsTab::SubscriptionsTab(QWidget *page, ClientStore &store)
    : QObject(page), page_(page), store_(store), model_(new SubscriptionsModel(store, this)),
      day_watch_(new DayWatch(this, [&store] { return store.now(); }, [this] { refresh_subscriptions(); }))
{
    const QColor white = ui::colour(ui::PAGE_WHITE);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Each form cell keeps 5 pixels on every side, so neighbours are 10 apart.
    auto *form = new QGridLayout;
    form->setContentsMargins(5, 12 + 5, 5, 12 + 5);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);

    auto *service_label = ui::make_label(QStringLiteral(u"Tên gói/nền tảng:"), page, ui::arial(10), white);
    auto *expiry_label = ui::make_label(QStringLiteral(u"Ngày hết hạn (YYYY-MM-DD):"), page, ui::arial(10), white);
    auto *note_label = ui::make_label(QStringLiteral(u"Ghi chú:"), page, ui::arial(10), white);
    service_entry = make_field(page, 25, service_label);
    expiry_entry = make_field(page, 18, expiry_label);
    note_entry = make_field(page, 78, note_label);

    add_button = new QPushButton(QStringLiteral(u"Thêm gói"), page);
    ui::style_button(add_button, ui::colour(ui::ACTION_BLUE), ui::arial(10, true), 15);
    delete_button = new QPushButton(QStringLiteral(u"Xóa mục chọn"), page);
    ui::style_button(delete_button, ui::colour(ui::DANGER_RED), ui::arial(10, true), 15);

    form->addWidget(service_label, 0, 0, Qt::AlignCenter);
    form->addWidget(service_entry, 0, 1, Qt::AlignCenter);
    form->addWidget(expiry_label, 0, 2, Qt::AlignCenter);
    form->addWidget(expiry_entry, 0, 3, Qt::AlignCenter);
    form->addWidget(note_label, 1, 0, Qt::AlignCenter);
    form->addWidget(note_entry, 1, 1, 1, 3, Qt::AlignCenter);
    form->addWidget(add_button, 2, 1, Qt::AlignCenter);
    form->addWidget(delete_button, 2, 2, Qt::AlignCenter);
    // The buttons keep 10 pixels above and below instead of the cells' 5.
    form->setRowMinimumHeight(2, add_button->sizeHint().height() + 2 * (10 - 5));

    auto *form_row = new QHBoxLayout;
    form_row->addStretch(1);
    form_row->addLayout(form);
    form_row->addStretch(1);
    column->addLayout(form_row);

    subs_tree = new SubscriptionsTable(page);
    subs_tree->setModel(model_);
    subs_tree->setAccessibleName(QStringLiteral(u"Danh sách gói số"));
    subs_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    subs_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    subs_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    subs_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    subs_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    subs_tree->setShowGrid(false);
    subs_tree->setWordWrap(false);
    subs_tree->setTabKeyNavigation(false);
    subs_tree->verticalHeader()->hide();
    subs_tree->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    subs_tree->horizontalHeader()->setStretchLastSection(true);
    subs_tree->setColumnWidth(SubscriptionsModel::Service, 180);
    subs_tree->setColumnWidth(SubscriptionsModel::Expiry, 120);
    subs_tree->setColumnWidth(SubscriptionsModel::DaysLeft, STATUS_WIDTH);
    subs_tree->setColumnWidth(SubscriptionsModel::Note, 540);

    auto *table_box = new QVBoxLayout;
    table_box->setContentsMargins(20, 10, 20, 10);
    table_box->addWidget(subs_tree);
    column->addLayout(table_box, 1);

    QWidget::setTabOrder(service_entry, expiry_entry);
    QWidget::setTabOrder(expiry_entry, note_entry);
    QWidget::setTabOrder(note_entry, add_button);
    QWidget::setTabOrder(add_button, delete_button);
    QWidget::setTabOrder(delete_button, subs_tree);

    auto add = [this] { ui::guarded([this] { add_subscription(); }); };
    connect(add_button, &QPushButton::clicked, this, add);
    connect(service_entry, &QLineEdit::returnPressed, this, add);
    connect(expiry_entry, &QLineEdit::returnPressed, this, add);
    connect(note_entry, &QLineEdit::returnPressed, this, add);
    const auto remove = [this] { ui::guarded([this] { delete_subscription(); }); };
    connect(delete_button, &QPushButton::clicked, this, remove);
    // The Delete key in the table does what its button does.
    auto *delete_key = new QShortcut(QKeySequence::Delete, subs_tree, nullptr, nullptr, Qt::WidgetShortcut);
    connect(delete_key, &QShortcut::activated, this, remove);

    refresh_subscriptions();
}

void SubscriptionsTab::add_subscription()
{
    const QString service = trim_white_space(service_entry->text());
    const QString expiry = trim_white_space(expiry_entry->text());
    const QString note = trim_white_space(note_entry->text());
    // After a refusal the keyboard is back in the field to mend.
    if (service.isEmpty() || expiry.isEmpty()) {
        ui::show_error(page_, QStringLiteral(u"Thiếu thông tin"),
                       QStringLiteral(u"Vui lòng nhập tên gói và ngày hết hạn."));
        (service.isEmpty() ? service_entry : expiry_entry)->setFocus();
        return;
    }
    try {
        parse_date(expiry);
    } catch (const DateError &) {
        ui::show_error(page_, QStringLiteral(u"Sai định dạng"),
                       QStringLiteral(u"Ngày hết hạn phải có dạng YYYY-MM-DD, ví dụ 2026-08-15."));
        expiry_entry->setFocus();
        return;
    }
    model_->append_record(Document{{"service", service.toStdString()},
                                   {"expiry", expiry.toStdString()},
                                   {"note", note.toStdString()}});
    store_.add_log(QStringLiteral(u"Thêm gói số: %1 - hết hạn %2").arg(service, expiry));
    service_entry->clear();
    expiry_entry->clear();
    note_entry->clear();
    refresh_subscriptions();
    // Ready for the next package.
    service_entry->setFocus();
}

void SubscriptionsTab::delete_subscription()
{
    const QModelIndexList rows = subs_tree->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        ui::show_warning(page_, QStringLiteral(u"Chưa chọn"), QStringLiteral(u"Vui lòng chọn một mục để xóa."));
        return;
    }
    const auto topmost = std::min_element(rows.begin(), rows.end(),
        [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    const Document removed = model_->remove_record(topmost->row());
    store_.add_log(QStringLiteral(u"Xóa gói số: %1").arg(record_text(removed, "service")));
    refresh_subscriptions();
}

void SubscriptionsTab::refresh_subscriptions()
{
    const QDate today = store_.now().date();
    model_->refresh(today);
    static_cast<SubscriptionsTable *>(subs_tree)->fit_status_column();
    day_watch_->shown(today);
}

} // namespace oskavin
