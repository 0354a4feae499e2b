#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>

namespace oskavin {

class SubscriptionsModel;

// The table's view of the records: the file's order until a heading sorts it.
// Names and notes sort as Vietnamese text; the expiry and the days left sort
// by date, the records without a readable date last in either direction.
// Sorting changes only what the view shows, never the document.
class SortedSubscriptions : public QSortFilterProxyModel {
    Q_OBJECT
public:
    SortedSubscriptions(SubscriptionsModel *records, QObject *parent);

    // The index in the document of the record a view row shows, or -1.
    int record_row(int view_row) const;
    // The view row that shows the record at `record_row`, or -1.
    int view_row(int record_row) const;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    SubscriptionsModel *records_;
    QCollator collator_;
};

} // namespace oskavin
