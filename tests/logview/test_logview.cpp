#include "app/oskavin_client.h"
#include "logview/log_text.h"
#include "logview/logs_tab.h"
#include "store/client_store.h"
#include "store/written_form.h"
#include "support/client_options.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextLayout>

using namespace oskavin;
using namespace oskavin::test;

namespace {

const QString NO_LOG = QStringLiteral(u"Chưa có nhật ký.");

Document entry(std::size_t i)
{
    return Document{{"time", "t" + std::to_string(i)}, {"action", "a" + std::to_string(i)}};
}

// A log of `count` entries; only the last 401 are real ones, the others are
// nulls, which would show as "[] null" if they were ever reached.
Document log_of(std::size_t count)
{
    Document doc = DEFAULT_CLIENT_DATA();
    auto &logs = doc["logs"].get_ref<Document::array_t &>();
    logs.resize(count);
    for (std::size_t i = count > 401 ? count - 401 : 0; i < count; ++i)
        logs[i] = entry(i);
    return doc;
}

QString line_of(std::size_t i)
{
    return QStringLiteral(u"[t%1] a%1\n").arg(i);
}

QPlainTextEdit *log_area(OskavinClient &client)
{
    return tab_page(client.root, 2) ? tab_page(client.root, 2)->findChild<QPlainTextEdit *>() : nullptr;
}

// Records the URLs the desktop is asked to open, in place of a file manager.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class LogviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void log_text_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QString>("expected");
        const QString last = QStringLiteral(u"[2026-01-02 03:04:06] sau\n");
        const auto after = [](const char *odd) {
            return QByteArray(R"({"logs": [)") + odd + R"(, {"time": "2026-01-02 03:04:06", "action": "sau"}]})";
        };

        QTest::newRow("empty") << QByteArray(R"({"logs": []})") << NO_LOG;
        QTest::newRow("no logs") << QByteArray(R"({"eula_accepted": true})") << NO_LOG;
        QTest::newRow("logs is an object")
            << QByteArray(R"({"logs": {"time": "2026-01-02 03:04:05", "action": "x"}})") << NO_LOG;
        QTest::newRow("logs is text") << QByteArray(R"({"logs": "[t] a"})") << NO_LOG;
        QTest::newRow("document is an array") << QByteArray(R"([{"time": "t", "action": "a"}])") << NO_LOG;
        QTest::newRow("entries")
            << QByteArray(R"({"logs": [{"time": "2026-01-02 03:04:05", "action": "Thêm gói số: Netflix - hết hạn 2026-08-15"},)"
                          R"( {"time": "2026-01-02 03:04:06", "action": "sau"}]})")
            << QStringLiteral(u"[2026-01-02 03:04:05] Thêm gói số: Netflix - hết hạn 2026-08-15\n") + last;

        // Entries this program never writes: each still gives its own line.
        QTest::newRow("number") << after("42") << QStringLiteral(u"[] 42\n") + last;
        QTest::newRow("text") << after(R"("chữ")") << QStringLiteral(u"[] chữ\n") + last;
        QTest::newRow("null") << after("null") << QStringLiteral(u"[] null\n") + last;
        QTest::newRow("array") << after(R"([1, "a"])") << QStringLiteral(u"[] [1,\"a\"]\n") + last;
        QTest::newRow("empty object") << after("{}") << QStringLiteral(u"[] \n") + last;
        QTest::newRow("no time") << after(R"({"action": "không có giờ"})") << QStringLiteral(u"[] không có giờ\n") + last;
        QTest::newRow("no action") << after(R"({"time": "2026-01-02 03:04:05"})")
                                   << QStringLiteral(u"[2026-01-02 03:04:05] \n") + last;
        QTest::newRow("values not text") << after(R"({"time": 7, "action": {"ok": true, "n": 1.5}})")
                                         << QStringLiteral(u"[7] {\"ok\":true,\"n\":1.5}\n") + last;
        QTest::newRow("null values") << after(R"({"time": null, "action": null})") << QStringLiteral(u"[null] null\n") + last;
        QTest::newRow("other members and order")
            << after(R"({"action": "b", "note": "x", "time": "t"})") << QStringLiteral(u"[t] b\n") + last;
    }

    void log_text()
    {
        QFETCH(QByteArray, doc);
        QFETCH(QString, expected);
        QCOMPARE(oskavin::log_text(Document::parse(doc.toStdString())), expected);
    }

    void log_text_shows_the_newest_400_oldest_first_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("1") << 1;
        QTest::newRow("400") << 400;
        QTest::newRow("401") << 401;
        QTest::newRow("a million") << 1'000'000;
    }

    void log_text_shows_the_newest_400_oldest_first()
    {
        QFETCH(int, count);
        const std::size_t n = static_cast<std::size_t>(count);
        QString expected;
        for (std::size_t i = n > 400 ? n - 400 : 0; i < n; ++i)
            expected += line_of(i);
        const QString text = oskavin::log_text(log_of(n));
        QCOMPARE(text, expected);
        QCOMPARE(text.count(QLatin1Char('\n')), std::min(count, 400));
    }

    void the_tab_shows_the_text_read_only_from_the_top()
    {
        const Document doc = log_of(401);
        LogsTab page(doc);
        page.resize(1000, 680);
        QPlainTextEdit *area = logs_text(&page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QVERIFY(area);
        QCOMPARE(area->toPlainText(), oskavin::log_text(doc));
        QVERIFY(area->isReadOnly());
        // The view starts on the oldest shown entry.
        QCOMPARE(area->verticalScrollBar()->value(), 0);
        QCOMPARE(area->cursorForPosition(QPoint(0, 0)).blockNumber(), 0);
        QVERIFY(area->verticalScrollBar()->isVisible());

        QList<QLabel *> labels = page.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral(u"Nhật ký thao tác cục bộ"));
        QVERIFY(labels.first()->geometry().bottom() < area->geometry().top());

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(area);
        QVERIFY(accessible);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
        QAccessibleTextInterface *text = accessible->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), area->toPlainText());
    }

    // The area's size counts its frame, margins and scroll bar besides the
    // 112 characters by 32 lines of text, and long lines wrap at words.
    void the_tab_fits_112_characters_by_32_lines()
    {
        Document doc = DEFAULT_CLIENT_DATA();
        const std::string time = "2026-01-02 03:04:05";
        // "[time] " and the action make exactly 112 characters.
        doc["logs"].push_back({{"time", time}, {"action", std::string(112 - time.size() - 3, 'x')}});
        std::string words;
        while (words.size() < 300)
            words += "một gói ";
        doc["logs"].push_back({{"time", time}, {"action", words}});
        for (int i = 0; i < 40; ++i)
            doc["logs"].push_back({{"time", time}, {"action", "a"}});

        LogsTab page(doc);
        page.resize(1000, 680);
        QPlainTextEdit *area = logs_text(&page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        const QTextDocument *text = area->document();
        // The room for text inside frame, margins and scroll bar.
        const int margin = static_cast<int>(text->documentMargin());
        const QFontMetrics metrics(area->font());
        const int text_width = area->viewport()->width() - 2 * margin;
        QVERIFY2(text_width >= 112 * metrics.averageCharWidth() && text_width < 113 * metrics.averageCharWidth(),
                 qPrintable(QString::number(text_width)));
        const int text_height = area->viewport()->height() - 2 * margin;
        QVERIFY2(text_height >= 32 * metrics.lineSpacing() && text_height < 33 * metrics.lineSpacing(),
                 qPrintable(QString::number(text_height)));
        QCOMPARE(text->findBlockByNumber(0).layout()->lineCount(), 1);
        QTextLayout *wrapped = text->findBlockByNumber(1).layout();
        QVERIFY(wrapped->lineCount() > 1);
        // A wrapped line breaks after a whole word.
        const QTextLine first_line = wrapped->lineAt(0);
        const QString block = text->findBlockByNumber(1).text();
        QCOMPARE(block.at(first_line.textStart() + first_line.textLength() - 1), QLatin1Char(' '));

        // The view's last line is the 32nd; the wrapped entry takes several.
        const int extra = wrapped->lineCount() - 1;
        const int bottom = area->viewport()->height() - margin - 1;
        QCOMPARE(area->cursorForPosition(QPoint(4, bottom)).blockNumber(), 31 - extra);
    }

    // The tab adds each new entry's line and takes off the oldest instead of
    // making its text again; after every entry its text is the one made
    // whole from the log, character for character and block for block,
    // whatever the entries hold and wherever the log started.
    void the_followed_text_is_the_whole_text_data()
    {
        QTest::addColumn<QByteArray>("logs");
        QTest::addColumn<QStringList>("actions");
        const QStringList breaks{QStringLiteral(u"hai\ndòng"), QStringLiteral(u"a\r\nb"), QStringLiteral(u"c\rd"),
                                 QStringLiteral(u"đoạn\u2029mới"), QString(), QStringLiteral(u"\n"),
                                 QString(2500, QLatin1Char('x')) + QStringLiteral(u"\nsau")};
        QStringList many;
        for (int i = 0; i < 405; ++i)
            many << QStringLiteral(u"Việc %1").arg(i);

        QTest::newRow("no log yet") << QByteArray("[]") << (QStringList{QStringLiteral(u"Đầu tiên")} + many);
        QTest::newRow("a log that is not a list") << QByteArray("\"hỏng\"") << many.mid(0, 3);
        // The oldest shown entries, hand-edited, hold line breaks of every
        // kind and leave one by one.
        QByteArray edited = "[";
        for (int i = 0; i < 398; ++i) {
            const QString action = i < breaks.size() ? breaks[i] : QStringLiteral(u"cũ %1").arg(i);
            edited += (i ? ", " : "")
                + QByteArray::fromStdString(Document{{"time", i % 3 ? "t\n" : "t"}, {"action", action.toStdString()}}.dump());
        }
        edited += ", 5, {\"action\": [1, \"\\n\"]}]";
        QTest::newRow("hand-edited entries leave") << edited << many.mid(0, 12);
        QTest::newRow("new entries with breaks leave") << edited << (breaks + many);
    }

    void the_followed_text_is_the_whole_text()
    {
        QFETCH(QByteArray, logs);
        QFETCH(QStringList, actions);
        Scratch scratch;
        scratch.write_accepted("\"logs\": " + logs.toStdString());
        ClientStore store(scratch.data_path().toStdString(), [] { return QDateTime(QDate(2026, 12, 15), QTime(10, 15)); });
        store.load_client_data();
        LogsTab tab(store);
        auto *view = tab.findChild<QPlainTextEdit *>(QStringLiteral("logs_text"));
        QVERIFY(view);
        QPlainTextEdit whole;
        for (int i = 0; i <= actions.size(); ++i) {
            if (i > 0)
                store.add_log(actions[i - 1]);
            // A text that went wrong stays wrong, so a look now and then
            // and at each of the last steps finds it.
            if (i > 2 && i % 40 != 0 && i + 10 < actions.size())
                continue;
            whole.setPlainText(oskavin::log_text(store));
            QCOMPARE(view->document()->toRawText(), whole.document()->toRawText());
            QCOMPARE(view->document()->blockCount(), whole.document()->blockCount());
        }
        QCOMPARE(view->toPlainText(), oskavin::log_text(store));
        // A long run keeps no history of the view's edits.
        QCOMPARE(view->document()->availableUndoSteps(), 0);
    }

    // Through the application: the tab shows each entry as it is added, the
    // newest 400 oldest first as at a start, whether or not the entry could
    // be saved; a reader at the end of the log stays at its end.
    void the_tab_follows_the_log()
    {
        Scratch scratch;
        std::string entries;
        for (int i = 0; i < 398; ++i)
            entries += (i ? ", " : "") + QStringLiteral(R"({"time": "2026-12-14 09:00:00", "action": "cũ %1"})")
                                             .arg(i).toStdString();
        scratch.write_accepted("\"logs\": [" + entries + "]");
        QWidget root;
        OskavinClient client(&root, client_options(scratch));
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        tabs(client.root)->setCurrentIndex(2);
        QPlainTextEdit *area = log_area(client);
        QVERIFY(area);
        const auto lines = [area] { return area->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
        QCOMPARE(lines().size(), 398);
        QPushButton *add = find_button(&root, QStringLiteral(u"Thêm gói"));
        QVERIFY(add);
        const auto add_one = [&](const QString &name) {
            type_text(service_entry(client.root), name);
            type_text(expiry_entry(client.root), QStringLiteral(u"2027-02-01"));
            QVERIFY(close_boxes_during([add] { add->click(); }).isEmpty());
        };

        add_one(QStringLiteral(u"Báo số"));
        QCOMPARE(lines().size(), 399);
        QCOMPARE(lines().last(), QStringLiteral(u"[2026-12-15 10:15:00] Thêm gói số: Báo số - hết hạn 2027-02-01"));
        QCOMPARE(area->toPlainText(), oskavin::log_text(client.store()));
        QCOMPARE(area->verticalScrollBar()->value(), 0);

        // At 400 the oldest shown entry gives way to each new one.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        add_one(QStringLiteral(u"Gói 2"));
        add_one(QStringLiteral(u"Gói 3"));
        QCOMPARE(lines().size(), 400);
        QCOMPARE(lines().first(), QStringLiteral(u"[2026-12-14 09:00:00] cũ 1"));
        QCOMPARE(lines().last(), QStringLiteral(u"[2026-12-15 10:15:00] Thêm gói số: Gói 3 - hết hạn 2027-02-01"));
        QCOMPARE(area->toPlainText(), oskavin::log_text(client.store()));
        QVERIFY(area->verticalScrollBar()->value() > 0);
        QCOMPARE(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum());
        QVERIFY(area->isReadOnly());

        // Start, stop and delete are entries like any other.
        tabs(client.root)->setCurrentIndex(1);
        QVERIFY(close_boxes_during([&client] { timer_button(client.root)->click(); }).isEmpty());
        QVERIFY(close_boxes_during([&client] { timer_button(client.root)->click(); }).isEmpty());
        subs_tree(client.root)->selectRow(0);
        QVERIFY(close_boxes_during([&client] { delete_button(client.root)->click(); }).isEmpty());
        QCOMPARE(lines().mid(397), (QStringList{QStringLiteral(u"[2026-12-15 10:15:00] Bắt đầu bộ đếm nghỉ giải lao: 45 phút"),
                                                QStringLiteral(u"[2026-12-15 10:15:00] Dừng bộ đếm nghỉ giải lao"),
                                                QStringLiteral(u"[2026-12-15 10:15:00] Xóa gói số: Báo số")}));

        // A restart shows what the run showed last.
        const QString shown = area->toPlainText();
        QWidget again;
        OskavinClient restarted(&again, client_options(scratch));
        QCOMPARE(log_area(restarted)->toPlainText(), shown);
    }

    // The tab names the data file by its full path, below the text area,
    // which stays where it is; its button opens the folder that holds the
    // file. The program names its file relative to where it started.
    void the_tab_names_the_data_file_and_opens_its_folder()
    {
        Scratch scratch;
        scratch.write_accepted();
        const QString started_in = QDir::currentPath();
        QVERIFY(QDir::setCurrent(scratch.dir.path()));
        ClientStore store("oskavin_client_data.json", [] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); });
        store.load_client_data();
        LogsTab page(store);
        QVERIFY(QDir::setCurrent(started_in));
        LogsTab plain(store.document());
        for (QWidget *tab : {static_cast<QWidget *>(&page), static_cast<QWidget *>(&plain)}) {
            tab->resize(1000, 680);
            tab->show();
            QVERIFY(QTest::qWaitForWindowExposed(tab));
        }

        const QString path = QFileInfo(scratch.data_path()).absoluteFilePath();
        auto *label = page.findChild<QLabel *>(QStringLiteral("data_file_label"));
        QVERIFY(label);
        QCOMPARE(label->text(), u"Tệp dữ liệu: "_qs + path);
        QPushButton *open = find_button(&page, QStringLiteral(u"Mở thư mục"));
        QVERIFY(open);
        QCOMPARE(open->accessibleName(), open->text());
        QVERIFY(open->focusPolicy() & Qt::TabFocus);
        // The row sits below the text area and within its width; the area
        // and the title keep the places they have without it.
        QPlainTextEdit *area = logs_text(&page);
        QCOMPARE(area->geometry(), logs_text(&plain)->geometry());
        const QRect row(label->mapTo(&page, QPoint(0, 0)), open->mapTo(&page, QPoint(open->width(), open->height())));
        QVERIFY(row.top() > area->geometry().bottom());
        QVERIFY(row.left() >= area->geometry().left() && row.right() <= area->geometry().right() + 1);
        // More buttons for the file go in the same row.
        QVERIFY(page.data_file_row() && page.data_file_row()->indexOf(open) >= 0);
        QVERIFY(!plain.findChild<QLabel *>(QStringLiteral("data_file_label")));

        OpenedUrls opened;
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(scratch.dir.path())});
        open->setFocus();
        QTest::keyClick(open, Qt::Key_Space);
        QCOMPARE(opened.urls.size(), 2);

        // A desktop that cannot open the folder: a box names it.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "refuses");
        const QList<ShownBox> boxes = close_boxes_during([open] { open->click(); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, u"Không mở được thư mục"_qs);
        QVERIFY(boxes[0].text.contains(scratch.dir.path()));
        QCOMPARE(opened.urls.size(), 2);
    }
};

OSKAVIN_TEST_MAIN(LogviewTest)
#include "test_logview.moc"
