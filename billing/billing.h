#pragma once

#include "store/document.h"
#include "store/record_texts.h"
#include "store/written_record.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace oskavin {

// A package's billing cycle. None is every package that sets no cycle.
enum class Cycle { None, Weekly, Monthly, Quarterly, HalfYearly, Yearly };
inline constexpr Cycle CYCLES[] = {Cycle::None,      Cycle::Weekly,     Cycle::Monthly,
                                   Cycle::Quarterly, Cycle::HalfYearly, Cycle::Yearly};

// The record's `cycle` member ("monthly"...); null for None.
const char *cycle_member_text(Cycle cycle);
// The cycle a member text names; nothing for an unknown text.
std::optional<Cycle> cycle_from_member(std::string_view text);
// Months a cycle lasts: 0 for a weekly cycle and for None.
int cycle_months(Cycle cycle);
// How many times a year a cycle bills: 52 a week, 0 for None.
int cycles_per_year(Cycle cycle);
// "Hằng tháng", "Không định kỳ"...
QString cycle_name(Cycle cycle);
// What a price per cycle ends with: "/tháng", "/năm"...; empty for None.
QString cycle_per(Cycle cycle);

// An amount in minor units: whole đồng for VND, cents for every other
// currency, which is a three-letter code in capitals.
struct Money {
    qint64 minor = 0;
    QString currency;
};
inline const QString VND = QStringLiteral("VND");
bool has_cents(const QString &currency);
// Always the Vietnamese form: "79.000 ₫", "10 USD", "9,99 EUR".
QString money_text(const Money &money);
// The record's `price` member: "79000", "9.99".
std::string price_member_text(const Money &money);

// What a user typed. An amount is digits with optional thousands separators
// ("79000", "79.000", "79,000") and, where `cents`, a decimal part of one or
// two digits after the other separator ("9,99", "1.234,5", "1,234.56"); in
// minor units, at most 12 digits before the decimal part.
inline constexpr int PRICE_DIGITS = 12;
std::optional<qint64> parse_amount(QStringView typed, bool cents);
// "VND", "usd" (any three letters, in capitals), "₫" or "đ" for VND.
std::optional<QString> parse_currency(QStringView typed);
// An amount then, optionally, its currency: "79.000 ₫", "10 USD", "9,99";
// `currency_if_none` when it names none.
std::optional<Money> parse_price(QStringView typed, const QString &currency_if_none);

// A member read from a record: its value (the default when unset or
// unreadable) and whether the record holds one that cannot be read.
template <class T>
struct Read {
    T value{};
    bool unreadable = false;
};
// `price` with `currency`; nothing when there is no price.
Read<std::optional<Money>> record_price(const RecordView &record);
Read<Cycle> record_cycle(const RecordView &record);
// True only for a record with a readable cycle and `auto_renew` true.
bool record_auto_renew(const RecordView &record);
// Days ahead of its due date a package warns: `remind_days`, 7 by default.
inline constexpr int DEFAULT_REMIND_DAYS = 7;
inline constexpr int MAX_REMIND_DAYS = 365;
Read<int> record_remind_days(const RecordView &record);
// The record's expiry date; nothing when it holds no readable one.
std::optional<QDate> record_expiry(const RecordView &record);
// The day of the month a monthly-based cycle bills on when the expiry's month
// cut it short (`billing_day`), or 0: the expiry's own day.
int record_billing_day(const RecordView &record);

// The table's cells: "79.000 ₫/tháng" or "79.000 ₫" with no cycle, and
// "Hằng tháng, tự động"; "?" for a value that cannot be read, empty when unset.
QString price_cell_text(const RecordView &record);
QString cycle_cell_text(const RecordView &record);
// The cycle's name, with ", tự động" for a package that renews by itself.
QString cycle_choice_text(Cycle cycle, bool auto_renew);

// The date `k` cycles after `expiry`. A month-based cycle counts from the
// billing day each time (`billing_day`, or the expiry's own day when 0), and a
// day the month lacks becomes its last: 31 January, 28 February, 31 March.
// Invalid past 9999-12-31, and for None unless `k` is 0.
QDate cycle_date(const QDate &expiry, Cycle cycle, qint64 k, int billing_day = 0);
// The first of those dates (k ≥ 0) that is `today` or later: when a package
// that renews by itself next renews. Invalid when it would pass the year 9999.
QDate next_renewal(const QDate &today, const QDate &expiry, Cycle cycle, int billing_day = 0);
// The expiry that one more cycle gives: one cycle after `expiry`, then more
// until the date is `today` or later, so the billing day stays. Invalid for
// None and past the year 9999.
QDate renewed_by_cycle(const QDate &today, const QDate &expiry, Cycle cycle, int billing_day = 0);
// The date a record's status counts to: for a package that renews by itself,
// its next renewal; for any other, its expiry. Nothing without a readable
// expiry.
std::optional<QDate> due_date(const QDate &today, const RecordView &record);

// Cost per month in minor units, for sorting; nothing without a price and a cycle.
std::optional<double> monthly_cost(const RecordView &record);

// What a record costs a year, exactly, in minor units of its currency;
// nothing without a price and a cycle.
std::optional<Money> yearly_cost(const RecordView &record);

// Sums what packages cost a year, in each currency, for the totals line.
class CostTotals {
public:
    void add(const Money &yearly);
    // Adds what many packages in `currency` cost a year together.
    void add(const QString &currency, unsigned __int128 minor);
    // "Mỗi tháng: 60.000 ₫ + 10 USD · Mỗi năm: 720.000 ₫ + 120 USD", each sum
    // rounded once to whole đồng or to cents; empty when nothing was added.
    QString line() const;

private:
    // VND first, then the codes in order.
    struct Order {
        bool operator()(const QString &a, const QString &b) const;
    };
    std::map<QString, unsigned __int128, Order> per_year_;
};

// The totals line over every record with a price and a cycle.
QString totals_line(RecordList records);

} // namespace oskavin
