#pragma once

#include <QAbstractProxyModel>
#include <QCollator>

#include <limits>

#include <vector>

namespace oskavin {

class SubscriptionsModel;

// The table's view of the records: the file's order until a heading sorts it.
// Names and notes sort as Vietnamese text; the expiry and the days left sort
// by date (the days left by the due date), the records without a readable
// date last in either direction; prices by currency, then by what a month
// costs, the records without a price last.
// Sorting changes only what the view shows, never the document.
//
// A sort of the whole list makes one key per record (a collator's sort key,
// a day, a price) and sorts the rows by the keys; both the keys and the sort
// are shared among the cores for the time of the sort alone. A sort keeps
// the order shown among records that compare equal. A record added or
// changed in the sorted column is placed again, after the records equal to
// it; a few compare the plain way, many by keys.
class SortedSubscriptions : public QAbstractProxyModel {
    Q_OBJECT
public:
    SortedSubscriptions(SubscriptionsModel *records, QObject *parent);

    // The index in the document of the record a view row shows, or -1.
    int record_row(int view_row) const;
    // The view row that shows the record at `record_row`, or -1.
    int view_row(int record_row) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &shown) const override;
    QModelIndex mapFromSource(const QModelIndex &record) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A column below 0 shows the file's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sort_column() const { return column_; }
    Qt::SortOrder sort_order() const { return order_; }

    // Whether record `left` goes before record `right` in `column` going up,
    // compared the plain way, with no key: what the keys must agree with.
    bool plain_less(int column, int left, int right) const;

    // A record's expiry date as a day number; NO_DATE where it has none.
    static constexpr qint64 NO_DATE = std::numeric_limits<qint64>::min();
    static constexpr qint64 NOT_READ = std::numeric_limits<qint64>::max();

private:
    qint64 day_of(int record) const;
    // The day a record's column sorts by: its due date's for the days left.
    qint64 due_day(int column, int record) const;
    bool dates_less(qint64 a, qint64 b) const;
    // Every record's expiry day read, the ones not yet read shared among
    // the cores.
    void read_all_days() const;

    // Calls `use` with whether one record goes before another in the
    // sorted column, through keys made now for every record.
    template <class Use>
    void with_keys(Use use) const;
    // The same, compared the plain way: for a few records placed again.
    bool plain_before(int a, int b) const;

    // Shows the records in `order`, the views' rows, selection and editors
    // following their records.
    void take_order(std::vector<int> order);
    // Places the records `moved` again by their values now.
    void place_again(const std::vector<int> &moved);
    void find_places();

    void records_inserted(int first, int last);
    void records_to_be_removed(int first, int last);
    void records_removed(int first, int last);
    void records_changed(const QModelIndex &top_left, const QModelIndex &bottom_right, const QList<int> &roles);
    void records_reset();

    SubscriptionsModel *records_;
    QCollator collator_;
    int column_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
    // The record each view row shows, and the view row of each record.
    std::vector<int> shown_;
    std::vector<int> place_;
    // Each record's expiry day, read when first asked for.
    mutable std::vector<qint64> days_;
};

} // namespace oskavin
