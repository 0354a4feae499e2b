/*
 * Serves the store's subscription records as a six-column Qt table, reading each cell through a
 * RecordView of the record at the row's index. The facts that summaries need (days left, lead
 * time, yearly cost) are read lazily into facts_ by kept() on first request, and
 * attention_counts(), totals_line() and facts() all go through that cache. refresh() drops the
 * cache when the day changes. Each change of the records goes through the append, insert, remove
 * and member methods, which wrap the store call in the model's row or data signals and take rows_
 * from the store's size afterwards.
 */
#include "subscriptions/subscriptions_model.h"

#include "billing/billing.h"
#include "store/client_store.h"
#include "subscriptions/status_colours.h"
#include "subscriptions/rows_in_step.h"
#include "subscriptions/subscription_status.h"

#include <algorithm>
#include <stdexcept>

namespace oskavin {

// rows_ is set here because rowCount() answers from rows_ and not from the store. A store that has
// no list gives zero rows. keep_rows_in_step is given facts_, a blank Kept and the full column
// range, so the kept facts follow the model's own signals.
SubscriptionsModel::SubscriptionsModel(ClientStore &store, QObject *parent)
    : QAbstractTableModel(parent), store_(store)
{
    const RecordTexts *list = records();
    rows_ = list ? static_cast<int>(list->size()) : 0;
    keep_rows_in_step(this, this, facts_, Kept(), 0, ColumnCount - 1);
}

// Returns the cached facts of `row`, reading the record only the first time. The row must be one
// of the model's rows, because at() throws for any other. refresh() empties facts_, and the size
// check below then refills it with unread entries.
const SubscriptionsModel::Kept &SubscriptionsModel::kept(int row) const
{
    // Should the signals ever miss a change of the count, all are read again.
    if (facts_.size() != static_cast<std::size_t>(rows_))
        facts_.assign(static_cast<std::size_t>(rows_), Kept());
    Kept &kept = facts_.at(static_cast<std::size_t>(row));
    // Only UNREAD means "not yet read". NO_DAYS and WIDE are cached answers like any count.
    if (kept.days_left != Kept::UNREAD)
        return kept;
    const RecordView shown = records()->view(static_cast<std::size_t>(row));
    const std::optional<qint64> days = days_left(today_, shown);
    kept.remind_days = static_cast<std::int16_t>(record_remind_days(shown).value);
    kept.currency = 0;
    // Currencies are interned in order of first sight and stored as their place plus one. With VND
    // read first and USD second, VND rows keep 1 and USD rows keep 2, which leaves 0 free to mean
    // "no yearly cost".
    if (const std::optional<Money> yearly = yearly_cost(shown)) {
        auto known = std::find(currencies_.begin(), currencies_.end(), yearly->currency);
        if (known == currencies_.end())
            known = currencies_.insert(known, yearly->currency);
        kept.currency = static_cast<std::uint16_t>(known - currencies_.begin() + 1);
        kept.yearly = yearly->minor;
    }
    // A missing count becomes NO_DAYS. A count that is above the int32 range, or at or below WIDE
    // (where it would clash with the sentinels), becomes WIDE and is read again in days_left_of().
    // A count of 30 is kept as 30.
    kept.days_left = !days ? Kept::NO_DAYS
        : *days <= Kept::WIDE || *days > std::numeric_limits<std::int32_t>::max() ? Kept::WIDE
                                                                                   : static_cast<std::int32_t>(*days);
    return kept;
}

// WIDE sends the question back to the record, so a count too large for the cache is never
// truncated.
std::optional<qint64> SubscriptionsModel::days_left_of(int row, const Kept &kept) const
{
    if (kept.days_left == Kept::WIDE)
        return days_left(today_, records()->view(static_cast<std::size_t>(row)));
    if (kept.days_left == Kept::NO_DAYS)
        return std::nullopt;
    return kept.days_left;
}

// A currency of 0 leaves yearly empty. Any other value looks up the interned code at currency
// minus one.
SubscriptionsModel::Facts SubscriptionsModel::facts(int row) const
{
    const Kept &read = kept(row);
    Facts facts;
    facts.days_left = days_left_of(row, read);
    facts.remind_days = read.remind_days;
    if (read.currency > 0)
        facts.yearly = Money{read.yearly, currencies_[read.currency - 1u]};
    return facts;
}

// Before the first refresh today_ is invalid and no status can be reckoned, so the counts stay
// empty and no record is read.
AttentionCounts SubscriptionsModel::attention_counts() const
{
    AttentionCounts counts;
    if (!today_.isValid())
        return counts;
    for (int row = 0; row < rows_; ++row) {
        const Kept &read = kept(row);
        counts.add(days_left_of(row, read), read.remind_days);
    }
    return counts;
}

// The totals are summed in 128 bits per interned currency. A currency that stays in currencies_
// with no row using it (for example, after its only row was removed) keeps an empty optional and
// is left out of the totals.
QString SubscriptionsModel::totals_line() const
{
    // Summed by currency first: the totals take each currency once.
    std::vector<std::optional<unsigned __int128>> sums;
    for (int row = 0; row < rows_; ++row) {
        const Kept &read = kept(row);
        if (read.currency == 0)
            continue;
        // The vector grows only as far as the highest currency index met so far.
        if (sums.size() < read.currency)
            sums.resize(read.currency);
        std::optional<unsigned __int128> &sum = sums[read.currency - 1u];
        sum = sum.value_or(0) + static_cast<unsigned __int128>(read.yearly);
    }
    CostTotals totals;
    for (std::size_t i = 0; i < sums.size(); ++i)
        if (sums[i])
            totals.add(currencies_[i], *sums[i]);
    return totals.line();
}

// The list may be null, and callers check for that before reading its size.
const RecordTexts *SubscriptionsModel::records() const
{
    return store_.subscriptions();
}

int SubscriptionsModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no rows or columns.
    return parent.isValid() ? 0 : rows_;
}

int SubscriptionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The bounds are checked against the store's current size, not rows_, so a row outside the list
// gives nothing instead of throwing.
std::optional<Document> SubscriptionsModel::record(int row) const
{
    const RecordTexts *list = records();
    if (!list || row < 0 || static_cast<std::size_t>(row) >= list->size())
        return std::nullopt;
    return list->record(static_cast<std::size_t>(row));
}

std::optional<RecordView> SubscriptionsModel::view(int row) const
{
    const RecordTexts *list = records();
    if (!list || row < 0 || static_cast<std::size_t>(row) >= list->size())
        return std::nullopt;
    return list->view(static_cast<std::size_t>(row));
}

// DaysLeft has no member, so it returns null. That is how flags() and the edit role keep the
// status column read-only.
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
    const std::optional<RecordView> shown = index.isValid() ? view(index.row()) : std::nullopt;
    // A record that is not an object has no members to set, so none of its cells can be edited.
    if (shown && shown->is_object() && member(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant SubscriptionsModel::data(const QModelIndex &index, int role) const
{
    // An editor starts from the whole text, not the cell's shortened one.
    if (role == Qt::EditRole) {
        const std::optional<RecordView> shown = index.isValid() ? view(index.row()) : std::nullopt;
        const char *key = member(index.column());
        if (!shown || !key)
            return {};
        // Price has its own edit text. Cycle edits from the same text it shows. Every other column
        // starts from the record's full member text.
        return QVariant(index.column() == Price   ? price_edit_text(*shown)
                        : index.column() == Cycle ? cycle_cell_text(*shown)
                                                  : record_text(*shown, key));
    }
    // Only the status column is tinted. An invalid colour from status_colours gives an empty
    // variant, so the view falls back to its default colours.
    const bool colour = role == Qt::ForegroundRole || role == Qt::BackgroundRole;
    // A cell's tooltip is its text, cut where the cell cuts it, so that a
    // text the column elides can still be read whole up to that limit.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole && !colour)
        return {};
    const std::optional<RecordView> shown = index.isValid() ? view(index.row()) : std::nullopt;
    if (!shown)
        return {};
    const RecordView &record = *shown;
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
        // The status text comes from the cached facts. The tooltip is reckoned from the record
        // against today_.
        return role == Qt::ToolTipRole ? status_tooltip(today_, record) : status_text(facts(index.row()).days_left);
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
    // Every role other than display and accessible text gets nothing, including SizeHintRole,
    // FontRole and DecorationRole, so a header measures the plain text.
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

// On the same day the cache stays and only refreshed() is sent. A new day clears facts_ and
// currencies_ so that every row is read again on demand.
void SubscriptionsModel::refresh(const QDate &today)
{
    if (today != today_) {
        today_ = today;
        facts_.clear();
        currencies_.clear();
        // Only the statuses (their texts and tints) depend on the day.
        if (const int rows = rowCount(); rows > 0)
            Q_EMIT dataChanged(index(0, DaysLeft), index(rows - 1, DaysLeft));
    }
    Q_EMIT refreshed();
}

void SubscriptionsModel::append_record(Document record)
{
    const int row = rowCount();
    // The signals bracket the store call, and rows_ is updated before endInsertRows so that views
    // reading rowCount() afterwards see the new row.
    beginInsertRows({}, row, row);
    store_.append_subscription(std::move(record));
    rows_ = static_cast<int>(records()->size());
    endInsertRows();
}

void SubscriptionsModel::append_records(std::vector<Document> records)
{
    // An empty list returns early, because a range whose last row comes before its first is not a
    // valid insertion. Three records added at row 5 are told as rows 5 to 7.
    if (records.empty())
        return;
    const int row = rowCount();
    beginInsertRows({}, row, row + static_cast<int>(records.size()) - 1);
    for (Document &record : records)
        store_.append_subscription(std::move(record));
    rows_ = static_cast<int>(this->records()->size());
    endInsertRows();
}

// A row outside the table throws std::out_of_range before any signal is sent. The removed document
// is returned so the caller can keep it for undo.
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
    // The whole row is marked changed, because one member can feed several columns (an expiry
    // feeds both the expiry and the status). This signal is also what the row's kept facts follow.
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
    // The row is clamped into range, so -3 inserts at the top and anything past the end appends.
    // Undo relies on this when the table has shrunk since a delete.
    const int at = std::clamp(row, 0, rowCount());
    beginInsertRows({}, at, at);
    store_.insert_subscription(static_cast<std::size_t>(at), std::move(record));
    rows_ = static_cast<int>(records()->size());
    endInsertRows();
}

} // namespace oskavin
