#pragma once

#include "billing/billing.h"
#include "store/document.h"
#include "store/record_texts.h"
#include "subscriptions/attention.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

#include <vector>

namespace oskavin {

class ClientStore;

// The table's rows are the document's subscription records themselves, in
// their order, so a row always stands for the record at its index. Statuses
// are reckoned against the day of the last refresh. A change of the records
// is told row by row, and a new day as a change of the status column alone:
// the model is never reset, so a selection, a sort or an open editor stays.
class SubscriptionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Service, Expiry, DaysLeft, Note, Price, Cycle, ColumnCount };

    SubscriptionsModel(ClientStore &store, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A record's name, expiry, note, price and cycle can be edited in place;
    // its status cannot, nor can a record that is not an object.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The record at `row`, parsed whole, or nothing. Reads change nothing:
    // records may be read on several threads at once while none changes.
    std::optional<Document> record(int row) const;
    // The record at `row`, for reading its members, or nothing.
    std::optional<RecordView> view(int row) const;
    // The member a column shows ("price" for the price with its currency,
    // "cycle" for the cycle with its self-renewal), or null for the status.
    static const char *member(int column);

    // Reckons the statuses against `today`; tells refreshed() in any case.
    void refresh(const QDate &today);
    // The day the statuses are reckoned against, and the records shown.
    QDate today() const { return today_; }
    const RecordTexts *records() const;

    // What a refill reads of a record: its days left against today(), its
    // lead time and what it costs a year (its status text follows from the
    // days left). Each is read once and kept until the record or the day
    // changes: every refill goes through all the records, and reading their
    // dates and prices is the bulk of that.
    struct Facts {
        std::optional<qint64> days_left;
        int remind_days = DEFAULT_REMIND_DAYS;
        std::optional<Money> yearly;
    };
    // The facts of the record at `row`, which must be one of the rows.
    Facts facts(int row) const;
    // count_attention() and totals_line() over the records, from their facts.
    AttentionCounts attention_counts() const;
    QString totals_line() const;

    // Change the document and the rows together.
    void append_record(Document record);
    // Appends `records` in their order, as one change of the rows.
    void append_records(std::vector<Document> records);
    Document remove_record(int row);
    void set_member(int row, const std::string &key, Document value);
    void remove_member(int row, const std::string &key);
    void insert_record(int row, Document record);

Q_SIGNALS:
    // A refresh is over: whatever sums up every record counts now.
    void refreshed();

private:
    ClientStore &store_;
    QDate today_;
    // The records' count, kept by the changes above: a sort asks for it at
    // each of its comparisons.
    int rows_ = 0;
    // The facts as kept, a few bytes a row: the days left (NO_DAYS for none;
    // WIDE for a count too large to keep here, read again when asked for),
    // the lead time, and the yearly cost with its currency's place in
    // currencies_ plus one (0 for none).
    struct Kept {
        static constexpr std::int32_t UNREAD = std::numeric_limits<std::int32_t>::min();
        static constexpr std::int32_t NO_DAYS = UNREAD + 1;
        static constexpr std::int32_t WIDE = UNREAD + 2;
        std::int32_t days_left = UNREAD;
        std::int16_t remind_days = 0;
        std::uint16_t currency = 0;
        qint64 yearly = 0;
    };
    const Kept &kept(int row) const;
    std::optional<qint64> days_left_of(int row, const Kept &kept) const;
    // One per row, unread until asked for; kept in step by the model's own
    // signals, which any change of the records goes through.
    mutable std::vector<Kept> facts_;
    // The currencies of the yearly costs kept, each once.
    mutable std::vector<QString> currencies_;
};

} // namespace oskavin
