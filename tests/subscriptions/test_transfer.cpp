/*
 * Tests carrying subscription lists in and out of the program: the CSV and calendar exports, the
 * import with its preview, the refused files, and a large import read in the background. Each test
 * starts the program through start(), which replaces the tab's file chooser with one that returns
 * `chosen`, so a test sets `chosen` before it triggers an export or import. The message boxes that
 * follow are read and closed by answer_box, which picks a named button, or by close_boxes_during,
 * which picks the first one. Results are checked in the scratch data file, read back as a
 * Document, and in the table's model.
 */
#include "app/oskavin_client.h"
#include "exchange/import_plan.h"
#include "logview/logs_tab.h"
#include "store/written_form.h"
#include "subscriptions/subscriptions_tab.h"
#include "support/client_window.h"
#include "support/test_main.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using namespace oskavin;
using namespace oskavin::test;

namespace {

// What a box with a choice said, and the button it was closed with.
struct Answered {
    QString title;
    QString text;
    QString informative;
    // Every button's text, in the box's own order, which the import test compares with the
    // expected order.
    QStringList buttons;
    // Set by the first visible modal box that is read. Any later box is left alone, so one call
    // answers one box.
    bool seen = false;
};

// Runs `action`; the first message box that comes up, then or later, is
// read and closed with the button showing `choice` (or its first one).
// Waits up to a minute for it.
Answered answer_box(const std::function<void()> &action, const QString &choice)
{
    Answered answered;
    QTimer poll;
    // The poll runs during action() and during the wait below. It catches a box opened in a nested
    // event loop inside the action as well as one opened afterwards.
    poll.setInterval(5);
    // The lambda refers to locals by reference. `poll` is destroyed when the function returns,
    // which stops the timer, so the lambda never runs after those locals are gone.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A tick with no modal widget, a modal widget that is not a message box, or a box not yet
        // visible does nothing.
        if (answered.seen || !box || !box->isVisible())
            return;
        answered.seen = true;
        answered.title = box->windowTitle();
        answered.text = box->text();
        answered.informative = box->informativeText();
        // Falls back to the first button, so an empty or unmatched `choice` clicks buttons()[0].
        // The refusal test relies on this when it passes QString().
        QAbstractButton *chosen = box->buttons().value(0);
        for (QAbstractButton *button : box->buttons()) {
            answered.buttons << button->text();
            if (button->text() == choice)
                chosen = button;
        }
        chosen->click();
    });
    poll.start();
    action();
    (void)QTest::qWaitFor([&] { return answered.seen && !QApplication::activeModalWidget(); }, 60000);
    return answered;
}

// The data file as the program saved it. When read_client_data yields nothing, an empty Document
// is returned, so the comparisons fail instead of dereferencing nothing.
Document file_document(const Scratch &scratch)
{
    const auto doc = read_client_data(scratch.data_bytes().toStdString());
    return doc ? *doc : Document();
}

QString last_action(const Document &doc)
{
    // The action of the newest log entry, or an empty string when there are no logs.
    return doc["logs"].empty() ? QString() : QString::fromStdString(doc["logs"].back()["action"].get<std::string>());
}

// Two packages, the second with a date that cannot be read.
constexpr char TWO[] = R"("subscriptions": [{"service": "Netflix", "expiry": "2026-8-5", "note": "gia đình"},
    {"service": "Hỏng", "expiry": "2026-02-30", "note": ""}])";

} // namespace

// ClientWindow is a private base beside QObject. QtTest runs init() and cleanup() around every
// slot and every data row, so each test gets its own scratch folder and window.
class TransferTest : public QObject, ClientWindow {
    Q_OBJECT

    SubscriptionsTab *tab = nullptr;
    // The path that the substituted file chooser returns. The calendar test sets it empty to stand
    // for a cancelled dialog, and then no box is shown.
    QString chosen;

    void start(const std::string &rest = {})
    {
        ClientWindow::start(rest);
        // A failed QVERIFY inside ClientWindow::start returns only from that function, so the
        // failure is checked here before `root` is used.
        if (QTest::currentTestFailed())
            return;
        tab = root->findChild<SubscriptionsTab *>();
        QVERIFY(tab);
        // The chooser ignores its parent, kind and suggested name. Every export and import
        // therefore uses whatever `chosen` holds at the moment of the call.
        tab->set_file_chooser([this](QWidget *, SubscriptionsTab::FileWanted, const QString &) { return chosen; });
    }

    // Imports `bytes` as the file `name` and answers the preview with `choice`.
    Answered import(const QString &name, const QByteArray &bytes, const QString &choice)
    {
        chosen = scratch->dir.filePath(name);
        write_file(chosen, bytes);
        // The import may read the file in the background, so the preview box can appear after
        // import_subscriptions() has returned. answer_box catches it either way.
        return answer_box([this] { tab->import_subscriptions(); }, choice);
    }


private Q_SLOTS:
    void init() { fresh(); }
    void cleanup() { take_down(); }

    // The three stand after "Mở thư mục" on the log tab, by their names, and
    // do what the table's menu items do.
    void the_log_tab_offers_them_beside_the_folder()
    {
        start(TWO);
        build_pages(root.get());
        auto *logs = root->findChild<LogsTab *>();
        QVERIFY(logs && logs->data_file_row());
        QStringList names;
        for (int i = 0; i < logs->data_file_row()->count(); ++i)
            if (auto *button = qobject_cast<QPushButton *>(logs->data_file_row()->itemAt(i)->widget()))
                names << button->accessibleName();
        // The buttons are compared by accessible name and in layout order. Widgets in the row that
        // are not push buttons are skipped.
        QCOMPARE(names, (QStringList{QStringLiteral(u"Mở thư mục"), QStringLiteral(u"Xuất lịch (.ics)…"),
                                     QStringLiteral(u"Xuất CSV…"), QStringLiteral(u"Nhập…")}));
        chosen = scratch->dir.filePath(QStringLiteral("goi.csv"));
        const QList<ShownBox> boxes = close_boxes_during(
            [&] { find_button(root.get(), QStringLiteral(u"Xuất CSV…"))->click(); });
        QCOMPARE(boxes.size(), 1);
        // Two packages are written, the one with the unreadable date included. The calendar export
        // below writes only one of them.
        QCOMPARE(boxes[0].text, QStringLiteral(u"Đã ghi 2 gói vào tệp goi.csv."));
        // The CSV starts with the UTF-8 byte order mark.
        QVERIFY(file_bytes(chosen).startsWith("\xEF\xBB\xBF"));
    }

    // The box that confirms the calendar says what was left out and why; a
    // cancelled dialog writes nothing, and a failed write is told.
    void calendar_export_tells_what_it_left_out()
    {
        start(TWO);
        chosen = scratch->dir.filePath(QStringLiteral("lich.ics"));
        QList<ShownBox> boxes = close_boxes_during([this] { tab->export_calendar(); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Đã xuất lịch"));
        // Netflix is written. "Hỏng" is left out because 2026-02-30 is not a real day.
        QCOMPARE(boxes[0].text, QStringLiteral(u"Đã ghi 1 gói vào lịch lich.ics. 1 gói không có trong lịch vì ngày "
                                               u"hết hạn không đọc được (Sai ngày)."));
        const QByteArray calendar = file_bytes(chosen);
        QVERIFY(calendar.startsWith("BEGIN:VCALENDAR\r\n"));
        QCOMPARE(calendar.count("BEGIN:VEVENT"), 1);
        // "2026-8-5" is written without zero padding in the data file, yet the event date comes
        // out as 20260805.
        QVERIFY(calendar.contains("DTSTART;VALUE=DATE:20260805\r\n"));

        chosen.clear();
        QVERIFY(close_boxes_during([this] { tab->export_calendar(); }).isEmpty());
        // The folder does not exist, so the write fails and the failure box is shown instead.
        chosen = scratch->dir.filePath(QStringLiteral("no-such-folder/lich.ics"));
        boxes = close_boxes_during([this] { tab->export_calendar(); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Không xuất được"));
        QCOMPARE(boxes[0].text, QStringLiteral(u"Không ghi được tệp lich.ics."));
        QVERIFY(!boxes[0].details.isEmpty());
    }

    // The preview counts before anything changes; confirmed, the packages
    // are appended in the file's order with one log entry; cancelled,
    // nothing changes.
    void import_previews_then_adds_or_changes_nothing_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void import_previews_then_adds_or_changes_nothing()
    {
        QFETCH(bool, confirm);
        start(TWO);
        // The bytes taken before the import let the cancelled case demand a byte-for-byte
        // unchanged file.
        const QByteArray before = scratch->data_bytes();
        const Answered preview = import(QStringLiteral("goi.csv"),
                                        "Tên,Ngày hết hạn,Ghi chú\n"
                                        "Spotify,2026-12-01,=1+1\n"
                                        "Netflix,2026-08-05,đã có\n"
                                        "YouTube,2026-13-01,\n"
                                        "iCloud,2027-1-1,\n",
                                        confirm ? QStringLiteral(u"Nhập") : QStringLiteral(u"Hủy"));
        QVERIFY(preview.seen);
        QCOMPARE(preview.title, QStringLiteral(u"Nhập gói"));
        QCOMPARE(preview.text, QStringLiteral(u"Tệp goi.csv: sẽ thêm 2 gói vào danh sách."));
        QCOMPARE(preview.informative,
                 QStringLiteral(u"Bỏ qua 1 gói đã có cùng tên và ngày hết hạn trong danh sách hoặc ở một dòng trước.\n"
                                u"Không dùng được 1 mục:\ndòng 4: ngày hết hạn không hợp lệ"));
        QCOMPARE(preview.buttons, (QStringList{QStringLiteral(u"Nhập"), QStringLiteral(u"Hủy")}));
        QTableView *table = subs_tree(root.get());
        if (!confirm) {
            QCOMPARE(scratch->data_bytes(), before);
            QCOMPARE(table->model()->rowCount(), 2);
            return;
        }
        const Document doc = file_document(*scratch);
        QCOMPARE(doc["subscriptions"].size(), std::size_t(4));
        // The note "=1+1" is kept verbatim, and the members are stored in the order service,
        // expiry, note.
        QCOMPARE(doc["subscriptions"][2].dump(), std::string(R"({"service":"Spotify","expiry":"2026-12-01","note":"=1+1"})"));
        // The date is stored as it was written, not padded.
        QCOMPARE(doc["subscriptions"][3]["expiry"].get<std::string>(), std::string("2027-1-1"));
        QCOMPARE(last_action(doc), QStringLiteral(u"Nhập 2 gói từ goi.csv"));
        // The whole import adds a single log entry; the data file had no logs before it.
        QCOMPARE(doc["logs"].size(), std::size_t(1));
        QCOMPARE(table->model()->rowCount(), 4);
        QCOMPARE(table->model()->index(3, 0).data().toString(), QStringLiteral("iCloud"));
    }

    // The export's CSV brings the same packages into another folder's list,
    // and so does the data file itself, with every member its packages hold.
    void a_list_moves_to_another_folder()
    {
        // The values are chosen to stress the CSV: a name beginning with "=", a date with a space
        // in it, a note containing a comma and beginning with "-", and extra members "price" and
        // "other".
        start(R"("subscriptions": [{"service": "=Thuê bao", "expiry": "2026-8- 5", "note": "-50%, khuyến mãi"},
            {"service": "VieON", "expiry": "2027-01-31", "note": "", "price": "79000", "other": {"a": 1}}])");
        chosen = scratch->dir.filePath(QStringLiteral("goi.csv"));
        close_boxes_during([this] { tab->export_csv(); });
        const QByteArray csv = file_bytes(chosen);
        const Document original = file_document(*scratch)["subscriptions"];
        const QByteArray data_file = scratch->data_bytes();

        for (const auto &[name, bytes] : {std::pair{QStringLiteral("goi.csv"), csv},
                                          std::pair{QStringLiteral("oskavin_client_data.json"), data_file}}) {
            // Each round starts from a fresh folder with no packages, so both of the file's
            // packages count as new.
            take_down();
            fresh();
            start();
            const Answered preview = import(QStringLiteral("from-") + name, bytes, QStringLiteral(u"Nhập"));
            QCOMPARE(preview.text, QStringLiteral(u"Tệp from-%1: sẽ thêm 2 gói vào danh sách.").arg(name));
            const Document moved = file_document(*scratch)["subscriptions"];
            // Importing the data file keeps whole package objects, including the nested "other",
            // identical down to member order. The CSV has no column for "other", so it comes back
            // as null.
            if (name.endsWith(QStringLiteral(".json"))) {
                QCOMPARE(moved.dump(), original.dump());
            } else {
                QCOMPARE(moved.size(), std::size_t(2));
                // The spreadsheet carries the members it has columns for.
                for (std::size_t i = 0; i < 2; ++i)
                    for (const char *key : {"service", "expiry", "note", "price", "other"})
                        QCOMPARE(moved[i].value(key, Document()).dump(),
                                 std::string(key) == "other" ? std::string("null") : original[i].value(key, Document()).dump());
            }
        }
    }

    // A file the import cannot take is refused in a box, and nothing changes.
    void refusals_change_nothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("not utf-8") << QByteArray("name,date\nCaf\xe9,2026-01-01\n") << QStringLiteral(u"Tệp không ở bảng mã UTF-8.");
        QTest::newRow("another json") << QByteArray(R"({"name": "x"})")
                                      << QStringLiteral(u"Tệp JSON này không phải tệp dữ liệu của phần mềm.");
        QTest::newRow("no expiry column")
            << QByteArray("name\nA\n")
            << QStringLiteral(u"Tệp CSV không có cột ngày hết hạn (Ngày hết hạn, expiry, date hoặc next payment).");
        // Empty bytes mean no file is written at all, so the chosen path does not exist.
        QTest::newRow("unreadable") << QByteArray() << QStringLiteral(u"Không đọc được tệp goi.csv.");
        // Made sparse, so that it costs no disk: it is refused before it is read.
        QTest::newRow("too large") << QByteArray("sparse") << QStringLiteral(u"Tệp lớn hơn 256 MB, vượt quá giới hạn của phần mềm.");
    }
    void refusals_change_nothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        start(TWO);
        const QByteArray before = scratch->data_bytes();
        chosen = scratch->dir.filePath(QStringLiteral("goi.csv"));
        // "sparse" is a marker, not content. The file is resized to one byte past IMPORT_MAX_BYTES
        // so the size check refuses it.
        if (bytes == "sparse") {
            QFile file(chosen);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(IMPORT_MAX_BYTES) + 1));
        } else if (!bytes.isEmpty()) {
            write_file(chosen, bytes);
        }
        const Answered refused = answer_box([this] { tab->import_subscriptions(); }, QString());
        QCOMPARE(refused.title, QStringLiteral(u"Không nhập được"));
        QCOMPARE(refused.text, message);
        // Whatever buttons the refusal box has, it must offer "Đóng". answer_box clicks its first
        // button.
        QVERIFY(refused.buttons.contains(QStringLiteral(u"Đóng")));
        QCOMPARE(scratch->data_bytes(), before);
    }

    // A hundred thousand rows are read away from the window: the call
    // returns at once, the window goes on handling events until the preview
    // comes, and the import then takes them all.
    void a_large_import_keeps_the_window_answering()
    {
        start();
        QByteArray csv("Gói/Nền tảng,Ngày hết hạn,Ghi chú\r\n");
        for (int i = 0; i < 100'000; ++i)
            csv += "Gói số " + QByteArray::number(i) + ",2027-01-" + QByteArray::number(i % 28 + 1) + ",ghi chú\r\n";
        chosen = scratch->dir.filePath(QStringLiteral("lon.csv"));
        write_file(chosen, csv);
        int ticks_before_preview = -1;
        int ticks = 0;
        // Both flags start at the opposite of what is expected, so a lambda that never ran fails
        // the checks below.
        bool pending_at_return = false;
        bool box_at_return = true;
        QTimer ticking;
        // An interval of 0 fires on every pass of the event loop. A count above zero before the
        // reading ends shows that the window kept handling events.
        ticking.setInterval(0);
        connect(&ticking, &QTimer::timeout, this, [&] { ++ticks; });
        const Answered preview = answer_box(
            [&] {
                tab->import_subscriptions();
                // Nothing is shown yet: the reading goes on behind the window.
                pending_at_return = tab->import_pending();
                box_at_return = QApplication::activeModalWidget() != nullptr;
                ticking.start();
                // qWaitFor processes events while it waits. It stops once the background read has
                // finished, and the preview is answered by answer_box's poll.
                if (QTest::qWaitFor([&] { return !tab->import_pending(); }, 60000))
                    ticks_before_preview = ticks;
            },
            QStringLiteral(u"Nhập"));
        QVERIFY(pending_at_return);
        QVERIFY(!box_at_return);
        QVERIFY(ticks_before_preview > 0);
        QCOMPARE(preview.text, QStringLiteral(u"Tệp lon.csv: sẽ thêm 100000 gói vào danh sách."));
        // After "Nhập", both the table and the saved file hold every row.
        QCOMPARE(subs_tree(root.get())->model()->rowCount(), 100'000);
        const Document doc = file_document(*scratch);
        QCOMPARE(doc["subscriptions"].size(), std::size_t(100'000));
        QCOMPARE(last_action(doc), QStringLiteral(u"Nhập 100000 gói từ lon.csv"));
    }
};

OSKAVIN_TEST_MAIN(TransferTest)
#include "test_transfer.moc"
