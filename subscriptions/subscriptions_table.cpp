#include "subscriptions/subscriptions_table.h"

#include "subscriptions/subscriptions_model.h"

#include <QHeaderView>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace oskavin {

namespace {

constexpr int TABLE_ROWS = 18;
constexpr int STATUS_WIDTH = 120;
constexpr int PRICE_WIDTH = 130;
constexpr int CYCLE_WIDTH = 150;

} // namespace

SubscriptionsTable::SubscriptionsTable(QAbstractItemModel *rows, QWidget *parent) : QTableView(parent)
{
    setModel(rows);
    setAccessibleName(QStringLiteral(u"Danh sách gói số"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    setColumnWidth(SubscriptionsModel::Service, 180);
    setColumnWidth(SubscriptionsModel::Expiry, 120);
    setColumnWidth(SubscriptionsModel::DaysLeft, STATUS_WIDTH);
    setColumnWidth(SubscriptionsModel::Note, 540);
    setColumnWidth(SubscriptionsModel::Price, PRICE_WIDTH);
    setColumnWidth(SubscriptionsModel::Cycle, CYCLE_WIDTH);
    // The note takes the rest of the table's width, as the last column
    // stretched to it does, and gives way below the usual size: the table has
    // no sideways scroll bar, and a note wider than the table would make a
    // click or an edit in it scroll the names out of sight with no way back.
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(SubscriptionsModel::Note, QHeaderView::Stretch);
    // A heading sorts the view going up, then down, then back to the file's
    // order; the view starts in the file's order.
    horizontalHeader()->setSortIndicatorClearable(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setObjectName(QStringLiteral("subs_tree"));
}

QSize SubscriptionsTable::sizeHint() const
{
    const int row = verticalHeader()->defaultSectionSize();
    return {QTableView::sizeHint().width(),
            horizontalHeader()->sizeHint().height() + TABLE_ROWS * row + 2 * frameWidth()};
}

void SubscriptionsTable::fit_status_column()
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

} // namespace oskavin
