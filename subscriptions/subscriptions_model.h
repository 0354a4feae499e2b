#pragma once

#include "store/document.h"

#include <QAbstractTableModel>
#include <QDate>

namespace oskavin {

class ClientStore;

// The table's rows are the document's subscription records themselves, in
// their order, so a row always stands for the record at its index. Statuses
// are reckoned against the day of the last refresh.
class SubscriptionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Service, Expiry, DaysLeft, Note, ColumnCount };

    SubscriptionsModel(ClientStore &store, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void refresh(const QDate &today);
    // The day the statuses are reckoned against, and the records shown.
    QDate today() const { return today_; }
    const Document *records() const;

    // Change the document and the rows together.
    void append_record(Document record);
    Document remove_record(int row);

private:
    ClientStore &store_;
    QDate today_;
};

} // namespace oskavin
