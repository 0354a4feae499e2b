#include "subscriptions/sorted_subscriptions.h"

#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_model.h"

#include <QLocale>

namespace oskavin {

SortedSubscriptions::SortedSubscriptions(SubscriptionsModel *records, QObject *parent)
    : QSortFilterProxyModel(parent), records_(records), collator_(QLocale(QLocale::Vietnamese, QLocale::Vietnam))
{
    setSourceModel(records);
}

int SortedSubscriptions::record_row(int view_row) const
{
    const QModelIndex shown = mapToSource(index(view_row, 0));
    return shown.isValid() ? shown.row() : -1;
}

int SortedSubscriptions::view_row(int record_row) const
{
    const QModelIndex shown = mapFromSource(records_->index(record_row, 0));
    return shown.isValid() ? shown.row() : -1;
}

bool SortedSubscriptions::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const Document *a = records_->record(left.row());
    const Document *b = records_->record(right.row());
    if (!a || !b)
        return false;
    const int column = left.column();
    if (column == SubscriptionsModel::Expiry || column == SubscriptionsModel::DaysLeft) {
        // Days left follow the expiry dates, so both columns sort by date.
        const std::optional<QDate> da = expiry_date(*a);
        const std::optional<QDate> db = expiry_date(*b);
        if (da && db)
            return *da < *db;
        if (!da && !db)
            return false;
        // Sorting the other way turns this around, so an unreadable date
        // counts as the largest going up and the smallest going down.
        return sortOrder() == Qt::AscendingOrder ? bool(da) : bool(db);
    }
    const char *key = SubscriptionsModel::member(column);
    if (!key)
        return false;
    return collator_.compare(record_text(*a, key), record_text(*b, key)) < 0;
}

} // namespace oskavin
