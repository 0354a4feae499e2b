#include "subscriptions/subscriptions_model.h"

#include "store/client_store.h"
#include "subscriptions/subscription_status.h"

#include <stdexcept>

namespace oskavin {

SubscriptionsModel::SubscriptionsModel(ClientStore &store, QObject *parent)
    : QAbstractTableModel(parent), store_(store)
{
}

const Document *SubscriptionsModel::records() const
{
    const Document *records = store_.find("subscriptions");
    return records && records->is_array() ? records : nullptr;
}

Document &SubscriptionsModel::records_for_change()
{
    return store_.list_for_change("subscriptions");
}

int SubscriptionsModel::rowCount(const QModelIndex &parent) const
{
    const Document *list = records();
    return parent.isValid() || !list ? 0 : static_cast<int>(list->size());
}

int SubscriptionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SubscriptionsModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    const Document *list = records();
    if (!list || !index.isValid() || static_cast<std::size_t>(index.row()) >= list->size())
        return {};
    const Document &record = (*list)[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case Service:
        return record_cell_text(record, "service");
    case Expiry:
        return record_cell_text(record, "expiry");
    case DaysLeft:
        return subscription_status(today_, record);
    case Note:
        return record_cell_text(record, "note");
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
    default:
        return {};
    }
}

void SubscriptionsModel::refresh(const QDate &today)
{
    beginResetModel();
    today_ = today;
    endResetModel();
}

void SubscriptionsModel::append_record(Document record)
{
    Document &list = records_for_change();
    const int row = static_cast<int>(list.size());
    beginInsertRows({}, row, row);
    list.push_back(std::move(record));
    endInsertRows();
}

Document SubscriptionsModel::remove_record(int row)
{
    Document &list = records_for_change();
    if (row < 0 || static_cast<std::size_t>(row) >= list.size())
        throw std::out_of_range("no such subscription");
    beginRemoveRows({}, row, row);
    Document removed = std::move(list[static_cast<std::size_t>(row)]);
    list.erase(list.begin() + row);
    endRemoveRows();
    return removed;
}

} // namespace oskavin
