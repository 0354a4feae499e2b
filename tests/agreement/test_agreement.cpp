/*
 * Tests the agreement screen that a client window shows before its main tabs. The first test
 * checks the agreement text line by line against a fixed header and a numbered-article layout. The
 * other tests build a client over a scratch data folder and find widgets by their exact texts.
 * Only a data file whose eula_accepted member is the JSON value true opens the tabs. Pressing the
 * button without the tick shows one warning and writes nothing. Accepting writes the flag, a time
 * stamp and a log entry, then replaces the screen with the tabs. Each test starts with fresh() and
 * ends with take_down().
 */
#include "agreement/agreement_text.h"
#include "app/oskavin_client.h"
#include "product/identity.h"
#include "store/written_form.h"
#include "support/client_window.h"
#include "support/compare_json.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>

using namespace oskavin;
using namespace oskavin::test;

namespace {

// Compared whole against the screen's first QLabel, so a change to the heading's wording breaks
// first_start_shows_the_agreement_screen.
const QString HEADING = QStringLiteral(u"THỎA THUẬN CẤP QUYỀN SỬ DỤNG PHẦN MỀM");
const QString AGREE = QStringLiteral(u"Tôi đã đọc, hiểu và đồng ý với Thỏa thuận cấp quyền sử dụng phần mềm OSKAVIN.");
const QString ACCEPT = QStringLiteral(u"Đồng ý và mở phần mềm");
const std::string ACCEPTED_ACTION = "Người dùng đã chấp nhận EULA";

// The agreement's own box: the main screen has a check box of its own.
QCheckBox *agree_box(QWidget *root)
{
    // Matches on the exact text, so a check box with any other label, such as one on the main
    // screen, is never returned.
    for (auto *box : root->findChildren<QCheckBox *>())
        if (box->text() == AGREE)
            return box;
    return nullptr;
}

// Returns null once the agreement screen is gone, which the tests use to tell that the main screen
// replaced it.
QPushButton *accept_button(QWidget *root)
{
    for (auto *b : root->findChildren<QPushButton *>())
        if (b->text() == ACCEPT)
            return b;
    return nullptr;
}

// Finds the text area on the page at index 2 of the main tabs. This gives null when that page does
// not exist, for example while the agreement screen is shown.
QPlainTextEdit *log_area(OskavinClient &client)
{
    return tab_page(client.root, 2) ? tab_page(client.root, 2)->findChild<QPlainTextEdit *>() : nullptr;
}

// Reads the data file from disk rather than the client's memory, so the tests see what was
// actually written. An unreadable file gives a default Document, so a later comparison fails
// instead of crashing.
Document file_document(const std::string &path)
{
    const auto doc = read_client_data(file_bytes(QString::fromStdString(path)).toStdString());
    return doc ? *doc : Document();
}

// Returns the message boxes that appeared during the click; close_boxes_during closes them so the
// click can return. When the button is missing, it returns one made-up box titled "no button". A
// test expecting no boxes, or a particular title, then fails visibly instead of passing.
QList<ShownBox> press(QWidget *root)
{
    QPushButton *button = accept_button(root);
    if (!button) {
        ShownBox missing;
        missing.title = QStringLiteral("no button");
        return {missing};
    }
    return close_boxes_during([button] { QTest::mouseClick(button, Qt::LeftButton); });
}

} // namespace

// ClientWindow supplies client, root and scratch, plus build, fresh and take_down, which each test
// uses through start().
class AgreementTest : public QObject, ClientWindow {
    Q_OBJECT

    void start(ClientOptions options)
    {
        build(std::move(options));
        QVERIFY(show_active());
    }
    // Uses the default options for the scratch folder, so the data file lives in that folder and
    // its contents can be checked after each step.
    void start() { start(client_options(*scratch)); }

private Q_SLOTS:
    void init() { fresh(); }
    void cleanup() { take_down(); }

    void the_text_has_its_fixed_lines_and_eight_articles()
    {
        const QString text = agreement_text();
        // The text must end in exactly one newline. Splitting then leaves one empty string after
        // it, which removeLast drops before the line checks.
        QVERIFY(text.endsWith(QLatin1Char('\n')));
        QVERIFY(!text.endsWith(QStringLiteral("\n\n")));
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.removeLast();

        const QStringList head = {
            QString(),
            QStringLiteral(u"THỎA THUẬN CẤP QUYỀN SỬ DỤNG PHẦN MỀM OSKAVIN"),
            QString(),
            QStringLiteral(u"Tên phần mềm: OSKAVIN Digital Subscription Manager"),
            QStringLiteral(u"Phiên bản: 1.0.0"),
            QStringLiteral(u"Ngày phát hành phiên bản: 06/01/2024"),
            QString(),
            QStringLiteral(u"Chủ sở hữu:"),
            QStringLiteral(u"- ") + QString::fromUtf16(OWNER_PRIMARY),
            QStringLiteral(u"- ") + QString::fromUtf16(OWNER_CO),
            QString(),
        };
        // The first eleven lines, blank lines included, must match exactly; the two owner lines
        // are built from OWNER_PRIMARY and OWNER_CO.
        QCOMPARE(lines.mid(0, head.size()), head);
        QVERIFY(!QString::fromUtf16(OWNER_PRIMARY).isEmpty());
        QVERIFY(!QString::fromUtf16(OWNER_CO).isEmpty());

        // The body: paragraphs with exactly one empty line between every two.
        const QStringList body = lines.mid(head.size());
        // An odd count means the body starts and ends with a paragraph. For example, three
        // paragraphs take five lines: paragraph, blank, paragraph, blank, paragraph.
        QVERIFY(body.size() % 2 == 1);
        QStringList paragraphs;
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (i % 2 == 1) {
                QVERIFY2(body[i].isEmpty(), qPrintable(body[i]));
            } else {
                // Even-numbered lines must carry text with no leading or trailing whitespace.
                QVERIFY2(!body[i].trimmed().isEmpty() && body[i] == body[i].trimmed(), qPrintable(body[i]));
                paragraphs << body[i];
            }
        }

        // Eight headings in order; articles 1 to 7 hold clauses n.1, n.2...,
        // article 8 one unnumbered paragraph; then the closing sentence.
        const QRegularExpression heading(QStringLiteral(u"^ĐIỀU (\\d+)\\. (.+)$"));
        const QRegularExpression numbered(QStringLiteral(u"^\\d+\\.\\d+\\. \\S"));
        int article = 0;
        int clause = 0;
        int article_8_paragraphs = 0;
        // Stops before the last paragraph, the closing sentence, which is checked separately after
        // the loop.
        for (qsizetype i = 0; i + 1 < paragraphs.size(); ++i) {
            const QString &p = paragraphs[i];
            const auto match = heading.match(p);
            if (match.hasMatch()) {
                // A new heading is accepted only after the previous article has at least one
                // clause; article 8 is exempt because no heading follows it.
                QVERIFY2(article == 0 || clause > 0, qPrintable(p));
                // Heading numbers must run 1, 2, 3 and so on without gaps, and each title must be
                // written entirely in upper case.
                QCOMPARE(match.captured(1).toInt(), ++article);
                QCOMPARE(match.captured(2), match.captured(2).toUpper());
                clause = 0;
            } else if (article >= 1 && article <= 7) {
                // Clauses must number on from the heading. For example, the third paragraph under
                // article 2 must start with "2.3. ".
                QVERIFY2(p.startsWith(QStringLiteral("%1.%2. ").arg(article).arg(++clause)), qPrintable(p));
            } else {
                // Only paragraphs after heading 8 may reach this branch. A paragraph before the
                // first heading fails here because article is still 0.
                QCOMPARE(article, 8);
                QVERIFY2(!numbered.match(p).hasMatch(), qPrintable(p));
                ++article_8_paragraphs;
            }
        }
        QCOMPARE(article, 8);
        QCOMPARE(article_8_paragraphs, 1);
        QVERIFY(paragraphs.last().contains(QStringLiteral(u"đã đọc, hiểu và đồng ý")));
    }

    void first_start_shows_the_agreement_screen()
    {
        start();
        // No tabs exist and no data file has been created: showing the agreement screen writes
        // nothing.
        QVERIFY(!tabs(client->root));
        QVERIFY(!scratch->data_exists());

        QLabel *heading = root->findChild<QLabel *>();
        QVERIFY(heading);
        QCOMPARE(heading->text(), HEADING);

        auto *area = root->findChild<QPlainTextEdit *>();
        QVERIFY(area);
        QCOMPARE(area->toPlainText(), agreement_text());
        QVERIFY(area->isReadOnly());
        // The view starts at the top, and the text is longer than the view, so the scroll bar is
        // needed and visible.
        QCOMPARE(area->verticalScrollBar()->value(), 0);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QVERIFY(area->verticalScrollBar()->isVisible());
        // Screen readers must see the same full text and a read-only state.
        QAccessibleInterface *text = QAccessible::queryAccessibleInterface(area);
        QVERIFY(text && text->textInterface());
        QVERIFY(text->state().readOnly);
        QCOMPARE(text->textInterface()->text(0, text->textInterface()->characterCount()), agreement_text());

        QCheckBox *box = agree_box(root.get());
        QVERIFY(box);
        QCOMPARE(box->text(), AGREE);
        QVERIFY(!box->isChecked());
        // The client's agreement flag stays false until the box is ticked.
        QVERIFY(!agree_var(client->root));
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), AGREE);

        QPushButton *button = accept_button(root.get());
        QVERIFY(button);
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), ACCEPT);

        // Top to bottom, each element below the one before.
        QVERIFY(heading->geometry().bottom() < area->geometry().top());
        QVERIFY(area->geometry().bottom() < box->geometry().top());
        QVERIFY(box->geometry().bottom() < button->geometry().top());
        QVERIFY(button->geometry().bottom() < root->height());
    }

    // Only the JSON boolean true opens the main screen. A string "true", the number 1, a missing
    // member, false and broken JSON all keep the agreement screen.
    void the_gate_follows_eula_accepted_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("main_screen");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("false") << QByteArray(R"({"eula_accepted": false, "eula_accepted_at": ""})") << false;
        QTest::newRow("missing") << QByteArray(R"({"logs": []})") << false;
        QTest::newRow("text true") << QByteArray(R"({"eula_accepted": "true"})") << false;
        QTest::newRow("number 1") << QByteArray(R"({"eula_accepted": 1})") << false;
        QTest::newRow("unreadable") << QByteArray(R"({"eula_accepted": true)") << false;
        QTest::newRow("true") << QByteArray(R"({"eula_accepted": true, "eula_accepted_at": "2026-01-01 08:00:00"})")
                              << true;
    }

    void the_gate_follows_eula_accepted()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, main_screen);
        // An empty file column means that no data file is written before the start.
        if (!file.isEmpty())
            QVERIFY(write_file(scratch->data_path(), file));
        start();
        QCOMPARE(tabs(client->root) != nullptr, main_screen);
        QCOMPARE(agree_box(root.get()) != nullptr, !main_screen);
        // Starting writes nothing.
        QCOMPARE(scratch->data_bytes(), file);
        // The folder holds only the file written above, or nothing at all, so starting leaves no
        // extra files behind.
        QCOMPARE(QDir(scratch->dir.path()).entryList(QDir::Files).size(), file.isEmpty() ? 0 : 1);
    }

    void pressing_without_the_tick_warns_and_writes_nothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("not accepted")
            << QByteArray(R"({"eula_accepted": false, "eula_accepted_at": "", "logs": [{"time": "t", "action": "a"}]})");
    }

    void pressing_without_the_tick_warns_and_writes_nothing()
    {
        QFETCH(QByteArray, file);
        if (!file.isEmpty())
            QVERIFY(write_file(scratch->data_path(), file));
        start();
        // The client's data in memory is kept so it can be compared after the presses.
        const Document before = client->data();
        // The button is pressed twice, to show the same warning comes back and that a second press
        // also writes nothing.
        for (int i = 0; i < 2; ++i) {
            const QList<ShownBox> boxes = press(root.get());
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].title, QStringLiteral(u"Chưa xác nhận"));
            QCOMPARE(boxes[0].text, QStringLiteral(u"Bạn cần tích chọn đồng ý trước khi sử dụng phần mềm."));
            QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        }
        QVERIFY(!tabs(client->root));
        QVERIFY(agree_box(root.get()));
        QCOMPARE(scratch->data_bytes(), file);
        COMPARE_JSON(client->data(), before);
    }

    void accepting_saves_once_and_opens_the_main_screen()
    {
        QVERIFY(write_file(scratch->data_path(),
                           R"({"eula_accepted": false, "eula_accepted_at": "", "x": [1], "logs": [{"time": "t", "action": "a"}]})"));
        start();
        QPointer<QCheckBox> box = agree_box(root.get());
        QPointer<QPushButton> button = accept_button(root.get());
        QPointer<QPlainTextEdit> area = root->findChild<QPlainTextEdit *>();
        QTest::mouseClick(box, Qt::LeftButton);
        // A mouse click on the box also sets the client's agreement flag.
        QVERIFY(agree_var(client->root));
        // An empty list means that a successful acceptance shows no message box.
        QVERIFY(press(root.get()).isEmpty());

        const Document doc = file_document(client_options(*scratch).data_path);
        COMPARE_JSON(doc.at("eula_accepted"), Document(true));
        // The same fixed stamp is expected here and in the new log entry, so the client's time
        // must come from the test options, not the wall clock.
        COMPARE_JSON(doc.at("eula_accepted_at"), Document("2026-12-15 10:15:00"));
        COMPARE_JSON(doc.at("x"), Document::parse("[1]"));
        // The old log entry is kept and exactly one entry is appended.
        QCOMPARE(doc.at("logs").size(), std::size_t(2));
        COMPARE_JSON(doc.at("logs").back(), (Document{{"time", "2026-12-15 10:15:00"}, {"action", ACCEPTED_ACTION}}));
        // The file on disk and the client's data in memory must agree after the save.
        COMPARE_JSON(doc, client->data());

        // The main screen replaces every widget of the agreement screen.
        QVERIFY(tabs(client->root));
        QCOMPARE(tabs(client->root)->currentIndex(), 0);
        QVERIFY(log_area(*client));
        // Each log entry is shown as "[time] action" on its own line, ending in a newline.
        QCOMPARE(log_area(*client)->toPlainText(),
                 QStringLiteral(u"[t] a\n[2026-12-15 10:15:00] Người dùng đã chấp nhận EULA\n"));
        // QTRY_VERIFY is used because the old widgets are deleted later, through the event loop,
        // not at once.
        QTRY_VERIFY(box.isNull() && button.isNull() && area.isNull());
        QVERIFY(!agree_box(root.get()) && !accept_button(root.get()));
        QVERIFY(!agree_var(client->root));

        // Later starts go straight to the main screen and write nothing.
        const QByteArray saved = scratch->data_bytes();
        // A second start on the saved file must open the tabs and must not rewrite the file.
        start();
        QVERIFY(tabs(client->root));
        QVERIFY(!agree_box(root.get()));
        QCOMPARE(scratch->data_bytes(), saved);
    }

    void the_keyboard_reaches_the_box_and_the_button()
    {
        start();
        auto *area = root->findChild<QPlainTextEdit *>();
        QCheckBox *box = agree_box(root.get());
        QPushButton *button = accept_button(root.get());
        area->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), area);

        // Tab must move focus out of the read-only text area to the check box, so the area must
        // not take the Tab key as input.
        QTest::keyClick(area, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isChecked());
        QTest::keyClick(box, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        // Space on the focused button accepts, just as a mouse click does, and shows no box.
        QList<ShownBox> boxes = close_boxes_during([button] { QTest::keyClick(button, Qt::Key_Space); });
        QVERIFY(boxes.isEmpty());
        QVERIFY(tabs(client->root));
        COMPARE_JSON(file_document(client_options(*scratch).data_path).at("eula_accepted"), Document(true));
    }
};

OSKAVIN_TEST_MAIN(AgreementTest)
#include "test_agreement.moc"
