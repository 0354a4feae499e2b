#include "subscriptions/sorted_subscriptions.h"

#include "billing/billing.h"
#include "subscriptions/rows_in_step.h"
#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_model.h"

#include <QLocale>

#include <algorithm>
#include <utility>

namespace oskavin {

SortedSubscriptions::SortedSubscriptions(SubscriptionsModel *records, QObject *parent)
    : QSortFilterProxyModel(parent), records_(records), collator_(QLocale(QLocale::Vietnamese, QLocale::Vietnam))
{
    // The days follow the records, before the view places the rows by them.
    keep_rows_in_step(records, this, days_, NOT_READ, SubscriptionsModel::Expiry, SubscriptionsModel::Expiry);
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

void SortedSubscriptions::sort(int column, Qt::SortOrder order)
{
    // A name's or a note's key is made once for the whole sort, not at each
    // of its comparisons; the keys go when it is over.
    const bool text = column == SubscriptionsModel::Service || column == SubscriptionsModel::Note;
    if (const char *key = SubscriptionsModel::member(column); key && text) {
        const int rows = records_->rowCount();
        text_keys_.reserve(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            const std::optional<RecordView> record = records_->view(row);
            text_keys_.push_back(collator_.sortKey(record ? record_text(*record, key) : QString()));
        }
    }
    // The days too are in step with the records when the sort starts.
    if (days_.size() != static_cast<std::size_t>(records_->rowCount()))
        days_.assign(static_cast<std::size_t>(records_->rowCount()), NOT_READ);
    struct Drop {
        std::vector<QCollatorSortKey> &keys;
        ~Drop() { std::vector<QCollatorSortKey>().swap(keys); }
    } drop{text_keys_};
    QSortFilterProxyModel::sort(column, order);
}

qint64 SortedSubscriptions::day_of(int record) const
{
    const auto at = static_cast<std::size_t>(record);
    if (at >= days_.size()) {
        // Kept in step by the model's signals; should that ever miss, all
        // are read again.
        if (days_.size() == static_cast<std::size_t>(records_->rowCount()))
            return NO_DATE;
        days_.assign(static_cast<std::size_t>(records_->rowCount()), NOT_READ);
    }
    if (days_[at] == NOT_READ) {
        const std::optional<RecordView> shown = records_->view(record);
        const std::optional<QDate> date = shown ? expiry_date(*shown) : std::nullopt;
        days_[at] = date ? date->toJulianDay() : NO_DATE;
    }
    return days_[at];
}

qint64 SortedSubscriptions::due_day(int column, int record) const
{
    // Days left count to the due date: a package that renews by itself
    // counts to its next renewal, which moves with the day; any other to its
    // expiry, kept.
    const std::optional<RecordView> shown = records_->view(record);
    if (column == SubscriptionsModel::DaysLeft && shown && record_auto_renew(*shown)) {
        const std::optional<QDate> due = due_date(records_->today(), *shown);
        return due ? due->toJulianDay() : NO_DATE;
    }
    return day_of(record);
}

bool SortedSubscriptions::dates_less(qint64 a, qint64 b) const
{
    if (a != NO_DATE && b != NO_DATE)
        return a < b;
    if (a == NO_DATE && b == NO_DATE)
        return false;
    // Sorting the other way turns this around, so an unreadable date
    // counts as the largest going up and the smallest going down.
    return sortOrder() == Qt::AscendingOrder ? a != NO_DATE : b != NO_DATE;
}

bool SortedSubscriptions::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const int column = left.column();
    if (column == SubscriptionsModel::Expiry)
        return dates_less(day_of(left.row()), day_of(right.row()));
    if (column == SubscriptionsModel::DaysLeft)
        return dates_less(due_day(column, left.row()), due_day(column, right.row()));
    const auto a = static_cast<std::size_t>(left.row());
    const auto b = static_cast<std::size_t>(right.row());
    if (a < text_keys_.size() && b < text_keys_.size())
        return text_keys_[a].compare(text_keys_[b]) < 0;
    return plain_less(column, left.row(), right.row());
}

bool SortedSubscriptions::plain_less(int column, int left, int right) const
{
    const std::optional<RecordView> a = records_->view(left);
    const std::optional<RecordView> b = records_->view(right);
    if (!a || !b)
        return false;
    if (column == SubscriptionsModel::Expiry || column == SubscriptionsModel::DaysLeft)
        return dates_less(due_day(column, left), due_day(column, right));
    if (column == SubscriptionsModel::Price) {
        // By currency, then by what a month costs (a price with no cycle by
        // itself); no price last, as an unreadable date is.
        const auto key = [](const RecordView &record) -> std::optional<std::pair<QString, double>> {
            const std::optional<Money> price = record_price(record).value;
            if (!price)
                return std::nullopt;
            return std::pair(price->currency, monthly_cost(record).value_or(double(price->minor)));
        };
        const auto ka = key(*a);
        const auto kb = key(*b);
        if (ka && kb)
            return *ka < *kb;
        return dates_less(ka ? 0 : NO_DATE, kb ? 0 : NO_DATE);
    }
    if (column == SubscriptionsModel::Cycle) {
        const auto key = [](const RecordView &record) {
            return std::pair(static_cast<int>(record_cycle(record).value), record_auto_renew(record));
        };
        return key(*a) < key(*b);
    }
    const char *key = SubscriptionsModel::member(column);
    if (!key)
        return false;
    return collator_.compare(record_text(*a, key), record_text(*b, key)) < 0;
}

} // namespace oskavin
