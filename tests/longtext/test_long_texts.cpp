/*
 * Tests how texts too long for the interface are shown and kept. shown_text cuts a string to a
 * limit of UTF-16 units, ellipsis included, without splitting a surrogate pair or parting a letter
 * from a combining mark after it, and must agree for UTF-16 and UTF-8 input. The other cases run a
 * full client on a scratch data file. They check that the table and log show cut texts while a
 * save writes the stored strings back whole, and that fields take text past QLineEdit's 32767
 * units up to FIELD_TAKES.
 */
#include "ui/long_text_field.h"
#include "app/main_window.h"
#include "app/oskavin_client.h"
#include "support/client_options.h"
#include "support/test_main.h"
#include "ui/shown_text.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

using namespace oskavin;
using oskavin::test::expiry_entry;
using oskavin::test::minutes_entry;
using oskavin::test::note_entry;
using oskavin::test::service_entry;
using oskavin::test::subs_tree;
using oskavin::test::tab_page;
using oskavin::test::tabs;

namespace {

// A character outside the Basic Multilingual Plane, so it takes two UTF-16 units; the cases place
// it across cuts.
const QString EMOJI = QStringLiteral(u"\U0001F600");
// One UTF-16 unit that counts toward the limit: "abcde" at limit 4 shows as "abc" plus it.
const QString ELLIPSIS = QStringLiteral(u"\u2026");
// UTF-16 units a field takes, as the design fixes it.
constexpr qsizetype FIELD_TAKES = 100'000;

Document read_document(const test::Scratch &scratch)
{
    return Document::parse(scratch.data_bytes().toStdString());
}

} // namespace

class LongTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Traced at limit 4, at most three units stay before the ellipsis. For "ab", pair, "cd" the
    // third would be the pair's first half, so only "ab" stays. With "a" first, the three units
    // are "a" and the whole pair. In "xye" plus U+0301 the third unit is "e", whose mark follows,
    // so the cut falls before it.
    void shown_text_cuts_between_characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << QStringLiteral("abc") << 4 << QStringLiteral("abc");
        QTest::newRow("exactly the limit") << QStringLiteral("abcd") << 4 << QStringLiteral("abcd");
        QTest::newRow("one past") << QStringLiteral("abcde") << 4 << QStringLiteral("abc") + ELLIPSIS;
        QTest::newRow("pair across the cut") << QStringLiteral("ab") + EMOJI + QStringLiteral("cd") << 4
                                             << QStringLiteral("ab") + ELLIPSIS;
        QTest::newRow("pair before the cut") << QStringLiteral("a") + EMOJI + QStringLiteral("cd") << 4
                                             << QStringLiteral("a") + EMOJI + ELLIPSIS;
        QTest::newRow("combining mark after the cut")
            << QStringLiteral(u"xye\u0301zz") << 4 << QStringLiteral("xy") + ELLIPSIS;
        QTest::newRow("Vietnamese, long") << QString(3000, QChar(u'\u1EBF')) << 2000
                                          << QString(1999, QChar(u'\u1EBF')) + ELLIPSIS;
    }

    // The UTF-8 form converts only the head; both must agree.
    void shown_text_cuts_between_characters()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        QCOMPARE(shown_text(QStringView(text), limit), shown);
        const std::string utf8 = text.toStdString();
        // The limit still counts UTF-16 units here: each U+1EBF is three UTF-8 bytes but one unit,
        // so 2000 units still give 1999 characters and the ellipsis.
        QCOMPARE(shown_text(std::string_view(utf8), limit), shown);
    }

    // A long hand-edited name and log entry: the table and the log show a cut
    // text, and the next save keeps both whole.
    void table_and_log_show_a_cut_text_the_file_keeps_it_whole()
    {
        test::Scratch scratch;
        QVERIFY(scratch.dir.isValid());
        // The emoji straddles the cut of the table cell.
        const std::string service = std::string(SHOWN_TEXT_MAX - 2, 's') + EMOJI.toStdString() + std::string(500'000, 't');
        const std::string action = std::string(1'000'000, 'l');
        Document extra = Document::object();
        extra["subscriptions"] = Document::array({{{"service", service}, {"expiry", "2027-01-01"}, {"note", "n"}}});
        extra["logs"] = Document::array({{{"time", "2026-01-01 08:00:00"}, {"action", action}}});
        const std::string members = extra.dump();
        // dump() gives a whole JSON object; dropping its first and last characters, the braces,
        // leaves only the members for write_accepted.
        scratch.write_accepted(members.substr(1, members.size() - 2));

        MainWindow root;
        OskavinClient client(&root, client_options(scratch));
        QTableView *table = subs_tree(client.root);
        QVERIFY(table);
        const QModelIndex cell = table->model()->index(0, 0);
        // The head kept before the ellipsis is SHOWN_TEXT_MAX - 1 units, whose last would be the
        // emoji's first half, so the cut falls before the pair.
        const QString expected = QString(SHOWN_TEXT_MAX - 2, QLatin1Char('s')) + ELLIPSIS;
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), expected);
        QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), expected);

        auto *log = tab_page(client.root, 2)->findChild<QPlainTextEdit *>();
        QVERIFY(log);
        const QString line = log->toPlainText().section(QLatin1Char('\n'), 0, 0);
        // The time prefix is not counted against the limit: SHOWN_TEXT_MAX - 1 'l' characters stay
        // before the ellipsis.
        QCOMPARE(line, QStringLiteral("[2026-01-01 08:00:00] ") + QString(SHOWN_TEXT_MAX - 1, QLatin1Char('l')) + ELLIPSIS);

        // Adding a second subscription makes the client save; the long service and action, shown
        // cut, must reach the file whole.
        service_entry(client.root)->setText(QStringLiteral("B"));
        expiry_entry(client.root)->setText(QStringLiteral("2027-02-02"));
        test::find_button(&root, QStringLiteral(u"Thêm gói"))->click();
        const Document saved = read_document(scratch);
        QCOMPARE(saved["subscriptions"][0]["service"].get<std::string>(), service);
        QCOMPARE(saved["logs"][0]["action"].get<std::string>(), action);
    }

    void fields_take_long_texts_whole_data()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("service") << 0;
        QTest::newRow("expiry") << 1;
        QTest::newRow("note") << 2;
        QTest::newRow("minutes") << 3;
    }

    // Past QLineEdit's own 32767, pasted and typed, with a character whose
    // halves straddle that cut; a paste past the field's limit is refused whole.
    void fields_take_long_texts_whole()
    {
        QFETCH(int, field);
        test::Scratch scratch;
        QVERIFY(scratch.dir.isValid());
        scratch.write_accepted();
        MainWindow root;
        OskavinClient client(&root, client_options(scratch));
        root.show();
        QLineEdit *const fields[] = {service_entry(client.root), expiry_entry(client.root), note_entry(client.root),
                                     minutes_entry(client.root)};
        QLineEdit *entry = fields[field];
        // The minutes field sits on tab 1, the others on tab 0.
        tabs(client.root)->setCurrentIndex(field == 3 ? 1 : 0);
        entry->clear();
        entry->setFocus();

        // 32766 'x' units put the emoji's halves at units 32766 and 32767, across QLineEdit's
        // default cap; the whole paste is 33768 units.
        const QString pasted = QString(32766, QLatin1Char('x')) + EMOJI + QString(1000, QLatin1Char('y'));
        QApplication::clipboard()->setText(pasted);
        entry->paste();
        QCOMPARE(entry->text(), pasted);
        // One key that types both halves, as an input method sends it.
        QTest::sendKeyEvent(QTest::Click, entry, Qt::Key_unknown, EMOJI, Qt::NoModifier);
        QCOMPARE(entry->text(), pasted + EMOJI);

        const QString before = entry->text();
        // before holds 33770 units, so 66231 'z' characters bring the total one past FIELD_TAKES;
        // the text must stay as it was and one warning box must open.
        QApplication::clipboard()->setText(QString(FIELD_TAKES - before.size() + 1, QLatin1Char('z')));
        const QList<test::ShownBox> boxes = test::close_boxes_during([&] {
            entry->paste();
            QTest::qWait(50);
        });
        QCOMPARE(entry->text(), before);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Nội dung quá dài"));
        QCOMPARE(boxes[0].text, QStringLiteral(u"Mỗi ô nhận tối đa 100.000 ký tự, nên phần vừa nhập không được thêm vào."));

        // Up to the limit itself is taken.
        QApplication::clipboard()->setText(QString(FIELD_TAKES - before.size(), QLatin1Char('z')));
        entry->paste();
        QCOMPARE(entry->text().size(), FIELD_TAKES);
    }

    // What is typed reaches the file whole: no cut, no "?" for a split character.
    void a_long_typed_name_is_saved_whole()
    {
        test::Scratch scratch;
        QVERIFY(scratch.dir.isValid());
        scratch.write_accepted();
        MainWindow root;
        OskavinClient client(&root, client_options(scratch));
        // The emoji's halves again fall across unit 32767, where a cap would split it.
        const QString name = QString(32766, QChar(u'\u1EA1')) + EMOJI + QStringLiteral("end");
        QApplication::clipboard()->setText(name);
        service_entry(client.root)->paste();
        expiry_entry(client.root)->setText(QStringLiteral("2027-01-01"));
        test::find_button(&root, QStringLiteral(u"Thêm gói"))->click();
        const Document saved = read_document(scratch);
        // Comparing after the UTF-8 round trip catches both a shortened name and a split pair
        // written out as a replacement character.
        QCOMPARE(QString::fromStdString(saved["subscriptions"][0]["service"].get<std::string>()), name);
    }
};

OSKAVIN_TEST_MAIN(LongTextsTest)
#include "test_long_texts.moc"
