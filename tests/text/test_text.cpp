/*
 * Table-driven checks of the text helpers, run without an application object. parse_date takes a
 * four-digit year with a one- or two-digit month and day, and allows one blank before a
 * single-digit day; any other text throws DateError. trim_white_space strips ASCII and Unicode
 * blanks from the two ends only. time_text pads every field with zeros. Each _data slot fills rows
 * that Qt Test feeds, one at a time, to the slot of the same name.
 */
#include "text/text.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTest>

using namespace oskavin;

// The texts' own rules: dates as typed, trimming, and time stamps.
class TextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The valid rows cover the calendar's edges: the leap rules for years divisible by 4, by 100
    // and by 400, and the first and last four-digit years. Each refused row breaks one rule of the
    // format: a digit count, a blank outside its one allowed place, a sign, a non-ASCII digit, or
    // extra text.
    void parse_date_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid: refused
        QTest::newRow("padded") << "2026-08-15" << QDate(2026, 8, 15);
        QTest::newRow("short month and day") << "2026-8-5" << QDate(2026, 8, 5);
        // A single blank may stand in for a day's leading zero. The refused rows below accept it
        // only before one nonzero digit.
        QTest::newRow("blank day") << "2026-08- 5" << QDate(2026, 8, 5);
        QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
        QTest::newRow("leap century") << "2000-2-29" << QDate(2000, 2, 29);
        QTest::newRow("first year") << "0001-01-01" << QDate(1, 1, 1);
        QTest::newRow("last year") << "9999-12-31" << QDate(9999, 12, 31);
        // 2026 is not divisible by 4, and 1900 is divisible by 100 but not by 400, so neither year
        // has a 29 February. 2000, above, is divisible by 400 and has one.
        QTest::newRow("not a leap year") << "2026-02-29" << QDate();
        QTest::newRow("century not leap") << "1900-02-29" << QDate();
        QTest::newRow("30 February") << "2026-02-30" << QDate();
        QTest::newRow("31 April") << "2026-04-31" << QDate();
        QTest::newRow("month 13") << "2026-13-01" << QDate();
        QTest::newRow("month 0") << "2026-00-10" << QDate();
        QTest::newRow("day 0") << "2026-01-00" << QDate();
        QTest::newRow("day 32") << "2026-01-32" << QDate();
        // Year 0 lies below the first valid year, 1.
        QTest::newRow("year 0") << "0000-01-01" << QDate();
        QTest::newRow("other order") << "15/08/2026" << QDate();
        QTest::newRow("trailing text") << "2026-08-15x" << QDate();
        // The parser does not trim, so a blank at either end refuses the whole text.
        QTest::newRow("leading blank") << " 2026-08-15" << QDate();
        QTest::newRow("trailing blank") << "2026-08-15 " << QDate();
        QTest::newRow("three digit day") << "2026-08-015" << QDate();
        QTest::newRow("three digit month") << "2026-008-15" << QDate();
        QTest::newRow("five digit year") << "20260-08-15" << QDate();
        QTest::newRow("short year") << "226-08-15" << QDate();
        QTest::newRow("blank and zero") << "2026-08- 0" << QDate();
        QTest::newRow("blank and two digits") << "2026-08- 15" << QDate();
        QTest::newRow("two blanks") << "2026-08-  5" << QDate();
        QTest::newRow("blank month") << "2026- 8-15" << QDate();
        QTest::newRow("sign") << "+026-08-15" << QDate();
        // Only ASCII digits count; fullwidth and Arabic-Indic digits are refused.
        QTest::newRow("fullwidth digits") << QStringLiteral(u"２０２６-08-15") << QDate();
        QTest::newRow("arabic-indic digit") << QStringLiteral(u"2026-08-1\u0665") << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("time appended") << "2026-08-15 10:00" << QDate();
    }

    void parse_date()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // An invalid expected date marks a refused row, so one slot checks both the parsed result
        // and the throw.
        if (date.isValid())
            QCOMPARE(oskavin::parse_date(text), date);
        else
            QVERIFY_THROWS_EXCEPTION(DateError, oskavin::parse_date(text));
    }

    // Blank here is the set the rows list: the ASCII controls from tab to form feed, the
    // separators 0x1c to 0x1f, and the Unicode spaces and line and paragraph separators. The zero
    // width space, the byte order mark and 0x1b are not blanks and stay as text.
    void trim_white_space_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("ascii blanks") << QStringLiteral(" \t\n\r\v\fNetflix \t") << QStringLiteral("Netflix");
        QTest::newRow("separators 1c-1f") << QStringLiteral(u"\u001c\u001d\u001eA\u001f") << QStringLiteral("A");
        QTest::newRow("unicode spaces")
            << QStringLiteral(u"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000Gói\u3000")
            << QStringLiteral(u"Gói");
        // Only the ends are trimmed; the double blank inside is kept.
        QTest::newRow("inner kept") << QStringLiteral(u"  Gói  Gia đình  ") << QStringLiteral(u"Gói  Gia đình");
        QTest::newRow("zero width space is text") << QStringLiteral(u"\u200bA\u200b") << QStringLiteral(u"\u200bA\u200b");
        QTest::newRow("byte order mark is text") << QStringLiteral(u"\ufeffA") << QStringLiteral(u"\ufeffA");
        QTest::newRow("0x1b is text") << QStringLiteral(u"\u001bA") << QStringLiteral(u"\u001bA");
        // Text made only of blanks trims to an empty string.
        QTest::newRow("only blanks") << QStringLiteral(u" \u3000\t ") << QString();
    }

    void trim_white_space()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(oskavin::trim_white_space(text), trimmed);
    }

    // A one-digit year gets three leading zeros, and each one-digit field gets one, so both cases
    // keep the same fixed width.
    void time_text_is_zero_padded()
    {
        QCOMPARE(oskavin::time_text(QDateTime(QDate(7, 3, 4), QTime(5, 6, 7))), QStringLiteral("0007-03-04 05:06:07"));
        QCOMPARE(oskavin::time_text(QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59))), QStringLiteral("2026-12-15 23:59:59"));
    }
};

// No QApplication is needed, because these helpers touch no widgets.
QTEST_APPLESS_MAIN(TextTest)
#include "test_text.moc"
