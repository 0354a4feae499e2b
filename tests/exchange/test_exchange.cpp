/*
 * Tests the exchange code: escaping cells against spreadsheet formulas, reading CSV text with line
 * numbers, guessing the separator, exporting packages to CSV and to a calendar, and planning
 * imports from CSV or a data file. Exported bytes are also checked from outside: read_back writes
 * them to a temporary file, runs a Python script on it, and compares the JSON that script prints.
 * Most slots are QTest data-driven pairs, where the _data slot adds named rows and the slot of the
 * same name runs once per row using QFETCH. The import tests check both the packages a plan adds
 * and the counts and reasons it gives for the rows it leaves out.
 */
#include "exchange/calendar.h"
#include "exchange/csv.h"
#include "exchange/import_plan.h"
#include "exchange/subscription_columns.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <string>
#include <vector>

using namespace oskavin;

namespace {

// Builds one package as the export and import see it, with three text members; the note defaults
// to empty.
Document record(const char *service, const char *expiry, const char *note = "")
{
    return Document{{"service", service}, {"expiry", expiry}, {"note", note}};
}

// What one of the independent readers makes of `bytes`, as JSON.
QJsonObject read_back(const char *script, const std::string &bytes)
{
    // The temporary directory and its file are removed when read_back returns, which is only after
    // the script has finished with them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    QFile file(path);
    // An open failure or a short write returns an empty object, so the comparisons that follow
    // fail rather than read a partial file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        return {};
    // Closing flushes every byte to disk before the script opens the file.
    file.close();
    QProcess python;
    // OSKAVIN_PYTHON and OSKAVIN_EXCHANGE_SCRIPTS must be string literals, since they sit inside
    // QStringLiteral and are joined to "/" at compile time.
    python.start(QStringLiteral(OSKAVIN_PYTHON),
                 {QStringLiteral(OSKAVIN_EXCHANGE_SCRIPTS "/") + QLatin1String(script), path});
    // The script gets up to 60 s; a timeout or a nonzero exit logs its error output and yields an
    // empty object.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    // Output that is not a JSON object also comes back as an empty object.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Defaulted equality compares the reported line as well as the fields, so a wrong line count fails
// a comparison even when the text is right.
struct Row {
    std::size_t line;
    std::vector<std::string> fields;
    bool operator==(const Row &) const = default;
};

// Collects a copy of each row read_csv hands to the callback. When `open` is given it receives
// read_csv's result, which the "open quote" row shows is the line where an unclosed quotation
// began.
std::vector<Row> rows_of(std::string_view text, char separator = ',', std::optional<std::size_t> *open = nullptr)
{
    std::vector<Row> rows;
    const auto left_open = read_csv(text, separator, [&](std::size_t line, std::vector<std::string> &fields) {
        rows.push_back({line, fields});
    });
    if (open)
        *open = left_open;
    return rows;
}

// Uses an empty string for a record with no service member, so the list stays the same length as
// the records.
std::vector<std::string> services(const std::vector<Document> &records)
{
    std::vector<std::string> names;
    for (const Document &r : records)
        names.push_back(r.value("service", std::string()));
    return names;
}

} // namespace

// Registers the row vector with Qt's meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(std::vector<Row>)

class ExchangeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A text that a spreadsheet would run gets an apostrophe, and the import
    // takes it off again, whatever the text.
    void cells_never_run_as_formulas_data()
    {
        // Each row pairs a text with the cell the export writes: a leading =, +, -, @ or tab gets
        // an apostrophe, and a text starting with an apostrophe gets another only when a formula
        // sign or apostrophe follows it, so reading back strips exactly one.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << QStringLiteral("Netflix") << QStringLiteral("Netflix");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("equals") << QStringLiteral("=HYPERLINK(\"x\")") << QStringLiteral("'=HYPERLINK(\"x\")");
        QTest::newRow("plus") << QStringLiteral("+84 90") << QStringLiteral("'+84 90");
        QTest::newRow("minus") << QStringLiteral("-5%") << QStringLiteral("'-5%");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
        QTest::newRow("inner") << QStringLiteral("a=b") << QStringLiteral("a=b");
        QTest::newRow("apostrophe text") << QStringLiteral("'tis") << QStringLiteral("'tis");
        QTest::newRow("apostrophe formula") << QStringLiteral("'=1") << QStringLiteral("''=1");
        QTest::newRow("two apostrophes") << QStringLiteral("''") << QStringLiteral("'''");
        QTest::newRow("lone apostrophe") << QStringLiteral("'") << QStringLiteral("'");
    }
    void cells_never_run_as_formulas()
    {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        // One row checks both directions, so a cell that escapes correctly but does not unescape
        // back to its text still fails.
        const std::string written = cell_of_text(text.toStdString());
        QCOMPARE(QString::fromStdString(written), cell);
        QCOMPARE(QString::fromStdString(text_of_cell(written)), text);
    }

    void csv_reading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::vector<Row>>("rows");
        QTest::addColumn<int>("open_line");
        QTest::newRow("crlf") << QByteArray("a,b\r\nc,d\r\n") << std::vector<Row>{{1, {"a", "b"}}, {2, {"c", "d"}}} << 0;
        QTest::newRow("lf, no end") << QByteArray("a,b\nc,") << std::vector<Row>{{1, {"a", "b"}}, {2, {"c", ""}}} << 0;
        QTest::newRow("quoted") << QByteArray("\"a,b\",\"say \"\"hi\"\"\"\n")
                                << std::vector<Row>{{1, {"a,b", "say \"hi\""}}} << 0;
        QTest::newRow("line break in a field counts lines")
            << QByteArray("h\n\"x\r\ny\"\nz\n") << std::vector<Row>{{1, {"h"}}, {2, {"x\r\ny"}}, {4, {"z"}}} << 0;
        QTest::newRow("empty lines are no rows") << QByteArray("a\n\n\r\nb\n")
                                                 << std::vector<Row>{{1, {"a"}}, {4, {"b"}}} << 0;
        // Unlike a blank line, a pair of quotes gives a row with one empty field.
        QTest::newRow("empty quoted field is a row") << QByteArray("\"\"\n") << std::vector<Row>{{1, {""}}} << 0;
        // A quote inside an unquoted field is ordinary text rather than the start of a quotation.
        QTest::newRow("stray quote kept") << QByteArray("a\"b,c\n") << std::vector<Row>{{1, {"a\"b", "c"}}} << 0;
        QTest::newRow("open quote") << QByteArray("a\nb,\"c\nd\n") << std::vector<Row>{{1, {"a"}}} << 2;
    }
    void csv_reading()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::vector<Row>, rows);
        QFETCH(int, open_line);
        std::optional<std::size_t> open;
        QCOMPARE(rows_of(text.toStdString(), ',', &open), rows);
        // value_or(0) maps "no open quotation" to 0, so the data uses 0 for rows that close every
        // quote.
        QCOMPARE(open.value_or(0), std::size_t(open_line));
    }

    void separator_guess()
    {
        // The guess reads only the first line: a semicolon in a quoted field does not count, a tie
        // of one comma and one semicolon goes to the comma, and a semicolon on a later line is
        // ignored.
        QCOMPARE(csv_separator("Tên;Ngày hết hạn\nA;2026-01-01"), ';');
        QCOMPARE(csv_separator("\"a;b\",c"), ',');
        QCOMPARE(csv_separator("a,b;c"), ',');
        QCOMPARE(csv_separator("a\nb;c"), ',');
    }

    // The export is read by Python's csv module as the table it is, and read
    // back by the import as the same packages.
    void csv_export_reads_back()
    {
        // The records cover a quoted note with a comma, formula-like texts, a note with a line
        // break, full billing members, a price with no currency, and one record whose date and
        // note are unusable.
        const Document records = Document::array({
            record("Netflix Gia đình", "2026-8-5", "chia 4, mỗi người \"60k\""),
            record("=cmd|' /C calc'!A0", "2027-01-31", "-trả trước"),
            record("Spotify", "2026-12-01", "dòng 1\ndòng 2"),
            Document{{"service", "YouTube"}, {"expiry", "2026-01-31"}, {"note", ""}, {"price", "9.99"},
                     {"currency", "USD"}, {"cycle", "monthly"}, {"auto_renew", true}, {"remind_days", 3}},
            Document{{"service", "VieON"}, {"expiry", "2026-02-01"}, {"note", ""}, {"price", "79000"},
                     {"cycle", "yearly"}},
            Document{{"service", "Thừa"}, {"expiry", "sai"}, {"note", 5}},
        });
        const std::string csv = subscriptions_csv(&records);
        // The export starts with a UTF-8 byte order mark, and the script confirms it sees one.
        QVERIFY(csv.starts_with(UTF8_BOM));
        const QJsonObject read = read_back("read_csv.py", csv);
        QVERIFY(read.value(QStringLiteral("bom")).toBool());
        const QJsonArray rows = read.value(QStringLiteral("rows")).toArray();
        const auto row = [&](int i) {
            QStringList cells;
            for (const QJsonValue &cell : rows.at(i).toArray())
                cells << cell.toString();
            return cells;
        };
        // Seven rows: the heading and all six records, including the unusable one, since the
        // export writes every record as it is.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(row(0), (QStringList{QStringLiteral(u"Gói/Nền tảng"), QStringLiteral(u"Ngày hết hạn"),
                                      QStringLiteral(u"Ghi chú"), QStringLiteral(u"Giá"), QStringLiteral(u"Tiền tệ"),
                                      QStringLiteral(u"Chu kỳ"), QStringLiteral(u"Tự động gia hạn"),
                                      QStringLiteral(u"Nhắc trước")}));
        // Every row has all eight columns; members a record lacks become empty cells.
        QCOMPARE(row(1), (QStringList{QStringLiteral(u"Netflix Gia đình"), QStringLiteral("2026-8-5"),
                                      QStringLiteral(u"chia 4, mỗi người \"60k\""), {}, {}, {}, {}, {}}));
        // Both the service starting with "=" and the note starting with "-" gain an apostrophe,
        // while the date is left as is.
        QCOMPARE(row(2).mid(0, 3), (QStringList{QStringLiteral("'=cmd|' /C calc'!A0"), QStringLiteral("2027-01-31"),
                                                QStringLiteral(u"'-trả trước")}));
        QCOMPARE(row(3).value(2), QStringLiteral(u"dòng 1\ndòng 2"));
        // The cycle is written as its Vietnamese label, true as "Có", and the remind number as
        // text.
        QCOMPARE(row(4).mid(3), (QStringList{QStringLiteral("9.99"), QStringLiteral("USD"), QStringLiteral(u"Hằng tháng"),
                                             QStringLiteral(u"Có"), QStringLiteral("3")}));
        // A price with no currency is written with VND.
        QCOMPARE(row(5).mid(3), (QStringList{QStringLiteral("79000"), QStringLiteral("VND"), QStringLiteral(u"Hằng năm"),
                                             {}, {}}));
        // A note that is a number is written as its digits.
        QCOMPARE(row(6).mid(0, 3), (QStringList{QStringLiteral(u"Thừa"), QStringLiteral("sai"), QStringLiteral("5")}));

        // Reading the export back gives five packages equal to their records member for member:
        // escapes, labels and the written VND all turn back into what the record held, so VieON
        // gets no currency member.
        const ImportPlan plan = plan_import(csv);
        QVERIFY(plan.refusal.isEmpty());
        QCOMPARE(plan.adds.size(), std::size_t(5));
        for (std::size_t i = 0; i < 5; ++i)
            QCOMPARE(plan.adds[i].dump(), records[i].dump());
        QCOMPARE(plan.unusable, std::size_t(1));
        QCOMPARE(plan.reasons, QStringList{QStringLiteral(u"dòng 8: ngày hết hạn không hợp lệ")});
    }

    // The calendar as an independent parser reads it: one all-day event per
    // readable package with its reminder, and UIDs that stay.
    void calendar_reads_back()
    {
        // The second record has 30 February and so no event; two records share the name Netflix;
        // the long name forces a line fold.
        Document records = Document::array({
            record("Netflix", "2026-8-5", "Gói gia đình; trả bằng thẻ, hằng tháng\nmật khẩu ở sổ"),
            record("Hỏng", "2026-02-30"),
            record("Netflix", "2027-01-01"),
            record("Dịch vụ có một cái tên rất dài để dòng phải gập lại ở đúng bảy mươi lăm byte", "2026-12-31"),
        });
        // A fixed time, so the stamp and any dates counted from today do not depend on when the
        // test runs.
        const QDateTime now(QDate(2026, 12, 15), QTime(10, 15, 0), Qt::UTC);
        const CalendarFile file = subscriptions_calendar(&records, now);
        QCOMPARE(file.events, std::size_t(3));
        QCOMPARE(file.left_out, std::size_t(1));
        // Lines end in CR LF and hold at most 75 octets.
        QVERIFY(file.text.ends_with("END:VCALENDAR\r\n"));
        std::size_t longest = 0;
        bool folded = false;
        // Walks the text one CR LF at a time: no bare LF may sit inside a line, none may pass 75
        // octets, and a line starting with a blank is a continuation, which proves a fold
        // happened.
        for (std::size_t at = 0; at < file.text.size();) {
            const std::size_t end = file.text.find("\r\n", at);
            QVERIFY(end != std::string::npos);
            QVERIFY(file.text.substr(at, end - at).find('\n') == std::string::npos);
            longest = std::max(longest, end - at);
            folded = folded || file.text[at] == ' ';
            at = end + 2;
        }
        QVERIFY(longest <= 75);
        QVERIFY(folded);

        const QJsonObject read = read_back("read_calendar.py", file.text);
        QCOMPARE(read.value(QStringLiteral("version")).toString(), QStringLiteral("2.0"));
        QVERIFY(read.value(QStringLiteral("prodid")).toString().contains(QStringLiteral("OSKAVIN")));
        const QJsonArray events = read.value(QStringLiteral("events")).toArray();
        QCOMPARE(events.size(), 3);
        const QJsonObject first = events.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("summary")).toString(), QStringLiteral(u"Netflix hết hạn"));
        QCOMPARE(first.value(QStringLiteral("description")).toString(),
                 QStringLiteral(u"Gói gia đình; trả bằng thẻ, hằng tháng\nmật khẩu ở sổ"));
        QCOMPARE(first.value(QStringLiteral("start")).toString(), QStringLiteral("2026-08-05"));
        // An all-day event ends on the following day, which the end does not include.
        QCOMPARE(first.value(QStringLiteral("end")).toString(), QStringLiteral("2026-08-06"));
        QVERIFY(first.value(QStringLiteral("stamped")).toBool());
        // A package with no cycle gets no repeat rule.
        QVERIFY(first.value(QStringLiteral("rule")).isNull());
        const QJsonArray alarms = first.value(QStringLiteral("alarms")).toArray();
        QCOMPARE(alarms.size(), 1);
        QCOMPARE(alarms.at(0).toObject().value(QStringLiteral("action")).toString(), QStringLiteral("DISPLAY"));
        // The record sets no remind days, and the alarm comes seven ahead; the cycle rows show the
        // same -7 default.
        QCOMPARE(alarms.at(0).toObject().value(QStringLiteral("trigger")).toInt(), -7);
        QCOMPARE(alarms.at(0).toObject().value(QStringLiteral("description")).toString(),
                 QStringLiteral(u"Netflix hết hạn"));
        // The parser joins the folded lines back, so the long summary arrives whole.
        QCOMPARE(events.at(2).toObject().value(QStringLiteral("summary")).toString(),
                 QString::fromUtf8("Dịch vụ có một cái tên rất dài để dòng phải gập lại ở đúng bảy mươi lăm byte hết hạn"));
        const auto uids = [](const QJsonArray &list) {
            QStringList all;
            for (const QJsonValue &event : list)
                all << event.toObject().value(QStringLiteral("uid")).toString();
            return all;
        };
        const QStringList before = uids(events);
        // All three events have distinct UIDs.
        QCOMPARE(QSet<QString>(before.begin(), before.end()).size(), 3);

        // A renewal, an edited note and another package's delete keep every
        // UID; a new export at another time stamps it anew.
        records[0]["expiry"] = "2026-09-05";
        records[2]["note"] = "mới";
        records.erase(records.begin() + 1);
        const CalendarFile again = subscriptions_calendar(&records, now.addDays(3));
        QCOMPARE(uids(read_back("read_calendar.py", again.text).value(QStringLiteral("events")).toArray()), before);
        QVERIFY(again.text != file.text);
        // A package is known by its place among those of its name: with the
        // first Netflix gone, the other is now the first.
        records.erase(records.begin());
        const QStringList after = uids(read_back("read_calendar.py", subscriptions_calendar(&records, now).text)
                                           .value(QStringLiteral("events")).toArray());
        QCOMPARE(after, (QStringList{before[0], before[2]}));
    }

    // A package with a billing cycle repeats with it, on its billing day or
    // the month's last day when the month is shorter; one that renews by
    // itself shows its next renewal; each reminds its own lead time ahead.
    void calendar_repeats_with_the_cycle_data()
    {
        // Each row gives the package's members, the expected summary and rule, the first five
        // dates the script expands, and the alarm's trigger.
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("occurrences");
        QTest::addColumn<int>("trigger");
        // BYSETPOS=-1 picks the last listed day that exists in each month, so the 31st becomes 28
        // February and 30 April.
        QTest::newRow("monthly on the 31st")
            << QByteArray(R"({"expiry": "2027-01-31", "cycle": "monthly"})") << QStringLiteral(u"X hết hạn")
            << QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1")
            << QStringList{QStringLiteral("2027-01-31"), QStringLiteral("2027-02-28"), QStringLiteral("2027-03-31"),
                           QStringLiteral("2027-04-30"), QStringLiteral("2027-05-31")}
            << -7;
        // The expiry lies before "now" (15 December 2026), so the event starts at the next renewal
        // after today, 30 December; the billing day is 30, so 28 to 30 are listed, and remind_days
        // 2 gives -2.
        QTest::newRow("renews by itself, from today")
            << QByteArray(R"({"expiry": "2026-01-30", "cycle": "monthly", "auto_renew": true, "remind_days": 2})")
            << QStringLiteral(u"X gia hạn") << QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1")
            << QStringList{QStringLiteral("2026-12-30"), QStringLiteral("2027-01-30"), QStringLiteral("2027-02-28"),
                           QStringLiteral("2027-03-30"), QStringLiteral("2027-04-30")}
            << -2;
        // billing_day 31 outweighs the 28th in the expiry, so later quarters fall on the 31st or
        // the month's last day, and February 2028, a leap year, gives the 29th.
        QTest::newRow("billing day kept past February")
            << QByteArray(R"({"expiry": "2027-02-28", "cycle": "quarterly", "billing_day": 31, "remind_days": 0})")
            << QStringLiteral(u"X hết hạn") << QStringLiteral("FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=28,29,30,31;BYSETPOS=-1")
            << QStringList{QStringLiteral("2027-02-28"), QStringLiteral("2027-05-31"), QStringLiteral("2027-08-31"),
                           QStringLiteral("2027-11-30"), QStringLiteral("2028-02-29")}
            << 0;
        QTest::newRow("weekly")
            << QByteArray(R"({"expiry": "2026-12-20", "cycle": "weekly"})") << QStringLiteral(u"X hết hạn")
            << QStringLiteral("FREQ=WEEKLY")
            << QStringList{QStringLiteral("2026-12-20"), QStringLiteral("2026-12-27"), QStringLiteral("2027-01-03"),
                           QStringLiteral("2027-01-10"), QStringLiteral("2027-01-17")}
            << -7;
        // Limiting to February's 28th and 29th and taking the last gives the 29th in leap years
        // and the 28th otherwise.
        QTest::newRow("yearly on a leap day")
            << QByteArray(R"({"expiry": "2028-02-29", "cycle": "yearly"})") << QStringLiteral(u"X hết hạn")
            << QStringLiteral("FREQ=YEARLY;BYMONTHDAY=28,29;BYMONTH=2;BYSETPOS=-1")
            << QStringList{QStringLiteral("2028-02-29"), QStringLiteral("2029-02-28"), QStringLiteral("2030-02-28"),
                           QStringLiteral("2031-02-28"), QStringLiteral("2032-02-29")}
            << -7;
        // Every month has a 15th, so the rule needs no list of days.
        QTest::newRow("half-yearly on the 15th")
            << QByteArray(R"({"expiry": "2027-03-15", "cycle": "half-yearly"})") << QStringLiteral(u"X hết hạn")
            << QStringLiteral("FREQ=MONTHLY;INTERVAL=6")
            << QStringList{QStringLiteral("2027-03-15"), QStringLiteral("2027-09-15"), QStringLiteral("2028-03-15"),
                           QStringLiteral("2028-09-15"), QStringLiteral("2029-03-15")}
            << -7;
        // Without a cycle there is no rule and no expansion, and renewing by itself changes
        // nothing: the summary still says expiry.
        QTest::newRow("no cycle: once") << QByteArray(R"({"expiry": "2027-03-15", "auto_renew": true})")
                                        << QStringLiteral(u"X hết hạn") << QString() << QStringList{} << -7;
    }
    void calendar_repeats_with_the_cycle()
    {
        QFETCH(QByteArray, members);
        QFETCH(QString, summary);
        QFETCH(QString, rule);
        QFETCH(QStringList, occurrences);
        QFETCH(int, trigger);
        Document package = Document{{"service", "X"}};
        package.update(Document::parse(members.toStdString()));
        const Document records = Document::array({package});
        const QDateTime now(QDate(2026, 12, 15), QTime(10, 15, 0), Qt::UTC);
        const QJsonObject event = read_back("read_calendar.py", subscriptions_calendar(&records, now).text)
                                      .value(QStringLiteral("events")).toArray().at(0).toObject();
        QCOMPARE(event.value(QStringLiteral("summary")).toString(), summary);
        QCOMPARE(event.value(QStringLiteral("rule")).toString(), rule);
        QStringList dates;
        for (const QJsonValue &date : event.value(QStringLiteral("occurrences")).toArray())
            dates << date.toString();
        QCOMPARE(dates, occurrences);
        // For a repeating package the event starts on its first occurrence, which for the
        // self-renewing row is the moved date, not the stored expiry.
        if (!occurrences.isEmpty())
            QCOMPARE(event.value(QStringLiteral("start")).toString(), occurrences.first());
        QCOMPARE(event.value(QStringLiteral("alarms")).toArray().at(0).toObject().value(QStringLiteral("trigger")).toInt(),
                 trigger);
    }

    void calendar_texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        // Backslash, semicolon and comma are escaped with a backslash.
        QTest::newRow("specials") << QStringLiteral("a\\b;c,d") << QStringLiteral("a\\\\b\\;c\\,d");
        // CR LF, LF and a lone CR each become one escaped n.
        QTest::newRow("line breaks") << QStringLiteral("1\r\n2\n3\r4") << QStringLiteral("1\\n2\\n3\\n4");
        // A tab and other control characters become a single space each.
        QTest::newRow("controls") << QStringLiteral("a\tb\x01") << QStringLiteral("a b ");
        // A colon needs no escape in a value.
        QTest::newRow("colon kept") << QStringLiteral("x: y") << QStringLiteral("x: y");
    }
    void calendar_texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        QCOMPARE(QString::fromStdString(calendar_text_value(text.toStdString())), value);
    }

    // A fold never cuts a character in two, and each piece holds at most 75
    // octets with its leading blank.
    void folding_keeps_characters_whole()
    {
        // The prefix of 0 to 3 bytes shifts where the three-byte characters fall against the
        // 75-octet limit, so a fold is tried at every offset within a character.
        for (int prefix = 0; prefix < 4; ++prefix) {
            std::string out;
            const std::string value = std::string(std::size_t(prefix), 'x') + std::string(40, '\0');
            std::string vietnamese = std::string(std::size_t(prefix), 'x');
            for (int i = 0; i < 60; ++i)
                vietnamese += "ữ";
            append_content_line(out, "SUMMARY", vietnamese);
            std::string joined;
            for (std::size_t at = 0; at < out.size();) {
                const std::size_t end = out.find("\r\n", at);
                const std::string piece = out.substr(at, end - at);
                QVERIFY(piece.size() <= 75);
                // A piece that survives decoding and re-encoding unchanged is valid UTF-8 by
                // itself, so no character was cut at its edges.
                QVERIFY(QString::fromUtf8(piece.data(), qsizetype(piece.size())).toUtf8().toStdString() == piece);
                // Each continuation's leading blank is dropped when joining, as a reader unfolds
                // the line.
                joined += at == 0 ? piece : piece.substr(1);
                at = end + 2;
            }
            // Unfolded, the lines give back exactly the name, a colon and the value.
            QCOMPARE(joined, "SUMMARY:" + vietnamese);
        }
    }

    void import_plans_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<int>("duplicates");
        QTest::addColumn<int>("unusable");
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("export form, bad rows by line")
            << QByteArray("\xEF\xBB\xBFGói/Nền tảng,Ngày hết hạn,Ghi chú\r\n"
                          "A,2026-01-31,x\r\n"
                          ",2026-01-01,\r\n"
                          "B,,\r\n"
                          "C,2026-02-30,\r\n"
                          "  D  , 2026-8- 5 ,  note  \r\n"
                          "E,31/01/2026,\r\n")
            << QStringList{QStringLiteral("A"), QStringLiteral("D")} << 0 << 4
            << QStringList{QStringLiteral(u"dòng 3: thiếu tên gói"), QStringLiteral(u"dòng 4: thiếu ngày hết hạn"),
                           QStringLiteral(u"dòng 5: ngày hết hạn không hợp lệ"),
                           QStringLiteral(u"dòng 7: ngày hết hạn không hợp lệ")};
        // English headings are recognised in any order, with the name in the last column.
        QTest::newRow("another program's headings, any order")
            << QByteArray("Amount,Next Payment,Name\n9.99,2026-03-01,Spotify\n5,2026-04-01,iCloud\n")
            << QStringList{QStringLiteral("Spotify"), QStringLiteral("iCloud")} << 0 << 0 << QStringList{};
        // The semicolon separator is guessed, and a note column is not required.
        QTest::newRow("semicolons, no note column")
            << QByteArray("service;date\nA;2026-01-01\n") << QStringList{QStringLiteral("A")} << 0 << 0 << QStringList{};
        // 2026-1-5 is the same day as 2026-01-05, so the second A is a duplicate; a different day
        // or a different name is kept.
        QTest::newRow("same name and day within the file")
            << QByteArray("Tên,expiry\nA,2026-01-05\nA,2026-1-5\nA,2026-01-06\nB,2026-01-05\n")
            << QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B")} << 1 << 0 << QStringList{};
        // All six bad rows count as unusable, but only the first five reasons are kept.
        QTest::newRow("only the first five reasons")
            << QByteArray("name,date\na,x\nb,x\nc,x\nd,x\ne,x\nf,x\n") << QStringList{} << 0 << 6
            << QStringList{QStringLiteral(u"dòng 2: ngày hết hạn không hợp lệ"), QStringLiteral(u"dòng 3: ngày hết hạn không hợp lệ"),
                           QStringLiteral(u"dòng 4: ngày hết hạn không hợp lệ"), QStringLiteral(u"dòng 5: ngày hết hạn không hợp lệ"),
                           QStringLiteral(u"dòng 6: ngày hết hạn không hợp lệ")};
        // The row whose quotation never closes is left out with the line it began on; the rows
        // before it are still added.
        QTest::newRow("quotation left open")
            << QByteArray("name,date\na,2026-01-01\n\"b,2026-01-02\n") << QStringList{QStringLiteral("a")} << 0 << 1
            << QStringList{QStringLiteral(u"dòng 3: dấu ngoặc kép không được đóng")};
        // A dotted "79.000" and a comma "9,99" are both prices, and lower-case usd is a currency;
        // each later row has one bad billing cell and is refused for that cell.
        QTest::newRow("billing cells")
            << QByteArray("Tên,Ngày hết hạn,Giá,Tiền tệ,Chu kỳ,Tự động gia hạn,Nhắc trước\n"
                          "A,2026-01-01,\"79.000\",,Hằng tháng,có,3\n"
                          "B,2026-01-01,\"9,99\",usd,monthly,,\n"
                          "C,2026-01-01,abc,,,,\n"
                          "D,2026-01-01,1,XYZW,,,\n"
                          "E,2026-01-01,,,mỗi ngày,,\n"
                          "F,2026-01-01,,,,maybe,\n"
                          "G,2026-01-01,,,,,400\n")
            << QStringList{QStringLiteral("A"), QStringLiteral("B")} << 0 << 5
            << QStringList{QStringLiteral(u"dòng 4: giá không hợp lệ"), QStringLiteral(u"dòng 5: tiền tệ không hợp lệ"),
                           QStringLiteral(u"dòng 6: chu kỳ không hợp lệ"), QStringLiteral(u"dòng 7: ô tự động gia hạn không hợp lệ"),
                           QStringLiteral(u"dòng 8: số ngày nhắc trước không hợp lệ")};
        // Packages in a data file are counted from 1: a plain string is not a package, a number as
        // the name is not text, and a bad date is refused.
        QTest::newRow("data file")
            << QByteArray(R"({"eula_accepted": true, "subscriptions": [
                 {"service": " A ", "expiry": "2026-01-01", "note": "n", "price": "9.99", "x": [1]},
                 {"service": "B", "expiry": "2026-01-02"},
                 "text", {"service": 5, "expiry": "2026-01-01"}, {"service": "C", "expiry": "no"}], "logs": []})")
            << QStringList{QStringLiteral("A"), QStringLiteral("B")} << 0 << 3
            << QStringList{QStringLiteral(u"gói thứ 3: không phải một gói"),
                           QStringLiteral(u"gói thứ 4: tên, ngày hết hạn hoặc ghi chú không phải văn bản"),
                           QStringLiteral(u"gói thứ 5: ngày hết hạn không hợp lệ")};
    }
    void import_plans()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, added);
        QFETCH(int, duplicates);
        QFETCH(int, unusable);
        QFETCH(QStringList, reasons);
        const ImportPlan plan = plan_import(bytes.toStdString());
        QCOMPARE(plan.refusal, QString());
        QStringList names;
        for (const std::string &name : services(plan.adds))
            names << QString::fromStdString(name);
        QCOMPARE(names, added);
        QCOMPARE(plan.duplicates, std::size_t(duplicates));
        QCOMPARE(plan.unusable, std::size_t(unusable));
        QCOMPARE(plan.reasons, reasons);
    }

    // Texts are trimmed, dates kept as written, and a data file's package
    // keeps every member it holds, in its order.
    void imported_records_are_whole()
    {
        // Name and note are trimmed, and the date is kept with its inner blank; the apostrophe
        // stays because the padded cell did not begin with it, as read.
        const ImportPlan csv = plan_import("name,date,note\n  D  , 2026-8- 5 ,  '=1  \n");
        QCOMPARE(csv.adds.size(), std::size_t(1));
        QCOMPARE(csv.adds[0].dump(), (Document{{"service", "D"}, {"expiry", "2026-8- 5"}, {"note", "'=1"}}).dump());
        const ImportPlan billing = plan_import("Tên,Ngày hết hạn,Giá,Tiền tệ,Chu kỳ,Tự động gia hạn,Nhắc trước\n"
                                               "A,2026-01-01,\"79.000 \",VND,3 tháng,Có,7\n"
                                               "B,2026-01-01,\"9,99\",usd,,có,0\n");
        QCOMPARE(billing.adds.size(), std::size_t(2));
        // A's VND and its seven remind days leave no members, "3 tháng" becomes quarterly and the
        // price loses its dot and blank; B, with no cycle, keeps no auto_renew member despite its
        // cell, while its zero remind days are kept.
        QCOMPARE(billing.adds[0].dump(), std::string(R"({"service":"A","expiry":"2026-01-01","note":"","price":"79000","cycle":"quarterly","auto_renew":true})"));
        QCOMPARE(billing.adds[1].dump(), std::string(R"({"service":"B","expiry":"2026-01-01","note":"","price":"9.99","currency":"USD","remind_days":0})"));
        const ImportPlan json = plan_import(R"({"subscriptions": [
            {"x": 1, "service": " A ", "expiry": "2026-01-01", "price": "9.99"}]})");
        QCOMPARE(json.adds.size(), std::size_t(1));
        // The data file's package keeps its own member order with x first, has its name trimmed,
        // and gains an empty note at the end.
        QCOMPARE(json.adds[0].dump(), std::string(R"({"x":1,"service":"A","expiry":"2026-01-01","price":"9.99","note":""})"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        const QString no_name = QStringLiteral(u"Tệp CSV không có cột tên gói (Gói/Nền tảng, Tên, name hoặc service).");
        const QString not_data = QStringLiteral(u"Tệp JSON này không phải tệp dữ liệu của phần mềm.");
        // A lone Latin-1 byte, a sequence cut off at the end, an encoded surrogate and an overlong
        // form are each refused as not UTF-8.
        QTest::newRow("latin-1") << QByteArray("name,date\nCaf\xe9,2026-01-01\n") << QStringLiteral(u"Tệp không ở bảng mã UTF-8.");
        QTest::newRow("cut sequence") << QByteArray("name,date\nx\xe1\xbb") << QStringLiteral(u"Tệp không ở bảng mã UTF-8.");
        QTest::newRow("surrogate") << QByteArray("name,date\n\xed\xa0\x80,2026-01-01\n") << QStringLiteral(u"Tệp không ở bảng mã UTF-8.");
        QTest::newRow("overlong") << QByteArray("name,date\n\xc0\xaf,2026-01-01\n") << QStringLiteral(u"Tệp không ở bảng mã UTF-8.");
        QTest::newRow("no name column") << QByteArray("title,date\nA,2026-01-01\n") << no_name;
        QTest::newRow("no expiry column")
            << QByteArray("name,when\nA,2026-01-01\n")
            << QStringLiteral(u"Tệp CSV không có cột ngày hết hạn (Ngày hết hạn, expiry, date hoặc next payment).");
        // Empty input is taken as a CSV file and refused for having no name column.
        QTest::newRow("empty") << QByteArray() << no_name;
        // A top-level array, a missing or non-list subscriptions member, and broken JSON all get
        // the same refusal; broken JSON is not tried again as CSV.
        QTest::newRow("json list") << QByteArray("[1, 2]") << not_data;
        QTest::newRow("json without packages") << QByteArray(R"({"eula_accepted": true})") << not_data;
        QTest::newRow("json packages not a list") << QByteArray(R"({"subscriptions": {}})") << not_data;
        QTest::newRow("broken json") << QByteArray(R"({"subscriptions": [)") << not_data;
    }
    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        const ImportPlan plan = plan_import(bytes.toStdString());
        QCOMPARE(plan.refusal, refusal);
        // A refused file adds nothing.
        QVERIFY(plan.adds.empty());
    }

    // The list's own packages count as duplicates by name and day.
    void known_packages_are_left_out()
    {
        // The plan adds A on two days and C, and has one unusable row, B.
        ImportPlan plan = plan_import("name,date\nA,2026-01-05\nA,2026-02-05\nB,bad\nC,2026-01-05\n");
        const Document list = Document::array({record("A", "2026-1-5"), record("C", "sai"), "not a record"});
        // The listed A on 2026-1-5 matches the first added A; C's listed date "sai" matches no
        // day, so C stays; the plain string in the list is skipped.
        leave_out_known(plan, &list);
        QCOMPARE(services(plan.adds), (std::vector<std::string>{"A", "C"}));
        QCOMPARE(plan.adds[0]["expiry"].get<std::string>(), std::string("2026-02-05"));
        QCOMPARE(plan.duplicates, std::size_t(1));
        // Leaving out known packages adds to duplicates but leaves the unusable count as it was.
        QCOMPARE(plan.unusable, std::size_t(1));
    }
};

// The test needs no GUI application; including the moc output builds the meta-object for the class
// declared in this file.
QTEST_GUILESS_MAIN(ExchangeTest)
#include "test_exchange.moc"
