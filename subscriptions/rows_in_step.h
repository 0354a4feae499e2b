#pragma once

#include <QAbstractItemModel>

#include <utility>
#include <vector>

namespace oskavin {

// Keeps `kept`, one value per row of `rows`, in step with the rows: a new row
// starts `unread`, a removed row's value goes, a row changed in a column from
// `first_column` to `last_column` is `unread` again, and a reset or a new
// layout empties it. Connected before the view's own handlers of the same
// changes, it is in step by the time they run. Whoever reads it checks its
// size against the rows, should a change ever pass by these signals.
template <class T>
void keep_rows_in_step(QAbstractItemModel *rows, QObject *context, std::vector<T> &kept, T unread, int first_column,
                       int last_column)
{
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, context,
                     [&kept, unread](const QModelIndex &, int first, int last) {
                         if (std::cmp_less_equal(first, kept.size()))
                             kept.insert(kept.begin() + first, static_cast<std::size_t>(last - first + 1), unread);
                         else
                             kept.clear();
                     });
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, context, [&kept](const QModelIndex &, int first, int last) {
        if (std::cmp_less(last, kept.size()))
            kept.erase(kept.begin() + first, kept.begin() + last + 1);
        else
            kept.clear();
    });
    QObject::connect(rows, &QAbstractItemModel::dataChanged, context,
                     [&kept, unread, first_column, last_column](const QModelIndex &top_left,
                                                                const QModelIndex &bottom_right) {
                         if (top_left.column() > last_column || bottom_right.column() < first_column)
                             return;
                         for (int row = top_left.row(); row <= bottom_right.row() && std::cmp_less(row, kept.size());
                              ++row)
                             kept[static_cast<std::size_t>(row)] = unread;
                     });
    QObject::connect(rows, &QAbstractItemModel::modelReset, context, [&kept] { kept.clear(); });
    QObject::connect(rows, &QAbstractItemModel::layoutChanged, context, [&kept] { kept.clear(); });
}

} // namespace oskavin
