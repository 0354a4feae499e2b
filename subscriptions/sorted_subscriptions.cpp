#include "subscriptions/sorted_subscriptions.h"

#include "billing/billing.h"
#include "subscriptions/rows_in_step.h"
#include "subscriptions/subscription_status.h"
#include "subscriptions/subscriptions_model.h"

#include <QCollatorSortKey>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <exception>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace oskavin {

namespace {

// The keys of one record, one small function a column: what a whole sort
// compares, and what must agree with the plain comparison.

// No key for an empty text: the collator puts it before every other, even
// one whose characters all weigh nothing, where their keys would be equal.
std::optional<QCollatorSortKey> text_key(const QCollator &collator, const std::optional<RecordView> &record, const char *member)
{
    const QString text = record ? record_text(*record, member) : QString();
    if (text.isEmpty())
        return std::nullopt;
    return collator.sortKey(text);
}

qint64 expiry_key(const std::optional<RecordView> &record)
{
    const std::optional<QDate> date = record ? expiry_date(*record) : std::nullopt;
    return date ? date->toJulianDay() : SortedSubscriptions::NO_DATE;
}

// A package that renews by itself counts to its next renewal; any other to
// its expiry, `expiry` here.
qint64 due_key(const QDate &today, const std::optional<RecordView> &record, qint64 expiry)
{
    if (!record || !record_auto_renew(*record))
        return expiry;
    const std::optional<QDate> due = due_date(today, *record);
    return due ? due->toJulianDay() : SortedSubscriptions::NO_DATE;
}

struct PriceKey {
    bool priced = false;
    QString currency;
    double monthly = 0;
};

PriceKey price_key(const std::optional<RecordView> &record)
{
    const std::optional<Money> price = record ? record_price(*record).value : std::nullopt;
    if (!price)
        return {};
    return {true, price->currency, monthly_cost(*record).value_or(double(price->minor))};
}

std::pair<int, bool> cycle_key(const std::optional<RecordView> &record)
{
    if (!record)
        return {};
    return {static_cast<int>(record_cycle(*record).value), record_auto_renew(*record)};
}

// Below this many rows a thread costs more than it saves.
constexpr std::size_t ROWS_PER_THREAD = 2048;

int threads_for(std::size_t rows)
{
    // The cores this process may run on.
    const auto cores = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
    return static_cast<int>(std::clamp<std::size_t>(rows / ROWS_PER_THREAD, 1, cores));
}

// Runs work(0) … work(count - 1), each on a thread of its own but the first,
// which runs here; returns once every one is over, with the first failure.
// A thread that cannot be started leaves its share to this one.
template <class Work>
void on_threads(int count, const Work &work)
{
    std::vector<std::exception_ptr> failed(static_cast<std::size_t>(count));
    const auto run = [&work, &failed](int i) {
        try {
            work(i);
        } catch (...) {
            failed[static_cast<std::size_t>(i)] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others;
        std::vector<int> here{0};
        others.reserve(static_cast<std::size_t>(count));
        for (int i = 1; i < count; ++i) {
            try {
                others.emplace_back(run, i);
            } catch (const std::system_error &) {
                here.push_back(i);
            }
        }
        for (const int i : here)
            run(i);
    }
    for (const std::exception_ptr &failure : failed)
        if (failure)
            std::rethrow_exception(failure);
}

// Runs work(first, last) over [0, count) in one piece a thread.
template <class Work>
void in_pieces(std::size_t count, const Work &work)
{
    const int threads = threads_for(count);
    on_threads(threads, [&](int i) {
        const std::size_t first = count * static_cast<std::size_t>(i) / static_cast<std::size_t>(threads);
        const std::size_t last = count * static_cast<std::size_t>(i + 1) / static_cast<std::size_t>(threads);
        work(first, last);
    });
}

// How many of the first `taken` rows of the stable merge of `a` and `b`
// come from `a`.
template <class Before>
std::size_t taken_from_first(const int *a, std::size_t na, const int *b, std::size_t nb, std::size_t taken,
                             const Before &before)
{
    // The least count from `a` such that the last row taken from `b` goes
    // before the first row left in `a`: a row of `b` goes first only where
    // it is strictly before.
    std::size_t low = taken > nb ? taken - nb : 0;
    std::size_t high = std::min(taken, na);
    while (low < high) {
        const std::size_t i = low + (high - low) / 2;
        if (before(b[taken - i - 1], a[i]))
            high = i;
        else
            low = i + 1;
    }
    return low;
}

// A stable sort of `rows`: each thread sorts a piece, then the pieces are
// merged two by two, the first's equal rows first, each merge shared among
// the threads by the rows it makes.
template <class Before>
void stable_sort_in_pieces(std::vector<int> &rows, const Before &before)
{
    const int threads = threads_for(rows.size());
    if (threads == 1) {
        std::stable_sort(rows.begin(), rows.end(), before);
        return;
    }
    const auto share = [threads](std::size_t low, std::size_t high, int i) {
        return low + (high - low) * static_cast<std::size_t>(i) / static_cast<std::size_t>(threads);
    };
    std::vector<std::size_t> bounds;
    for (int i = 0; i <= threads; ++i)
        bounds.push_back(share(0, rows.size(), i));
    on_threads(threads, [&](int i) {
        std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(bounds[static_cast<std::size_t>(i)]),
                         rows.begin() + static_cast<std::ptrdiff_t>(bounds[static_cast<std::size_t>(i) + 1]), before);
    });
    std::vector<int> spare(rows.size());
    int *from = rows.data();
    int *to = spare.data();
    while (bounds.size() > 2) {
        const std::size_t pieces = bounds.size() - 1;
        on_threads(threads, [&](int t) {
            for (std::size_t i = 0; i < pieces; i += 2) {
                const std::size_t low = bounds[i];
                const std::size_t high = bounds[std::min(i + 2, pieces)];
                const std::size_t first = share(low, high, t) - low;
                const std::size_t last = share(low, high, t + 1) - low;
                if (i + 1 == pieces) {
                    std::copy(from + low + first, from + low + last, to + low + first);
                    continue;
                }
                const int *a = from + low;
                const std::size_t na = bounds[i + 1] - low;
                const int *b = from + bounds[i + 1];
                const std::size_t nb = high - bounds[i + 1];
                const std::size_t a_first = taken_from_first(a, na, b, nb, first, before);
                const std::size_t a_last = taken_from_first(a, na, b, nb, last, before);
                std::merge(a + a_first, a + a_last, b + (first - a_first), b + (last - a_last), to + low + first,
                           before);
            }
        });
        std::vector<std::size_t> merged;
        for (std::size_t i = 0; i < pieces; i += 2)
            merged.push_back(bounds[i]);
        merged.push_back(bounds.back());
        bounds = std::move(merged);
        std::swap(from, to);
    }
    if (from != rows.data())
        rows.swap(spare);
}

// More records placed again than this are placed by keys.
constexpr std::size_t FEW_PLACED = 64;

} // namespace

SortedSubscriptions::SortedSubscriptions(SubscriptionsModel *records, QObject *parent)
    : QAbstractProxyModel(parent), records_(records), collator_(QLocale(QLocale::Vietnamese, QLocale::Vietnam))
{
    // The days follow the records, before the rows are placed by them.
    keep_rows_in_step(records, this, days_, NOT_READ, SubscriptionsModel::Expiry, SubscriptionsModel::Expiry);
    QAbstractProxyModel::setSourceModel(records);
    connect(records, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        if (!parent.isValid())
            records_inserted(first, last);
    });
    connect(records, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    records_to_be_removed(first, last);
            });
    connect(records, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &parent, int first, int last) {
        if (!parent.isValid())
            records_removed(first, last);
    });
    connect(records, &QAbstractItemModel::dataChanged, this, &SortedSubscriptions::records_changed);
    // The records are never reordered nor reset; should they be, the view
    // starts again from them.
    const auto begin_reset = [this] { beginResetModel(); };
    const auto end_reset = [this] {
        records_reset();
        endResetModel();
    };
    connect(records, &QAbstractItemModel::modelAboutToBeReset, this, begin_reset);
    connect(records, &QAbstractItemModel::modelReset, this, end_reset);
    connect(records, &QAbstractItemModel::layoutAboutToBeChanged, this, begin_reset);
    connect(records, &QAbstractItemModel::layoutChanged, this, end_reset);
    connect(records, &QAbstractItemModel::rowsAboutToBeMoved, this, begin_reset);
    connect(records, &QAbstractItemModel::rowsMoved, this, end_reset);
    // Records that go before the view show nothing more.
    connect(records, &QObject::destroyed, this, [this] {
        beginResetModel();
        shown_.clear();
        place_.clear();
        endResetModel();
    });
    records_reset();
}

int SortedSubscriptions::record_row(int view_row) const
{
    return view_row >= 0 && std::cmp_less(view_row, shown_.size()) ? shown_[static_cast<std::size_t>(view_row)] : -1;
}

int SortedSubscriptions::view_row(int record_row) const
{
    return record_row >= 0 && std::cmp_less(record_row, place_.size()) ? place_[static_cast<std::size_t>(record_row)]
                                                                       : -1;
}

QModelIndex SortedSubscriptions::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex SortedSubscriptions::parent(const QModelIndex &) const
{
    return {};
}

QModelIndex SortedSubscriptions::sibling(int row, int column, const QModelIndex &) const
{
    return index(row, column);
}

int SortedSubscriptions::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int SortedSubscriptions::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : records_->columnCount();
}

bool SortedSubscriptions::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex SortedSubscriptions::mapToSource(const QModelIndex &shown) const
{
    const int record = shown.isValid() ? record_row(shown.row()) : -1;
    return record < 0 ? QModelIndex() : records_->index(record, shown.column());
}

QModelIndex SortedSubscriptions::mapFromSource(const QModelIndex &record) const
{
    const int row = record.isValid() ? view_row(record.row()) : -1;
    return row < 0 ? QModelIndex() : index(row, record.column());
}

QVariant SortedSubscriptions::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return {};
    if (orientation == Qt::Vertical) {
        const int record = record_row(section);
        return record < 0 ? QVariant() : records_->headerData(record, orientation, role);
    }
    return records_->headerData(section, orientation, role);
}

void SortedSubscriptions::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        column = -1;
    if (column == column_ && order == order_)
        return;
    column_ = column;
    order_ = order;
    std::vector<int> sorted;
    if (column_ < 0) {
        sorted.resize(shown_.size());
        std::iota(sorted.begin(), sorted.end(), 0);
        if (order_ == Qt::DescendingOrder)
            std::reverse(sorted.begin(), sorted.end());
    } else {
        // From the order shown, so that equal records keep it.
        sorted = shown_;
        with_keys([&sorted](const auto &before) { stable_sort_in_pieces(sorted, before); });
    }
    take_order(std::move(sorted));
}

template <class Use>
void SortedSubscriptions::with_keys(Use use) const
{
    // Only the records are read here, on every thread; each thread has a
    // collator of its own.
    const std::size_t count = static_cast<std::size_t>(records_->rowCount());
    const bool up = order_ == Qt::AscendingOrder;
    const auto by = [up](const auto &keys, const auto &less) {
        return [&keys, less, up](int a, int b) {
            const auto &ka = keys[static_cast<std::size_t>(a)];
            const auto &kb = keys[static_cast<std::size_t>(b)];
            return up ? less(ka, kb) : less(kb, ka);
        };
    };
    switch (column_) {
    case SubscriptionsModel::Service:
    case SubscriptionsModel::Note: {
        const char *member = SubscriptionsModel::member(column_);
        std::vector<std::optional<QCollatorSortKey>> keys(count);
        const QLocale locale = collator_.locale();
        in_pieces(count, [&](std::size_t first, std::size_t last) {
            const QCollator collator(locale);
            for (std::size_t row = first; row < last; ++row)
                keys[row] = text_key(collator, records_->view(static_cast<int>(row)), member);
        });
        const auto less = [](const std::optional<QCollatorSortKey> &a, const std::optional<QCollatorSortKey> &b) {
            return !a ? b.has_value() : b && a->compare(*b) < 0;
        };
        use(by(keys, less));
        // The keys go in pieces too: freeing a million of them is no
        // small part of the sort.
        in_pieces(count, [&keys](std::size_t first, std::size_t last) {
            for (std::size_t row = first; row < last; ++row)
                keys[row].reset();
        });
        return;
    }
    case SubscriptionsModel::Expiry:
    case SubscriptionsModel::DaysLeft: {
        read_all_days();
        const auto less = [this](qint64 a, qint64 b) { return dates_less(a, b); };
        if (column_ == SubscriptionsModel::Expiry) {
            use(by(days_, less));
            return;
        }
        std::vector<qint64> keys(count);
        const QDate today = records_->today();
        in_pieces(count, [&](std::size_t first, std::size_t last) {
            for (std::size_t row = first; row < last; ++row)
                keys[row] = due_key(today, records_->view(static_cast<int>(row)), days_[row]);
        });
        use(by(keys, less));
        return;
    }
    case SubscriptionsModel::Price: {
        std::vector<PriceKey> keys(count);
        in_pieces(count, [&](std::size_t first, std::size_t last) {
            for (std::size_t row = first; row < last; ++row)
                keys[row] = price_key(records_->view(static_cast<int>(row)));
        });
        const auto less = [this](const PriceKey &a, const PriceKey &b) {
            if (a.priced && b.priced)
                return a.currency != b.currency ? a.currency < b.currency : a.monthly < b.monthly;
            return dates_less(a.priced ? 0 : NO_DATE, b.priced ? 0 : NO_DATE);
        };
        use(by(keys, less));
        return;
    }
    case SubscriptionsModel::Cycle: {
        std::vector<std::pair<int, bool>> keys(count);
        in_pieces(count, [&](std::size_t first, std::size_t last) {
            for (std::size_t row = first; row < last; ++row)
                keys[row] = cycle_key(records_->view(static_cast<int>(row)));
        });
        use(by(keys, std::less<>()));
        return;
    }
    default:
        use([](int, int) { return false; });
    }
}

bool SortedSubscriptions::plain_before(int a, int b) const
{
    const bool up = order_ == Qt::AscendingOrder;
    if (column_ < 0)
        return up ? a < b : b < a;
    return up ? plain_less(column_, a, b) : plain_less(column_, b, a);
}

void SortedSubscriptions::take_order(std::vector<int> order)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    std::vector<int> records;
    records.reserve(static_cast<std::size_t>(from.size()));
    for (const QModelIndex &shown : from)
        records.push_back(record_row(shown.row()));
    shown_ = std::move(order);
    find_places();
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        const int row = view_row(records[static_cast<std::size_t>(i)]);
        to.push_back(row < 0 ? QModelIndex() : index(row, from[i].column()));
    }
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SortedSubscriptions::place_again(const std::vector<int> &moved)
{
    if (moved.empty() || column_ < 0)
        return;
    std::vector<char> moving(place_.size(), 0);
    for (const int record : moved)
        if (record >= 0 && std::cmp_less(record, moving.size()))
            moving[static_cast<std::size_t>(record)] = 1;
    // Both in the order shown: the records staying keep theirs.
    std::vector<int> staying;
    std::vector<int> placed;
    staying.reserve(shown_.size());
    for (const int record : shown_)
        (moving[static_cast<std::size_t>(record)] ? placed : staying).push_back(record);
    std::vector<int> order;
    if (placed.size() <= FEW_PLACED) {
        const auto before = [this](int a, int b) { return plain_before(a, b); };
        std::stable_sort(placed.begin(), placed.end(), before);
        order = std::move(staying);
        auto from = order.begin();
        for (const int record : placed)
            from = order.insert(std::upper_bound(from, order.end(), record, before), record) + 1;
    } else {
        with_keys([&](const auto &before) {
            stable_sort_in_pieces(placed, before);
            order.resize(staying.size() + placed.size());
            std::merge(staying.begin(), staying.end(), placed.begin(), placed.end(), order.begin(), before);
        });
    }
    if (order != shown_)
        take_order(std::move(order));
}

void SortedSubscriptions::find_places()
{
    place_.assign(std::max(static_cast<std::size_t>(sourceModel() ? records_->rowCount() : 0), shown_.size()), -1);
    for (std::size_t row = 0; row < shown_.size(); ++row)
        place_[static_cast<std::size_t>(shown_[row])] = static_cast<int>(row);
}

void SortedSubscriptions::records_inserted(int first, int last)
{
    const int count = last - first + 1;
    for (int &record : shown_)
        if (record >= first)
            record += count;
    find_places();
    std::vector<int> incoming(static_cast<std::size_t>(count));
    std::iota(incoming.begin(), incoming.end(), first);
    if (column_ < 0 || count == 1) {
        // In the file's order the new records stand together, as in the file.
        if (order_ == Qt::DescendingOrder)
            std::reverse(incoming.begin(), incoming.end());
        const auto at = std::upper_bound(shown_.begin(), shown_.end(), incoming.front(),
                                         [this](int a, int b) { return plain_before(a, b); });
        const int row = static_cast<int>(at - shown_.begin());
        beginInsertRows({}, row, row + count - 1);
        shown_.insert(at, incoming.begin(), incoming.end());
        find_places();
        endInsertRows();
        return;
    }
    // Many at once come in at the end, then go to their places together.
    const int end = static_cast<int>(shown_.size());
    beginInsertRows({}, end, end + count - 1);
    shown_.insert(shown_.end(), incoming.begin(), incoming.end());
    find_places();
    endInsertRows();
    place_again(incoming);
}

void SortedSubscriptions::records_to_be_removed(int first, int last)
{
    std::vector<int> rows;
    for (int record = first; record <= last; ++record)
        if (const int row = view_row(record); row >= 0)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // The rows go a run of neighbours at a time, the lowest last.
    for (std::size_t i = 0; i < rows.size();) {
        const int high = rows[i];
        int low = high;
        for (++i; i < rows.size() && rows[i] == low - 1; ++i)
            low = rows[i];
        beginRemoveRows({}, low, high);
        shown_.erase(shown_.begin() + low, shown_.begin() + high + 1);
        find_places();
        endRemoveRows();
    }
}

void SortedSubscriptions::records_removed(int first, int last)
{
    const int count = last - first + 1;
    for (int &record : shown_)
        if (record > last)
            record -= count;
    find_places();
}

void SortedSubscriptions::records_changed(const QModelIndex &top_left, const QModelIndex &bottom_right,
                                          const QList<int> &roles)
{
    if (!top_left.isValid() || !bottom_right.isValid())
        return;
    const int top = std::max(top_left.row(), 0);
    const int bottom = std::min(bottom_right.row(), static_cast<int>(place_.size()) - 1);
    if (column_ >= 0 && top_left.column() <= column_ && column_ <= bottom_right.column()) {
        std::vector<int> moved;
        for (int record = top; record <= bottom; ++record)
            moved.push_back(record);
        place_again(moved);
    }
    // One change over the rows that show the records, wherever they stand.
    int low = std::numeric_limits<int>::max();
    int high = -1;
    for (int record = top; record <= bottom; ++record) {
        if (const int row = view_row(record); row >= 0) {
            low = std::min(low, row);
            high = std::max(high, row);
        }
    }
    if (high >= 0)
        Q_EMIT dataChanged(index(low, top_left.column()), index(high, bottom_right.column()), roles);
}

void SortedSubscriptions::records_reset()
{
    shown_.resize(static_cast<std::size_t>(records_->rowCount()));
    std::iota(shown_.begin(), shown_.end(), 0);
    if (order_ == Qt::DescendingOrder && column_ < 0)
        std::reverse(shown_.begin(), shown_.end());
    if (column_ >= 0)
        with_keys([this](const auto &before) { stable_sort_in_pieces(shown_, before); });
    find_places();
}

void SortedSubscriptions::read_all_days() const
{
    const std::size_t count = static_cast<std::size_t>(records_->rowCount());
    if (days_.size() != count)
        days_.assign(count, NOT_READ);
    in_pieces(count, [this](std::size_t first, std::size_t last) {
        for (std::size_t row = first; row < last; ++row)
            if (days_[row] == NOT_READ)
                days_[row] = expiry_key(records_->view(static_cast<int>(row)));
    });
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
    if (days_[at] == NOT_READ)
        days_[at] = expiry_key(records_->view(record));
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
    return order_ == Qt::AscendingOrder ? a != NO_DATE : b != NO_DATE;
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
