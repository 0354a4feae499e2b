#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QSortFilterProxyModel>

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
// A sort of the whole list compares by keys made once per record: the
// collator's sort key of a name or a note, made for that sort alone, and
// each record's expiry date, read once and kept until the record changes.
// A single row placed again (after an add or an edit) compares the plain way.
class SortedSubscriptions : public QSortFilterProxyModel {
    Q_OBJECT
public:
    SortedSubscriptions(SubscriptionsModel *records, QObject *parent);

    // The index in the document of the record a view row shows, or -1.
    int record_row(int view_row) const;
    // The view row that shows the record at `record_row`, or -1.
    int view_row(int record_row) const;

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Whether record `left` goes before record `right` in `column` going up,
    // compared the plain way, with no key: what the keys must agree with.
    bool plain_less(int column, int left, int right) const;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // A record's expiry date as a day number; NO_DATE where it has none.
    static constexpr qint64 NO_DATE = std::numeric_limits<qint64>::min();
    static constexpr qint64 NOT_READ = std::numeric_limits<qint64>::max();
    qint64 day_of(int record) const;
    // The day a record's column sorts by: its due date's for the days left.
    qint64 due_day(int column, int record) const;
    bool dates_less(qint64 a, qint64 b) const;

    SubscriptionsModel *records_;
    QCollator collator_;
    // The sort keys of the column a whole sort is under way for, one per record.
    std::vector<QCollatorSortKey> text_keys_;
    // Each record's expiry day, read when first asked for.
    mutable std::vector<qint64> days_;
};

} // namespace oskavin
