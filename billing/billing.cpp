/*
 * Turns a record's price, currency, cycle, expiry and reminder members into typed values, display
 * text and renewal dates. A constant table indexed by Cycle supplies each cycle's member text,
 * month step, count per year and labels. The record readers return a default-built Read when a
 * member is absent, and set unreadable when a member is present but malformed. Typed prices go
 * through parse_price, which splits off a currency and hands the digits to parse_amount and
 * whole_part. Renewal dates come from cycle_date stepping k cycles from the expiry, and CostTotals
 * sums yearly costs per currency into one totals line.
 */
#include "billing/billing.h"

#include "text/text.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace oskavin {

namespace {

// One row per cycle: months is the calendar step (0 for None and Weekly, which steps by days), and
// per_year is 0 only for None, which makes the cost functions give no value.
struct CycleInfo {
    Cycle cycle;
    const char *member;
    int months;
    int per_year;
    const char16_t *name;
    const char16_t *per;
};
// Rows must stay in the order of Cycle's enumerator values, because info indexes the array by that
// value; None's null member keeps cycle_from_member from ever matching it.
constexpr CycleInfo CYCLE_INFO[] = {
    {Cycle::None, nullptr, 0, 0, u"Không định kỳ", u""},
    {Cycle::Weekly, "weekly", 0, 52, u"Hằng tuần", u"/tuần"},
    {Cycle::Monthly, "monthly", 1, 12, u"Hằng tháng", u"/tháng"},
    {Cycle::Quarterly, "quarterly", 3, 4, u"3 tháng", u"/3 tháng"},
    {Cycle::HalfYearly, "half-yearly", 6, 2, u"6 tháng", u"/6 tháng"},
    {Cycle::Yearly, "yearly", 12, 1, u"Hằng năm", u"/năm"},
};

const CycleInfo &info(Cycle cycle)
{
    return CYCLE_INFO[static_cast<int>(cycle)];
}

Member member_of(const RecordView &record, const char *key)
{
    return record.member(key);
}

bool is_ascii_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Thousands grouped by '.', as Vietnamese writes them.
QString grouped(unsigned __int128 value)
{
    QString digits;
    do {
        digits.prepend(QChar(u'0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value > 0);
    // Separators go in from the right so earlier positions do not shift, e.g. "1234567" gets a dot
    // at 4 and then at 1, giving "1.234.567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u'.');
    return digits;
}

QString amount_text(unsigned __int128 minor, const QString &currency)
{
    // Only VND is shown as whole units with the dong sign; any other currency splits off two cents
    // digits and drops them when zero, e.g. 123456 USD gives "1.234,56 USD" and 1200 gives "12
    // USD".
    if (!has_cents(currency))
        return grouped(minor) + QStringLiteral(u" ₫");
    QString text = grouped(minor / 100);
    if (const int cents = static_cast<int>(minor % 100); cents != 0)
        text += QStringLiteral(",%1").arg(cents, 2, 10, QLatin1Char('0'));
    return text + u' ' + currency;
}

// Three capital letters, in characters typed or in a record's bytes.
template <class Text>
bool is_currency_code(const Text &text)
{
    // Works for a QString, whose QChar compares with the char16_t bounds, and for a record's
    // std::string bytes.
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](auto c) { return c >= u'A' && c <= u'Z'; });
}

// Digits alone, or groups of three after a first of one to three, all
// split by the same separator.
std::optional<qint64> whole_part(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    QChar separator;
    qsizetype group = 0;
    bool first_group = true;
    qint64 value = 0;
    int digits = 0;
    for (const QChar c : text) {
        if (is_ascii_digit(c)) {
            // The limit counts digits only, not separators, across all groups.
            if (++digits > PRICE_DIGITS)
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
            ++group;
            continue;
        }
        if (c != u'.' && c != u',')
            return std::nullopt;
        if (separator.isNull())
            separator = c;
        // group == 0 rejects a leading separator or two in a row; the first group may hold one to
        // three digits, every later one exactly three, so "1234.567" and "1.23.456" fail.
        if (c != separator || group == 0 || group > 3 || (!first_group && group != 3))
            return std::nullopt;
        first_group = false;
        group = 0;
    }
    // The last group must be full too: "1.234" gives 1234 but "1.23" fails; with no separator any
    // run of up to PRICE_DIGITS digits is accepted.
    if (!separator.isNull() && group != 3)
        return std::nullopt;
    return value;
}

} // namespace

const char *cycle_member_text(Cycle cycle)
{
    return info(cycle).member;
}

std::optional<Cycle> cycle_from_member(std::string_view text)
{
    for (const CycleInfo &each : CYCLE_INFO)
        if (each.member && text == each.member)
            return each.cycle;
    return std::nullopt;
}

int cycle_months(Cycle cycle)
{
    return info(cycle).months;
}

int cycles_per_year(Cycle cycle)
{
    return info(cycle).per_year;
}

QString cycle_name(Cycle cycle)
{
    return QString::fromUtf16(info(cycle).name);
}

QString cycle_per(Cycle cycle)
{
    return QString::fromUtf16(info(cycle).per);
}

bool has_cents(const QString &currency)
{
    // Any code other than VND, known or not, is treated as having two decimal digits.
    return currency != VND;
}

QString money_text(const Money &money)
{
    // A negative amount is shown as zero.
    return amount_text(static_cast<unsigned __int128>(std::max<qint64>(money.minor, 0)), money.currency);
}

std::string price_member_text(const Money &money)
{
    // Writes the form record_price reads back: 1205 USD gives "12.05", 1200 gives "12", and VND is
    // the plain minor count.
    if (!has_cents(money.currency))
        return std::to_string(money.minor);
    std::string text = std::to_string(money.minor / 100);
    if (const qint64 cents = money.minor % 100; cents != 0)
        text += (cents < 10 ? ".0" : ".") + std::to_string(cents);
    return text;
}

std::optional<qint64> parse_amount(QStringView typed, bool cents)
{
    const QString text = trim_white_space(typed);
    // Text must start and end with a digit, which rules out a leading or trailing separator.
    if (text.isEmpty() || !is_ascii_digit(text.front()) || !is_ascii_digit(text.back()))
        return std::nullopt;
    qsizetype decimal_at = -1;
    if (cents) {
        // A last separator with one or two digits after it starts the
        // decimal part; with three, it groups thousands.
        const qsizetype last = std::max(text.lastIndexOf(u'.'), text.lastIndexOf(u','));
        // For example "1.234,5" has one digit after the last ',' so it is the decimal mark, while
        // "1,234" has three and is read as 1234 whole units.
        if (last >= 0 && text.size() - last - 1 <= 2)
            decimal_at = last;
    }
    const QStringView whole = QStringView(text).left(decimal_at < 0 ? text.size() : decimal_at);
    // The decimal mark may not also appear in the whole part, so "1.234.56" fails while "1.234,56"
    // gives 123456.
    if (decimal_at >= 0 && whole.contains(text[decimal_at]))
        return std::nullopt;
    const std::optional<qint64> units = whole_part(whole);
    if (!units)
        return std::nullopt;
    if (!cents)
        return units;
    qint64 minor = *units * 100;
    if (decimal_at >= 0) {
        const QStringView part = QStringView(text).mid(decimal_at + 1);
        if (!std::all_of(part.begin(), part.end(), is_ascii_digit))
            return std::nullopt;
        // One decimal digit is tenths: "12,5" gives 1250.
        minor += (part[0].unicode() - u'0') * 10 + (part.size() > 1 ? part[1].unicode() - u'0' : 0);
    }
    return minor;
}

std::optional<QString> parse_currency(QStringView typed)
{
    const QString text = trim_white_space(typed);
    if (text == u"₫" || text == u"đ" || text == u"Đ")
        return VND;
    // Upper-casing accepts "usd"; any three letters pass, without checking a list of known codes.
    const QString code = text.toUpper();
    if (is_currency_code(code))
        return code;
    return std::nullopt;
}

std::optional<Money> parse_price(QStringView typed, const QString &currency_if_none)
{
    const QString text = trim_white_space(typed);
    qsizetype end = 0;
    // The amount is the leading run of digits and separators; the rest, trimmed, must be a
    // currency, e.g. "12.50 usd" gives 1250 in USD.
    while (end < text.size() && (is_ascii_digit(text[end]) || text[end] == u'.' || text[end] == u','))
        ++end;
    // With no suffix, currency_if_none decides whether parse_amount reads cents.
    QString currency = currency_if_none;
    if (end < text.size()) {
        const std::optional<QString> named = parse_currency(QStringView(text).mid(end));
        if (!named)
            return std::nullopt;
        currency = *named;
    }
    const std::optional<qint64> minor = parse_amount(QStringView(text).left(end), has_cents(currency));
    if (!minor)
        return std::nullopt;
    return Money{*minor, currency};
}

Read<std::optional<Money>> record_price(const RecordView &record)
{
    const Member price = member_of(record, "price");
    if (!price)
        return {};
    QString currency = VND;
    // The currency member is optional and defaults to VND; present but not three capital letters
    // makes the price unreadable.
    if (const Member code = member_of(record, "currency")) {
        const std::string *text = code->is_string() ? &code->get_ref<const std::string &>() : nullptr;
        if (!text || !is_currency_code(*text))
            return {std::nullopt, true};
        if (*text != "VND")
            currency = QString::fromLatin1(text->data(), 3);
    }
    if (!price->is_string())
        return {std::nullopt, true};
    // The written form only: digits, and for a currency with cents a '.'
    // and one or two decimals. Read from the bytes: this runs for every
    // record at every refill.
    const std::string &text = price->get_ref<const std::string &>();
    // Here '.' is the only decimal mark and no grouping separators are allowed; a second dot fails
    // the digit check on the decimals.
    const std::size_t dot = text.find('.');
    const std::size_t whole = dot == std::string::npos ? text.size() : dot;
    const std::size_t decimals = dot == std::string::npos ? 0 : text.size() - dot - 1;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // For example "12.5" in USD passes with one decimal and gives 1250, while "12.5" in VND, "12."
    // and ".5" are all unreadable.
    if (whole == 0 || whole > std::size_t(PRICE_DIGITS) || !std::all_of(text.begin(), text.begin() + whole, digit)
        || (dot != std::string::npos
            && (!has_cents(currency) || decimals == 0 || decimals > 2
                || !std::all_of(text.begin() + dot + 1, text.end(), digit))))
        return {std::nullopt, true};
    qint64 minor = 0;
    for (std::size_t i = 0; i < whole; ++i)
        minor = minor * 10 + (text[i] - '0');
    if (has_cents(currency)) {
        minor *= 100;
        if (decimals > 0)
            minor += (text[dot + 1] - '0') * 10 + (decimals > 1 ? text[dot + 2] - '0' : 0);
    }
    return {Money{minor, currency}, false};
}

Read<Cycle> record_cycle(const RecordView &record)
{
    const Member cycle = member_of(record, "cycle");
    if (!cycle)
        return {};
    const std::optional<Cycle> known =
        cycle->is_string() ? cycle_from_member(cycle->get_ref<const std::string &>()) : std::nullopt;
    return known ? Read<Cycle>{*known, false} : Read<Cycle>{Cycle::None, true};
}

bool record_auto_renew(const RecordView &record)
{
    const Member renews = member_of(record, "auto_renew");
    // Renewal needs a true boolean and a cycle other than None, so an unreadable cycle also turns
    // it off.
    return renews && renews->is_boolean() && renews->get<bool>() && record_cycle(record).value != Cycle::None;
}

Read<int> record_remind_days(const RecordView &record)
{
    const Member days = member_of(record, "remind_days");
    if (!days)
        return {DEFAULT_REMIND_DAYS, false};
    // Unsigned values are checked first, so one above the signed range is compared as unsigned.
    if (days->is_number_unsigned() && days->get<std::uint64_t>() <= MAX_REMIND_DAYS)
        return {static_cast<int>(days->get<std::uint64_t>()), false};
    if (days->is_number_integer() && days->get<std::int64_t>() >= 0 && days->get<std::int64_t>() <= MAX_REMIND_DAYS)
        return {static_cast<int>(days->get<std::int64_t>()), false};
    return {DEFAULT_REMIND_DAYS, true};
}

std::optional<QDate> record_expiry(const RecordView &record)
{
    const Member expiry = member_of(record, "expiry");
    if (!expiry || !expiry->is_string())
        return std::nullopt;
    // A date's text is short and ASCII: it is read from a buffer of its
    // own, with no string made for it at every refill.
    const std::string &text = expiry->get_ref<const std::string &>();
    char16_t buffer[16];
    // ASCII bytes widen one to one into the UTF-16 buffer; longer or non-ASCII text goes through a
    // QString instead.
    const bool ascii = text.size() <= std::size(buffer)
                       && std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    // A DateError from parse_date becomes no date, the same result as an absent member.
    try {
        if (!ascii)
            return parse_date(QString::fromStdString(text));
        std::copy(text.begin(), text.end(), buffer);
        return parse_date(QStringView(buffer, static_cast<qsizetype>(text.size())));
    } catch (const DateError &) {
        return std::nullopt;
    }
}

namespace {

int billing_day_for(const RecordView &record, const std::optional<QDate> &expiry)
{
    // Zero means "use the expiry's own day" to cycle_date.
    const Member day = member_of(record, "billing_day");
    if (!day || !day->is_number_integer())
        return 0;
    const std::int64_t value = day->get<std::int64_t>();
    // Only a day the expiry's month lacks: the expiry is that month's last.
    if (!expiry || value > 31 || value <= expiry->day() || expiry->day() != expiry->daysInMonth())
        return 0;
    return static_cast<int>(value);
}

} // namespace

int record_billing_day(const RecordView &record)
{
    return billing_day_for(record, record_expiry(record));
}

QString price_cell_text(const RecordView &record)
{
    const Read<std::optional<Money>> price = record_price(record);
    // "?" marks a malformed price; an absent one leaves the cell empty.
    if (price.unreadable)
        return QStringLiteral("?");
    if (!price.value)
        return {};
    return money_text(*price.value) + cycle_per(record_cycle(record).value);
}

QString cycle_choice_text(Cycle cycle, bool auto_renew)
{
    return auto_renew ? cycle_name(cycle) + QStringLiteral(u", tự động") : cycle_name(cycle);
}

QString cycle_cell_text(const RecordView &record)
{
    const Read<Cycle> cycle = record_cycle(record);
    const Member renews = member_of(record, "auto_renew");
    // A present but non-boolean auto_renew also shows "?".
    if (cycle.unreadable || (renews && !renews->is_boolean()))
        return QStringLiteral("?");
    if (cycle.value == Cycle::None)
        return {};
    return cycle_choice_text(cycle.value, record_auto_renew(record));
}

QDate cycle_date(const QDate &expiry, Cycle cycle, qint64 k, int billing_day)
{
    if (!expiry.isValid() || k < 0)
        return {};
    if (k == 0)
        return expiry;
    // The k limit and the year 9999 checks make renewal past the range an invalid date, which ends
    // next_renewal's loop.
    if (cycle == Cycle::None || k > 1000000)
        return {};
    if (cycle == Cycle::Weekly) {
        const QDate date = expiry.addDays(7 * k);
        return date.isValid() && date.year() <= 9999 ? date : QDate();
    }
    // Months counted from year zero: expiry 2024-01-31, Monthly, k = 1 gives count 2024*12 + 1, so
    // year 2024, month 2, day min(31, 29) = 29.
    const qint64 count = qint64(expiry.year()) * 12 + (expiry.month() - 1) + k * cycle_months(cycle);
    const qint64 year = count / 12;
    // Expiries before year 1 give no date.
    if (expiry.year() < 1 || year > 9999)
        return {};
    const int month = static_cast<int>(count % 12) + 1;
    const int day = billing_day > 0 ? billing_day : expiry.day();
    const QDate first(static_cast<int>(year), month, 1);
    // The day is clamped to the target month's length, while the step always starts from the
    // expiry, so a clamped month does not shorten later ones.
    return QDate(first.year(), month, std::min(day, first.daysInMonth()));
}

QDate next_renewal(const QDate &today, const QDate &expiry, Cycle cycle, int billing_day)
{
    if (!expiry.isValid() || !today.isValid())
        return {};
    if (expiry >= today)
        return expiry;
    qint64 k = 0;
    if (cycle == Cycle::Weekly) {
        // Rounds weeks up: 10 days gives k = 2, reaching 14 days past expiry.
        k = (expiry.daysTo(today) + 6) / 7;
    } else if (cycle != Cycle::None) {
        // Whole cycles between the months, which falls at most one short.
        const qint64 months = (qint64(today.year()) * 12 + today.month()) - (qint64(expiry.year()) * 12 + expiry.month());
        // k is an estimate the loop below raises: expiry 2024-01-31 Monthly and today 2024-03-15
        // gives months 2, k = 2, date 2024-03-31.
        k = months / cycle_months(cycle);
    } else {
        return {};
    }
    // Stops at the first date on or after today, or at an invalid one when k or the year runs out.
    for (;; ++k) {
        const QDate date = cycle_date(expiry, cycle, k, billing_day);
        if (!date.isValid() || date >= today)
            return date;
    }
}

QDate renewed_by_cycle(const QDate &today, const QDate &expiry, Cycle cycle, int billing_day)
{
    // A current expiry moves one cycle on; a lapsed one moves to the first renewal not before
    // today.
    if (cycle == Cycle::None || !expiry.isValid())
        return {};
    if (expiry >= today)
        return cycle_date(expiry, cycle, 1, billing_day);
    return next_renewal(today, expiry, cycle, billing_day);
}

std::optional<QDate> due_date(const QDate &today, const RecordView &record)
{
    const std::optional<QDate> expiry = record_expiry(record);
    if (!expiry || !record_auto_renew(record))
        return expiry;
    // The expiry already read is passed on, so it is not parsed twice.
    const QDate next = next_renewal(today, *expiry, record_cycle(record).value, billing_day_for(record, expiry));
    // Past the year 9999 the renewals cannot be counted: the stored date stands.
    return next.isValid() ? next : *expiry;
}

std::optional<double> monthly_cost(const RecordView &record)
{
    const std::optional<Money> price = record_price(record).value;
    const int per_year = cycles_per_year(record_cycle(record).value);
    if (!price || per_year == 0)
        return std::nullopt;
    // Minor units per month as a double: 1000 quarterly gives 1000 * 4 / 12, about 333.33.
    return double(price->minor) * per_year / 12.0;
}

std::optional<Money> yearly_cost(const RecordView &record)
{
    const std::optional<Money> price = record_price(record).value;
    const int times = cycles_per_year(record_cycle(record).value);
    if (!price || times == 0)
        return std::nullopt;
    return Money{price->minor * times, price->currency};
}

bool CostTotals::Order::operator()(const QString &a, const QString &b) const
{
    // VND sorts before every other currency; the rest sort alphabetically.
    return (a == VND) != (b == VND) ? a == VND : a < b;
}

void CostTotals::add(const Money &yearly)
{
    add(yearly.currency, static_cast<unsigned __int128>(yearly.minor));
}

void CostTotals::add(const QString &currency, unsigned __int128 minor)
{
    // Sums accumulate per currency in 128 bits, a fresh key starting at zero.
    per_year_[currency] += minor;
}

QString CostTotals::line() const
{
    if (per_year_.empty())
        return {};
    QStringList month;
    QStringList year;
    for (const auto &[currency, sum] : per_year_) {
        // Adding 6 before dividing by 12 rounds half up: a sum of 18 gives 2, 17 gives 1.
        month << amount_text((sum + 6) / 12, currency);
        year << amount_text(sum, currency);
    }
    const QString plus = QStringLiteral(" + ");
    return QStringLiteral(u"Mỗi tháng: ") + month.join(plus) + QStringLiteral(u" · Mỗi năm: ") + year.join(plus);
}

QString totals_line(RecordList records)
{
    CostTotals totals;
    // Records with no readable price or no cycle give no yearly cost and are skipped.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (const std::optional<Money> yearly = yearly_cost(records.view(i)))
            totals.add(*yearly);
    return totals.line();
}

} // namespace oskavin
