#include "subscriptions/subscriptions_model.h"

#include "billing/billing.h"
#include "store/client_store.h"
#include "subscriptions/status_colours.h"
#include "subscriptions/rows_in_step.h"
#include "subscriptions/subscription_status.h"

#include <algorithm>
#include <stdexcept>

namespace oskavin {

SubscriptionsModel::SubscriptionsModel(ClientStore &store, QObject *parent)
    : QAbstractTableModel(parent), store_(store)
{
    const Document *list = records();
    rows_ = list ? static_cast<int>(list->size()) : 0;
    keep_rows_in_step(this, this, facts_, std::optional<Facts>(), 0, ColumnCount - 1);
}

const SubscriptionsModel::Facts &SubscriptionsModel::facts(int row) const
{
    // Should the signals ever miss a change of the count, all are read again.
    if (facts_.size() != static_cast<std::size_t>(rows_))
        facts_.assign(static_cast<std::size_t>(rows_), std::nullopt);
    std::optional<Facts> &kept = facts_.at(static_cast<std::size_t>(row));
    if (!kept) {
        const Document &shown = *record(row);
        const std::optional<qint64> days = days_left(today_, shown);
        kept = Facts{days, record_remind_days(shown).value, status_text(days), yearly_cost(shown)};
    }
    return *kept;
}

AttentionCounts SubscriptionsModel::attention_counts() const
{
    AttentionCounts counts;
    if (!today_.isValid())
        return counts;
    for (int row = 0; row < rows_; ++row) {
        const Facts &read = facts(row);
        counts.add(read.days_left, read.remind_days);
    }
    return counts;
}

QString SubscriptionsModel::totals_line() const
{
    CostTotals totals;
    for (int row = 0; row < rows_; ++row)
        if (const std::optional<Money> &yearly = facts(row).yearly)
            totals.add(*yearly);
    return totals.line();
}

const Document *SubscriptionsModel::records() const
{
    return store_.subscriptions();
}

int SubscriptionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int SubscriptionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const Document *SubscriptionsModel::record(int row) const
{
    const Document *list = records();
    if (!list || row < 0 || static_cast<std::size_t>(row) >= list->size())
        return nullptr;
    return &(*list)[static_cast<std::size_t>(row)];
}

const char *SubscriptionsModel::member(int column)
{
    switch (column) {
    case Service:
        return "service";
    case Expiry:
        return "expiry";
    case Note:
        return "note";
    case Price:
        return "price";
    case Cycle:
        return "cycle";
    default:
        return nullptr;
    }
}

Qt::ItemFlags SubscriptionsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const Document *shown = index.isValid() ? record(index.row()) : nullptr;
    if (shown && shown->is_object() && member(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant SubscriptionsModel::data(const QModelIndex &index, int role) const
{
    // An editor starts from the whole text, not the cell's shortened one.
    if (role == Qt::EditRole) {
        const Document *shown = index.isValid() ? record(index.row()) : nullptr;
        const char *key = member(index.column());
        if (!shown || !key)
            return {};
        return QVariant(index.column() == Price   ? price_edit_text(*shown)
                        : index.column() == Cycle ? cycle_cell_text(*shown)
                                                  : record_text(*shown, key));
    }
    const bool colour = role == Qt::ForegroundRole || role == Qt::BackgroundRole;
    // A cell's tooltip is its text, cut where the cell cuts it, so that a
    // text the column elides can still be read whole up to that limit.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole && !colour)
        return {};
    const Document *list = records();
    if (!list || !index.isValid() || static_cast<std::size_t>(index.row()) >= list->size())
        return {};
    const Document &record = (*list)[static_cast<std::size_t>(index.row())];
    if (colour) {
        if (index.column() != DaysLeft)
            return {};
        const CellColours colours = status_colours(today_, record);
        const QColor &wanted = role == Qt::ForegroundRole ? colours.text : colours.background;
        return wanted.isValid() ? QVariant(wanted) : QVariant();
    }
    switch (index.column()) {
    case Service:
        return record_cell_text(record, "service");
    case Expiry:
        return record_cell_text(record, "expiry");
    case DaysLeft:
        return role == Qt::ToolTipRole ? status_tooltip(today_, record) : facts(index.row()).status;
    case Note:
        return record_cell_text(record, "note");
    case Price:
        return price_cell_text(record);
    case Cycle:
        return cycle_cell_text(record);
    default:
        return {};
    }
}

QVariant SubscriptionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    switch (section) {
    case Service:
        return QStringLiteral(u"Gói/Nền tảng");
    case Expiry:
        return QStringLiteral(u"Ngày hết hạn");
    case DaysLeft:
        return QStringLiteral(u"Còn lại");
    case Note:
        return QStringLiteral(u"Ghi chú");
    case Price:
        return QStringLiteral(u"Giá");
    case Cycle:
        return QStringLiteral(u"Chu kỳ");
    default:
        return {};
    }
}

void SubscriptionsModel::refresh(const QDate &today)
{
    if (today != today_) {
        today_ = today;
        facts_.clear();
        // Only the statuses (their texts and tints) depend on the day.
        if (const int rows = rowCount(); rows > 0)
            Q_EMIT dataChanged(index(0, DaysLeft), index(rows - 1, DaysLeft));
    }
    Q_EMIT refreshed();
}

void SubscriptionsModel::append_record(Document record)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    store_.append_subscription(std::move(record));
    rows_ = static_cast<int>(records()->size());
    endInsertRows();
}

void SubscriptionsModel::append_records(std::vector<Document> records)
{
    if (records.empty())
        return;
    const int row = rowCount();
    beginInsertRows({}, row, row + static_cast<int>(records.size()) - 1);
    for (Document &record : records)
        store_.append_subscription(std::move(record));
    rows_ = static_cast<int>(this->records()->size());
    endInsertRows();
}

Document SubscriptionsModel::remove_record(int row)
{
    if (row < 0 || row >= rowCount())
        throw std::out_of_range("no such subscription");
    beginRemoveRows({}, row, row);
    Document removed = store_.remove_subscription(static_cast<std::size_t>(row));
    rows_ = static_cast<int>(records()->size());
    endRemoveRows();
    return removed;
}

void SubscriptionsModel::set_member(int row, const std::string &key, Document value)
{
    if (row < 0 || row >= rowCount())
        throw std::out_of_range("no such subscription");
    store_.set_subscription_member(static_cast<std::size_t>(row), key, std::move(value));
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void SubscriptionsModel::remove_member(int row, const std::string &key)
{
    if (row < 0 || row >= rowCount())
        throw std::out_of_range("no such subscription");
    store_.remove_subscription_member(static_cast<std::size_t>(row), key);
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void SubscriptionsModel::insert_record(int row, Document record)
{
    const int at = std::clamp(row, 0, rowCount());
    beginInsertRows({}, at, at);
    store_.insert_subscription(static_cast<std::size_t>(at), std::move(record));
    rows_ = static_cast<int>(records()->size());
    endInsertRows();
}

} // namespace oskavin
