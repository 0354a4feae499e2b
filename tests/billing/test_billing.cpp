/*
 * Table-driven checks of the billing functions. They cover date arithmetic per cycle, next
 * renewals, one more cycle, and typed prices with and without a currency. They also cover money
 * formatting for display and for the data file, record members, remind days, due dates and the
 * totals line. Each case is a pair of slots: a _data function adds rows, and the test function
 * fetches one row and compares one call's result. Dates are given as ISO text through day(); a
 * null QDate as the expected value means the function gives no date. Amounts are in minor units:
 * hundredths for every currency except VND, whose unit is one đồng.
 */
#include "billing/billing.h"

#include <QTest>

using namespace oskavin;

// Needed so Cycle can be a column type in the QTest data tables.
Q_DECLARE_METATYPE(oskavin::Cycle)

namespace {

// Turns ISO date text into a QDate; Qt gives a null QDate for text it cannot read.
QDate day(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

class BillingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cycle_dates_data();
    void cycle_dates();
    void next_renewals_data();
    void next_renewals();
    void one_more_cycle_data();
    void one_more_cycle();
    void prices_as_typed_data();
    void prices_as_typed();
    void prices_with_currency_data();
    void prices_with_currency();
    void money_shown_and_written_data();
    void money_shown_and_written();
    void record_members_data();
    void record_members();
    void remind_days_data();
    void remind_days();
    void due_dates_data();
    void due_dates();
    void totals_data();
    void totals();
};

// cycle_date moves k cycles forward from the start date. With billing_day 0 it keeps the start's
// day of month, clamped to each month's length. Each result is computed from the start, not
// chained step by step. For example, 31 January plus two months gives 31 March, not the 28 March
// that repeating the 28 February step would give.
void BillingTest::cycle_dates_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<Cycle>("cycle");
    QTest::addColumn<qint64>("k");
    QTest::addColumn<int>("billing_day");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("monthly keeps the 10th") << day("2026-01-10") << Cycle::Monthly << qint64(5) << 0 << day("2026-06-10");
    QTest::newRow("31 Jan + 1 month") << day("2026-01-31") << Cycle::Monthly << qint64(1) << 0 << day("2026-02-28");
    QTest::newRow("31 Jan + 2 months is 31 Mar") << day("2026-01-31") << Cycle::Monthly << qint64(2) << 0 << day("2026-03-31");
    QTest::newRow("31 Jan + 1 month, leap year") << day("2028-01-31") << Cycle::Monthly << qint64(1) << 0 << day("2028-02-29");
    // A billing day overrides the start's day: from 28 February with day 31, one month lands on 31
    // March. With day 30, two months land on 30 April.
    QTest::newRow("billing day 31 from 28 Feb") << day("2026-02-28") << Cycle::Monthly << qint64(1) << 31 << day("2026-03-31");
    QTest::newRow("billing day 30 from 28 Feb") << day("2026-02-28") << Cycle::Monthly << qint64(2) << 30 << day("2026-04-30");
    // A yearly cycle from 29 February clamps to 28 February the next year. Four years on, it lands
    // on 29 February again, since each step counts from the start.
    QTest::newRow("29 Feb yearly") << day("2024-02-29") << Cycle::Yearly << qint64(1) << 0 << day("2025-02-28");
    QTest::newRow("29 Feb yearly, four years") << day("2024-02-29") << Cycle::Yearly << qint64(4) << 0 << day("2028-02-29");
    QTest::newRow("quarterly over the year") << day("2026-11-30") << Cycle::Quarterly << qint64(1) << 0 << day("2027-02-28");
    QTest::newRow("half-yearly") << day("2026-08-31") << Cycle::HalfYearly << qint64(1) << 0 << day("2027-02-28");
    // The weekly rows add seven days per step across a year end and across a 29 February.
    QTest::newRow("weekly over the year") << day("2026-12-29") << Cycle::Weekly << qint64(1) << 0 << day("2027-01-05");
    QTest::newRow("weekly over 29 Feb") << day("2028-02-26") << Cycle::Weekly << qint64(1) << 0 << day("2028-03-04");
    // With k equal to 0, the start date comes back unchanged, even when a billing day of 31 would
    // otherwise move it.
    QTest::newRow("k 0 is the expiry") << day("2026-02-28") << Cycle::Monthly << qint64(0) << 31 << day("2026-02-28");
    // A result within year 9999 is valid; one that would fall past its end is a null date.
    QTest::newRow("last month of 9999") << day("9999-11-30") << Cycle::Monthly << qint64(1) << 0 << day("9999-12-30");
    QTest::newRow("past 9999, monthly") << day("9999-12-01") << Cycle::Monthly << qint64(1) << 0 << QDate();
    QTest::newRow("past 9999, weekly") << day("9999-12-28") << Cycle::Weekly << qint64(1) << 0 << QDate();
    // A cycle of None gives no date for any step.
    QTest::newRow("a cycle of none") << day("2026-01-10") << Cycle::None << qint64(1) << 0 << QDate();
}

void BillingTest::cycle_dates()
{
    QFETCH(QDate, from);
    QFETCH(Cycle, cycle);
    QFETCH(qint64, k);
    QFETCH(int, billing_day);
    QFETCH(QDate, expected);
    QCOMPARE(cycle_date(from, cycle, k, billing_day), expected);
}

// next_renewal gives the first renewal date on or after today. Before or on the expiry, that is
// the expiry itself. For example, with a monthly expiry on 10 March and today 12 May, the dates 10
// March, 10 April and 10 May have passed, so the answer is 10 June.
void BillingTest::next_renewals_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("expiry");
    QTest::addColumn<Cycle>("cycle");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("not passed yet") << day("2026-03-01") << day("2026-03-10") << Cycle::Monthly << day("2026-03-10");
    QTest::newRow("due today") << day("2026-03-10") << day("2026-03-10") << Cycle::Monthly << day("2026-03-10");
    QTest::newRow("a day after") << day("2026-03-11") << day("2026-03-10") << Cycle::Monthly << day("2026-04-10");
    QTest::newRow("two billing days passed") << day("2026-05-12") << day("2026-03-10") << Cycle::Monthly << day("2026-06-10");
    QTest::newRow("on the billing day") << day("2026-05-10") << day("2026-03-10") << Cycle::Monthly << day("2026-05-10");
    // A 31st expiry keeps aiming at the 31st. It lands on 31 March when March is reached, and on
    // 30 April when April is reached.
    QTest::newRow("31st into March") << day("2026-03-01") << day("2026-01-31") << Cycle::Monthly << day("2026-03-31");
    QTest::newRow("31st into April") << day("2026-04-01") << day("2026-01-31") << Cycle::Monthly << day("2026-04-30");
    QTest::newRow("29 Feb yearly, next year") << day("2024-03-01") << day("2024-02-29") << Cycle::Yearly << day("2025-02-28");
    QTest::newRow("29 Feb yearly, leap again") << day("2027-03-01") << day("2024-02-29") << Cycle::Yearly << day("2028-02-29");
    QTest::newRow("weekly, a day after") << day("2026-03-11") << day("2026-03-10") << Cycle::Weekly << day("2026-03-17");
    QTest::newRow("weekly, on the day") << day("2026-03-24") << day("2026-03-10") << Cycle::Weekly << day("2026-03-24");
    // The dates are 3653 days apart. 521 weeks reach six days short of today, so 522 weeks land
    // one day after today.
    QTest::newRow("weekly, ten years") << day("2036-03-10") << day("2026-03-10") << Cycle::Weekly << day("2036-03-11");
    QTest::newRow("monthly, ten years") << day("2036-03-11") << day("2026-01-31") << Cycle::Monthly << day("2036-03-31");
    QTest::newRow("quarterly, ten years") << day("2036-01-01") << day("2026-02-15") << Cycle::Quarterly << day("2036-02-15");
    QTest::newRow("yearly, ten years") << day("2036-02-16") << day("2026-02-15") << Cycle::Yearly << day("2037-02-15");
    // Even an expiry in year 1 lands on the 10th of the first month reached on or after today.
    QTest::newRow("from year 1") << day("2026-03-11") << day("0001-03-10") << Cycle::Monthly << day("2026-04-10");
    // From 2 December in year 9999, the next monthly date would fall in year 10000, so no date is
    // given. From 2 November, 1 December is still available.
    QTest::newRow("inside 9999") << day("9999-12-02") << day("9999-10-01") << Cycle::Monthly << QDate();
    QTest::newRow("last renewal of 9999") << day("9999-11-02") << day("9999-10-01") << Cycle::Monthly << day("9999-12-01");
    // With no cycle, a passed expiry has no next renewal.
    QTest::newRow("none, passed") << day("2026-03-11") << day("2026-03-10") << Cycle::None << QDate();
}

void BillingTest::next_renewals()
{
    QFETCH(QDate, today);
    QFETCH(QDate, expiry);
    QFETCH(Cycle, cycle);
    QFETCH(QDate, expected);
    QCOMPARE(next_renewal(today, expiry, cycle), expected);
}

// When today is on or before the expiry, renewed_by_cycle adds one cycle to the expiry. Once the
// expiry has passed, it gives the next billing date on or after today; a weekly renewal one week
// late lands on today itself.
void BillingTest::one_more_cycle_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("expiry");
    QTest::addColumn<Cycle>("cycle");
    QTest::addColumn<int>("billing_day");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("ahead of time") << day("2026-03-01") << day("2026-03-10") << Cycle::Monthly << 0 << day("2026-04-10");
    QTest::newRow("on the day") << day("2026-03-10") << day("2026-03-10") << Cycle::Monthly << 0 << day("2026-04-10");
    QTest::newRow("passed: the billing day stays") << day("2026-05-12") << day("2026-03-10") << Cycle::Monthly << 0 << day("2026-06-10");
    QTest::newRow("a week late, weekly") << day("2026-03-17") << day("2026-03-10") << Cycle::Weekly << 0 << day("2026-03-17");
    // Today is after a 31 January expiry, so the next monthly date, clamped to 28 February, is the
    // answer.
    QTest::newRow("31 Jan to 28 Feb") << day("2026-02-01") << day("2026-01-31") << Cycle::Monthly << 0 << day("2026-02-28");
    // With billing day 31, one month after 28 February is 31 March.
    QTest::newRow("28 Feb billed on the 31st") << day("2026-02-01") << day("2026-02-28") << Cycle::Monthly << 31 << day("2026-03-31");
    QTest::newRow("yearly") << day("2026-01-01") << day("2026-06-30") << Cycle::Yearly << 0 << day("2027-06-30");
    // A renewal that would fall past year 9999 gives no date, as does a record with no cycle.
    QTest::newRow("past 9999") << day("9999-01-01") << day("9999-06-30") << Cycle::Yearly << 0 << QDate();
    QTest::newRow("no cycle") << day("2026-01-01") << day("2026-06-30") << Cycle::None << 0 << QDate();
}

void BillingTest::one_more_cycle()
{
    QFETCH(QDate, today);
    QFETCH(QDate, expiry);
    QFETCH(Cycle, cycle);
    QFETCH(int, billing_day);
    QFETCH(QDate, expected);
    QCOMPARE(renewed_by_cycle(today, expiry, cycle, billing_day), expected);
}

// parse_amount reads typed text into minor units; a value of -1 in the minor column means the text
// must be refused. Without cents, '.' and ',' are both thousands separators: the first group has
// one to three digits and each later group exactly three. At most twelve digits are allowed.
void BillingTest::prices_as_typed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cents");
    QTest::addColumn<qint64>("minor"); // -1: refused
    QTest::newRow("digits") << "79000" << false << qint64(79000);
    QTest::newRow("dots") << "79.000" << false << qint64(79000);
    QTest::newRow("commas") << "79,000" << false << qint64(79000);
    QTest::newRow("millions") << "1.260.000" << false << qint64(1260000);
    QTest::newRow("blanks around") << "  79.000 " << false << qint64(79000);
    QTest::newRow("zero") << "0" << false << qint64(0);
    // Twelve digits are accepted; thirteen digits are refused.
    QTest::newRow("twelve digits") << "999.999.999.999" << false << qint64(999999999999);
    QTest::newRow("thirteen digits") << "1.000.000.000.000" << false << qint64(-1);
    QTest::newRow("decimals in VND") << "79000,5" << false << qint64(-1);
    QTest::newRow("a group of two") << "79.00" << false << qint64(-1);
    QTest::newRow("a group of four") << "7.9000" << false << qint64(-1);
    QTest::newRow("a first group of four") << "7900.000" << false << qint64(-1);
    QTest::newRow("mixed separators") << "1.000,000" << false << qint64(-1);
    QTest::newRow("empty") << "" << false << qint64(-1);
    QTest::newRow("negative") << "-5" << false << qint64(-1);
    QTest::newRow("words") << "260.000đ/tháng" << false << qint64(-1);
    QTest::newRow("trailing separator") << "79." << false << qint64(-1);
    // With cents, one separator followed by one or two digits is a decimal mark. When both marks
    // appear, the last one is the decimal mark. For example, 9,5 gives 950 and 1,234.56 gives
    // 123456.
    QTest::newRow("leading separator") << ".5" << true << qint64(-1);
    QTest::newRow("inner blank") << "79 000" << false << qint64(-1);
    QTest::newRow("cents, comma") << "9,99" << true << qint64(999);
    QTest::newRow("cents, dot") << "9.99" << true << qint64(999);
    QTest::newRow("one decimal") << "9,5" << true << qint64(950);
    QTest::newRow("whole, with cents") << "10" << true << qint64(1000);
    QTest::newRow("thousands, with cents") << "1.000" << true << qint64(100000);
    QTest::newRow("both, Vietnamese") << "1.234,56" << true << qint64(123456);
    QTest::newRow("both, English") << "1,234.56" << true << qint64(123456);
    // The same mark used twice before a two-digit tail is refused, as is a decimal mark followed
    // by a thousands group.
    QTest::newRow("same separator twice") << "1.234.56" << true << qint64(-1);
    // A lone separator before exactly three digits is read as thousands even when cents are
    // allowed. So 9,999 is 9999 units, which is 999900 minor.
    QTest::newRow("three decimals") << "9,999" << true << qint64(999900);
    QTest::newRow("decimal then thousands") << "1,23.456" << true << qint64(-1);
}

void BillingTest::prices_as_typed()
{
    QFETCH(QString, typed);
    QFETCH(bool, cents);
    QFETCH(qint64, minor);
    const std::optional<qint64> read = parse_amount(typed, cents);
    // On a wrong acceptance, the message prints what was read; value_or(0) only supplies the
    // printed number.
    if (minor < 0)
        QVERIFY2(!read, qPrintable(QString::number(read.value_or(0))));
    else
        QCOMPARE(read, std::optional<qint64>(minor));
}

// parse_price reads an amount with an optional currency after it, using the currency passed in
// when none is typed. An empty currency column means the text must be refused.
void BillingTest::prices_with_currency_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("currency"); // empty: refused
    QTest::addColumn<qint64>("minor");
    QTest::newRow("as shown, VND") << QString::fromUtf8("79.000 ₫") << "VND" << qint64(79000);
    // ₫ and đ, spaced or glued to the number, both mean VND, and VND amounts may not have
    // decimals.
    QTest::newRow("đ glued") << QString::fromUtf8("79.000đ") << "VND" << qint64(79000);
    QTest::newRow("as shown, USD") << "10 USD" << "USD" << qint64(1000);
    QTest::newRow("a code in small letters") << "9,99 eur" << "EUR" << qint64(999);
    // A three-letter code in either case is taken as given. Non-VND amounts are read with
    // hundredths, so 1.500 JPY is 1500 units, which is 150000 minor.
    QTest::newRow("any code") << "1.500 JPY" << "JPY" << qint64(150000);
    QTest::newRow("no code: the record's") << "12,5" << "GBP" << qint64(1250);
    QTest::newRow("decimals in VND") << QString::fromUtf8("9,99 ₫") << "" << qint64(0);
    // A four-letter code, a code with no number, and a trailing per-month suffix are all refused.
    QTest::newRow("a code of four") << "10 USDT" << "" << qint64(0);
    QTest::newRow("a code alone") << "USD" << "" << qint64(0);
    QTest::newRow("a per-month") << QString::fromUtf8("79.000 ₫/tháng") << "" << qint64(0);
}

void BillingTest::prices_with_currency()
{
    QFETCH(QString, typed);
    QFETCH(QString, currency);
    QFETCH(qint64, minor);
    const std::optional<Money> read = parse_price(typed, QStringLiteral("GBP"));
    QCOMPARE(bool(read), !currency.isEmpty());
    if (read) {
        QCOMPARE(read->currency, currency);
        QCOMPARE(read->minor, minor);
    }
}

// Display text groups thousands with '.', puts ',' before the hundredths, and adds ₫ for VND or
// the code otherwise. A whole amount in another currency drops ",00". The written form has no
// grouping and uses '.' for decimals.
void BillingTest::money_shown_and_written_data()
{
    QTest::addColumn<qint64>("minor");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("written");
    QTest::newRow("VND") << qint64(79000) << "VND" << QString::fromUtf8("79.000 ₫") << "79000";
    QTest::newRow("VND, small") << qint64(500) << "VND" << QString::fromUtf8("500 ₫") << "500";
    QTest::newRow("VND, millions") << qint64(1260000) << "VND" << QString::fromUtf8("1.260.000 ₫") << "1260000";
    QTest::newRow("whole dollars") << qint64(1000) << "USD" << "10 USD" << "10";
    QTest::newRow("cents") << qint64(999) << "EUR" << "9,99 EUR" << "9.99";
    QTest::newRow("ten cents") << qint64(1010) << "EUR" << "10,10 EUR" << "10.10";
    // The value 123456701 minor shows as 1.234.567,01 USD and is written as 1234567.01.
    QTest::newRow("a cent") << qint64(123456701) << "USD" << "1.234.567,01 USD" << "1234567.01";
}

void BillingTest::money_shown_and_written()
{
    QFETCH(qint64, minor);
    QFETCH(QString, currency);
    QFETCH(QString, shown);
    QFETCH(QString, written);
    const Money money{minor, currency};
    QCOMPARE(money_text(money), shown);
    QCOMPARE(QString::fromStdString(price_member_text(money)), written);
    // What is written reads back as the same amount.
    const Document record = {{"price", price_member_text(money)}, {"currency", currency.toStdString()}};
    const std::optional<Money> back = record_price(record).value;
    QVERIFY(back);
    QCOMPARE(back->minor, minor);
}

// Each row gives a record's JSON and the expected price cell, cycle cell and auto-renew flag; "?"
// in a cell marks a member that is present but unreadable.
void BillingTest::record_members_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("price_cell");
    QTest::addColumn<QString>("cycle_cell");
    QTest::addColumn<bool>("auto_renew");
    const auto row = [](const char *name, const char *json, const char *price, const char *cycle, bool renews) {
        QTest::newRow(name) << QString::fromUtf8(json) << QString::fromUtf8(price) << QString::fromUtf8(cycle) << renews;
    };
    row("plain", R"({"service": "a", "expiry": "2026-01-01", "note": ""})", "", "", false);
    // The price cell adds the cycle's period after a slash; a price with no cycle shows the amount
    // alone.
    row("monthly VND", R"({"price": "79000", "cycle": "monthly"})", "79.000 ₫/tháng", "Hằng tháng", false);
    row("yearly, renews", R"({"price": "120000", "cycle": "yearly", "auto_renew": true})", "120.000 ₫/năm",
        "Hằng năm, tự động", true);
    row("USD monthly", R"({"price": "10", "currency": "USD", "cycle": "monthly"})", "10 USD/tháng", "Hằng tháng", false);
    row("no cycle", R"({"price": "79000"})", "79.000 ₫", "", false);
    row("weekly", R"({"price": "9.5", "currency": "EUR", "cycle": "weekly"})", "9,50 EUR/tuần", "Hằng tuần", false);
    row("3 months", R"({"cycle": "quarterly", "auto_renew": false})", "", "3 tháng", false);
    row("6 months", R"({"price": "1", "cycle": "half-yearly"})", "1 ₫/6 tháng", "6 tháng", false);
    // Auto-renew counts only with a readable cycle. Without a cycle it is false and both cells
    // stay empty.
    row("renews without a cycle", R"({"auto_renew": true})", "", "", false);
    // The stored price must be a string in the written form. A JSON number, an empty string, and
    // decimals or grouping under VND all give "?".
    row("a number for a price", R"({"price": 79000})", "?", "", false);
    row("decimals in VND", R"({"price": "9.99"})", "?", "", false);
    row("separators in the file", R"({"price": "79.000"})", "?", "", false);
    row("an empty price", R"({"price": ""})", "?", "", false);
    // A stored currency must be upper-case, though typed input accepts lower case. A currency with
    // no price is not reported at all.
    row("a bad currency", R"({"price": "10", "currency": "usd"})", "?", "", false);
    row("a currency without a price", R"({"currency": 5})", "", "", false);
    // An unknown cycle makes the cycle cell "?", leaves the price without a period, and turns
    // auto-renew off.
    row("an unknown cycle", R"({"price": "10", "cycle": "daily", "auto_renew": true})", "10 ₫", "?", false);
    row("a cycle of another type", R"({"cycle": 1})", "", "?", false);
    // An auto_renew member that is not a boolean also marks the cycle cell "?".
    row("auto_renew of another type", R"({"cycle": "monthly", "auto_renew": "yes"})", "", "?", false);
    // A record that is not an object gives empty cells and no renewal.
    row("not an object", R"(["price", "10"])", "", "", false);
}

void BillingTest::record_members()
{
    QFETCH(QString, json);
    QFETCH(QString, price_cell);
    QFETCH(QString, cycle_cell);
    QFETCH(bool, auto_renew);
    const Document record = Document::parse(json.toStdString());
    QCOMPARE(price_cell_text(record), price_cell);
    QCOMPARE(cycle_cell_text(record), cycle_cell);
    QCOMPARE(record_auto_renew(record), auto_renew);
    // An unreadable price behaves as if there were none.
    QCOMPARE(record_price(record).unreadable, price_cell == u"?");
    if (price_cell == u"?")
        QVERIFY(!record_price(record).value);
}

// record_remind_days accepts whole numbers from 0 to 365. When the member is unset the value is 7
// and the read is not flagged; 366, negatives, fractions and text also give 7 but are flagged
// unreadable.
void BillingTest::remind_days_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("unset") << "{}" << 7 << false;
    QTest::newRow("0") << R"({"remind_days": 0})" << 0 << false;
    QTest::newRow("30") << R"({"remind_days": 30})" << 30 << false;
    QTest::newRow("365") << R"({"remind_days": 365})" << 365 << false;
    QTest::newRow("366") << R"({"remind_days": 366})" << 7 << true;
    QTest::newRow("negative") << R"({"remind_days": -1})" << 7 << true;
    QTest::newRow("a fraction") << R"({"remind_days": 1.5})" << 7 << true;
    QTest::newRow("a text") << R"({"remind_days": "30"})" << 7 << true;
}

void BillingTest::remind_days()
{
    QFETCH(QString, json);
    QFETCH(int, days);
    QFETCH(bool, unreadable);
    const Read<int> read = record_remind_days(Document::parse(json.toStdString()));
    QCOMPARE(read.value, days);
    QCOMPARE(read.unreadable, unreadable);
}

// due_date gives the stored expiry unless the record renews, which needs a known cycle and
// auto_renew true. A renewing record's due date is its next renewal on or after today.
void BillingTest::due_dates_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("due");
    QTest::newRow("no cycle") << R"({"expiry": "2026-03-10"})" << day("2026-05-12") << day("2026-03-10");
    QTest::newRow("a cycle, not renewing") << R"({"expiry": "2026-03-10", "cycle": "monthly"})" << day("2026-05-12")
                                          << day("2026-03-10");
    QTest::newRow("renewing") << R"({"expiry": "2026-03-10", "cycle": "monthly", "auto_renew": true})"
                              << day("2026-05-12") << day("2026-06-10");
    QTest::newRow("renewing, billed on the 31st")
        << R"({"expiry": "2026-02-28", "cycle": "monthly", "auto_renew": true, "billing_day": 31})" << day("2026-03-01")
        << day("2026-03-31");
    // The billing day takes effect only where the expiry sits on its month's last day. An expiry
    // of 28 February billed on the 31st moves to 31 March, while 27 February moves to 27 March.
    QTest::newRow("a billing day the expiry does not need")
        << R"({"expiry": "2026-02-27", "cycle": "monthly", "auto_renew": true, "billing_day": 31})" << day("2026-03-01")
        << day("2026-03-27");
    QTest::newRow("an unknown cycle does not renew")
        << R"({"expiry": "2026-03-10", "cycle": "daily", "auto_renew": true})" << day("2026-05-12") << day("2026-03-10");
    // When the next renewal would fall past year 9999, the stored expiry is given. An expiry that
    // cannot be read gives no value.
    QTest::newRow("past 9999, the stored date")
        << R"({"expiry": "9999-12-25", "cycle": "weekly", "auto_renew": true})" << day("9999-12-30") << day("9999-12-25");
    QTest::newRow("no readable expiry") << R"({"expiry": "soon", "cycle": "weekly", "auto_renew": true})"
                                        << day("2026-01-01") << QDate();
}

void BillingTest::due_dates()
{
    QFETCH(QString, json);
    QFETCH(QDate, today);
    QFETCH(QDate, due);
    const std::optional<QDate> read = due_date(today, Document::parse(json.toStdString()));
    // value_or maps "no value" to a null QDate, so the rows with no readable expiry can compare
    // against QDate().
    QCOMPARE(read.value_or(QDate()), due);
}

// totals_line sums each currency to a yearly amount: monthly prices count 12 times, quarterly 4,
// half-yearly 2, weekly 52 and yearly once. The monthly figure is that sum divided by 12, rounded
// once, with halves going up. Records with no price, no cycle or an unreadable value are left out,
// and an empty string comes back when nothing counts.
void BillingTest::totals_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("line");
    const auto row = [](const char *name, const char *json, const char *line) {
        QTest::newRow(name) << QString::fromUtf8(json) << QString::fromUtf8(line);
    };
    row("nothing priced", R"([{"service": "a"}, {"price": "79000"}, {"cycle": "monthly"}])", "");
    row("one monthly", R"([{"price": "79000", "cycle": "monthly"}])", "Mỗi tháng: 79.000 ₫ · Mỗi năm: 948.000 ₫");
    row("a yearly price counts a twelfth", R"([{"price": "120000", "cycle": "yearly"}])",
        "Mỗi tháng: 10.000 ₫ · Mỗi năm: 120.000 ₫");
    // A weekly price of 10000 counts as 520000 a year, and 520000 divided by 12 is 43333.33, shown
    // as 43.333.
    row("weekly counts 52 a year", R"([{"price": "10000", "cycle": "weekly"}])",
        "Mỗi tháng: 43.333 ₫ · Mỗi năm: 520.000 ₫");
    row("3 and 6 months", R"([{"price": "30000", "cycle": "quarterly"}, {"price": "60000", "cycle": "half-yearly"}])",
        "Mỗi tháng: 20.000 ₫ · Mỗi năm: 240.000 ₫");
    // Each a third of a đồng a month over: rounded once, not one by one.
    row("rounded once", R"([{"price": "4", "cycle": "yearly"}, {"price": "4", "cycle": "yearly"}, {"price": "4", "cycle": "yearly"}])",
        "Mỗi tháng: 1 ₫ · Mỗi năm: 12 ₫");
    // Six divided by twelve is exactly one half, which rounds up to 1.
    row("a half rounds up", R"([{"price": "6", "cycle": "yearly"}])", "Mỗi tháng: 1 ₫ · Mỗi năm: 6 ₫");
    row("several currencies",
        R"([{"price": "10", "currency": "USD", "cycle": "monthly"}, {"price": "60000", "cycle": "monthly"},
            {"price": "9.99", "currency": "EUR", "cycle": "yearly"}])",
        "Mỗi tháng: 60.000 ₫ + 0,83 EUR + 10 USD · Mỗi năm: 720.000 ₫ + 9,99 EUR + 120 USD");
    row("a price with no cycle is left out", R"([{"price": "79000", "cycle": "monthly"}, {"price": "500000"}])",
        "Mỗi tháng: 79.000 ₫ · Mỗi năm: 948.000 ₫");
    row("unreadable values are left out",
        R"([{"price": "79000", "cycle": "monthly"}, {"price": 5, "cycle": "monthly"}, {"price": "5", "cycle": "daily"}, 7])",
        "Mỗi tháng: 79.000 ₫ · Mỗi năm: 948.000 ₫");
    // Four weekly prices of 99999999999999 minor sum to 20799999999999792 a year, which still fits
    // in 64 bits. Dividing by 12 gives exactly 1733333333333316, shown as 17.333.333.333.333,16.
    row("the largest prices",
        R"([{"price": "999999999999.99", "currency": "USD", "cycle": "weekly"}, {"price": "999999999999.99", "currency": "USD", "cycle": "weekly"},
            {"price": "999999999999.99", "currency": "USD", "cycle": "weekly"}, {"price": "999999999999.99", "currency": "USD", "cycle": "weekly"}])",
        "Mỗi tháng: 17.333.333.333.333,16 USD · Mỗi năm: 207.999.999.999.997,92 USD");
}

void BillingTest::totals()
{
    QFETCH(QString, json);
    QFETCH(QString, line);
    const Document records = Document::parse(json.toStdString());
    // totals_line takes a pointer to the parsed list; an element that is not an object, such as
    // the 7 in one row, is skipped.
    QCOMPARE(totals_line(&records), line);
}

QTEST_GUILESS_MAIN(BillingTest)
#include "test_billing.moc"
