/*
 * Covers the system tray and the entry that starts the program at login. The pure helpers
 * tray_tooltip, tray_clock and tray_image are checked against hand-built TrayState values. The
 * other slots build an OskavinClient with a tray on a scratch data file and drive it through the
 * menu's named actions. They check four things: each item does what the window's own controls do;
 * choices made while a box is up do nothing; boxes still waiting at the end are shown or kept; and
 * the login entry is written, quoted, read back and removed without touching the data file. Boxes
 * are caught and answered through close_boxes_during and watch_boxes, so no modal loop stalls a
 * test.
 */
#include "app/desktop/login_start.h"
#include "app/oskavin_client.h"
#include "app/tray_icon.h"
#include "store/kept_copies.h"
#include "subscriptions/status_colours.h"
#include "support/client_options.h"
#include "support/test_main.h"
#include "ui/look.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>

// Lets TrayState be carried in a Qt Test data column.
Q_DECLARE_METATYPE(oskavin::TrayState)

using namespace oskavin;
using namespace oskavin::test;

namespace {

// A running countdown with the given seconds left; every other field keeps its default.
TrayState counting(std::int64_t seconds)
{
    TrayState state;
    state.timer_running = true;
    state.time_left = seconds;
    return state;
}

// The action text of the last log entry in client.data(), or an empty string when there are no
// logs.
QString last_action(const OskavinClient &client)
{
    const Document data = client.data();
    return data["logs"].empty() ? QString() : QString::fromStdString(data["logs"].back()["action"].get<std::string>());
}

// Null when the client has no tray. Actions are found by their object names.
QAction *tray_action(OskavinClient &client, const char *name)
{
    return client.tray() ? client.tray()->menu()->findChild<QAction *>(QString::fromLatin1(name)) : nullptr;
}

// Counts the closes the main window receives; installed after the
// application's own filter, it sees each one first.
class CloseCounter : public QObject {
public:
    int closes = 0;
    // Returning false lets every close go on to the window and to the application's filter; only
    // the count changes.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        return false;
    }
};

// Puts the autostart folder inside the scratch folder, so the login entry never touches the user's
// own folder.
struct LoginScratch : Scratch {
    QString autostart = dir.filePath(QStringLiteral("config/autostart"));
    QString entry = autostart + QStringLiteral("/vn.oskavin.SubscriptionManager.desktop");
    // The tray is on, and the program path is fixed, so the entry's Exec line is known in advance.
    ClientOptions login_options() const
    {
        ClientOptions options = client_options(*this);
        options.tray = true;
        options.autostart_dir = autostart;
        options.program_path = QStringLiteral("/usr/bin/oskavin");
        return options;
    }
};

} // namespace

class TrayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The clock shows whole minutes, rounded up, from 60 seconds left, and seconds with an s below
    // that. For example, 61 s reads 2, 60 s reads 1 and 59 s reads 59s. The tooltip's second line
    // is the warning when there is one, otherwise the no-renewals text; a waiting box adds a third
    // line.
    void tooltip_and_clock_data()
    {
        QTest::addColumn<TrayState>("state");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("clock");
        const QString none = u"Không có gói nào cần gia hạn"_qs;
        QTest::newRow("stopped") << TrayState{} << u"Bộ nhắc nghỉ đang dừng\n"_qs + none << QString();
        QTest::newRow("45:00") << counting(2700) << u"Nghỉ giải lao sau 45 phút\n"_qs + none << u"45"_qs;
        // Rounded up: 44:59 left reads 45.
        QTest::newRow("44:59") << counting(2699) << u"Nghỉ giải lao sau 45 phút\n"_qs + none << u"45"_qs;
        QTest::newRow("1:01") << counting(61) << u"Nghỉ giải lao sau 2 phút\n"_qs + none << u"2"_qs;
        QTest::newRow("1:00") << counting(60) << u"Nghỉ giải lao sau 1 phút\n"_qs + none << u"1"_qs;
        QTest::newRow("0:59") << counting(59) << u"Nghỉ giải lao sau 59 giây\n"_qs + none << u"59s"_qs;
        QTest::newRow("0:01") << counting(1) << u"Nghỉ giải lao sau 1 giây\n"_qs + none << u"1s"_qs;
        TrayState warned = counting(600);
        warned.attention = u"Lưu ý: 1 gói đã quá hạn."_qs;
        QTest::newRow("attention") << warned << u"Nghỉ giải lao sau 10 phút\nLưu ý: 1 gói đã quá hạn."_qs
                                   << u"10"_qs;
        TrayState waiting;
        waiting.box_waiting = true;
        QTest::newRow("a box waits") << waiting
                                     << u"Bộ nhắc nghỉ đang dừng\n"_qs + none
                                            + u"\nCó thông báo đang chờ: mở cửa sổ để xem."_qs
                                     << QString();
    }
    // QTEST compares each call with the column of that name in the current row.
    void tooltip_and_clock()
    {
        QFETCH(TrayState, state);
        QTEST(tray_tooltip(state), "tooltip");
        QTEST(tray_clock(state), "clock");
    }

    // The mark takes the warning line's tint in the upper right corner; the
    // clock is light on a dark band at the bottom; nothing is drawn where
    // neither is.
    void the_image_draws_the_mark_and_the_clock()
    {
        // A null icon leaves only what the state draws, so pixels nothing touches have alpha 0.
        const QIcon none;
        const QImage plain = tray_image(none, 32, TrayState{});
        // The stopped state draws neither the mark nor the clock: a spot in the mark's corner and
        // one in the clock's band both stay transparent.
        QCOMPARE(plain.pixelColor(26, 5).alpha(), 0);
        QCOMPARE(plain.pixelColor(16, 28).alpha(), 0);

        TrayState state = counting(2699);
        const CellColours overdue = nearness_colours(Nearness::Overdue);
        state.attention = u"Lưu ý: 1 gói đã quá hạn."_qs;
        state.attention_fill = overdue.background;
        state.attention_outline = overdue.text;
        const QImage image = tray_image(none, 32, state);
        // With the warning set, the corner pixel takes the overdue fill.
        QCOMPARE(image.pixelColor(26, 6).rgb(), overdue.background.rgb());
        const QColor band = ui::colour(ui::HEADING_COLOUR);
        int band_pixels = 0;
        int light_pixels = 0;
        // Scans the bottom half of the 32-pixel image: more than 100 pixels in the heading colour
        // show the band, and more than 10 light pixels show the digits.
        for (int y = 16; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QColor c = image.pixelColor(x, y);
                band_pixels += c.rgb() == band.rgb();
                light_pixels += c.lightness() > 200;
            }
        }
        QVERIFY2(band_pixels > 100, qPrintable(QString::number(band_pixels)));
        QVERIFY2(light_pixels > 10, qPrintable(QString::number(light_pixels)));
        // Another number draws other digits.
        QVERIFY(tray_image(none, 32, counting(59)) != tray_image(none, 32, counting(2699)));
    }

    // The tray's state follows the break tab and the warning line; its
    // start and stop are the tab's own handler, its "Mở cửa sổ" shows the
    // window on the tab it had, and its "Thoát" is the window's close.
    void the_menu_does_what_the_window_does()
    {
        // Under these options the single subscription reads as overdue, which gives the tray its
        // warning line and the overdue fill.
        Scratch scratch;
        scratch.write_accepted(R"("subscriptions": [{"service": "A", "expiry": "2026-12-13", "note": ""}])");
        ClientOptions options = client_options(scratch, std::chrono::hours(1));
        options.tray = true;
        QWidget root;
        OskavinClient client(&root, std::move(options));
        QVERIFY(client.tray());
        QCOMPARE(client.tray()->state().attention, u"Lưu ý: 1 gói đã quá hạn."_qs);
        QCOMPARE(client.tray()->state().attention_fill, nearness_colours(Nearness::Overdue).background);
        QStringList texts;
        for (QAction *action : client.tray()->menu()->actions())
            if (!action->isSeparator())
                texts << action->text();
        // The pause entry appears in this list as its submenu's title.
        QCOMPARE(texts, (QStringList{u"Mở cửa sổ"_qs, u"Bắt đầu nhắc nghỉ"_qs, u"Tạm dừng nhắc nghỉ"_qs,
                                     u"Tự mở khi đăng nhập"_qs, u"Thoát"_qs}));
        // The pause's lengths, as the tab's pause button offers them, only
        // while a countdown counts.
        QMenu *pause = client.tray()->menu()->findChild<QMenu *>(QStringLiteral("tray_pause"));
        QVERIFY(pause);
        QStringList lengths;
        for (QAction *action : pause->actions())
            lengths << action->text();
        QCOMPARE(lengths, (QStringList{u"30 phút"_qs, u"1 giờ"_qs, u"2 giờ"_qs}));
        QVERIFY(!pause->menuAction()->isEnabled());

        // Start from the tray runs the tab's handler without a box. The tab's button reads stop,
        // and the log gets the start entry for the default 45 minutes. The tray's state follows
        // only after the event loop runs, hence QTRY.
        QAction *timer = tray_action(client, "tray_timer");
        QVERIFY(timer);
        QVERIFY(close_boxes_during([timer] { timer->trigger(); }).isEmpty());
        QVERIFY(timer_running(&root));
        QCOMPARE(timer_button(&root)->text(), u"Dừng"_qs);
        QCOMPARE(last_action(client), u"Bắt đầu bộ đếm nghỉ giải lao: 45 phút"_qs);
        QTRY_VERIFY(client.tray()->state().timer_running);
        QCOMPARE(client.tray()->state().time_left, 2700);
        QCOMPARE(timer->text(), u"Dừng nhắc nghỉ"_qs);
        QVERIFY(pause->menuAction()->isEnabled());
        // The second length, 1 hour, logs a 60-minute pause. While paused, the submenu is disabled
        // again, and the window stays hidden.
        pause->actions().at(1)->trigger();
        QCOMPARE(named<QPushButton>(&root, "pause_button")->text(), u"Tiếp tục"_qs);
        QCOMPARE(last_action(client), u"Tạm dừng nhắc nghỉ 60 phút"_qs);
        QTRY_VERIFY(client.tray()->state().paused);
        QVERIFY(client.tray()->state().timer_running);
        QVERIFY(!pause->menuAction()->isEnabled());
        QVERIFY(!root.isVisible());
        // Stop from the tray logs the stop entry and turns the item back into start.
        QVERIFY(close_boxes_during([timer] { timer->trigger(); }).isEmpty());
        QVERIFY(!timer_running(&root));
        QCOMPARE(last_action(client), u"Dừng bộ đếm nghỉ giải lao"_qs);
        QTRY_VERIFY(!client.tray()->state().timer_running);
        QCOMPARE(timer->text(), u"Bắt đầu nhắc nghỉ"_qs);

        // A refused start: the window comes first, and the tab's box over it.
        tabs(&root)->setCurrentIndex(2);
        minutes_entry(&root)->setText(u"abc"_qs);
        const std::size_t entries = client.data()["logs"].size();
        QVERIFY(entries > 0);
        const QList<ShownBox> boxes = close_boxes_during([timer] { timer->trigger(); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, u"Lỗi"_qs);
        QCOMPARE(boxes[0].window, &root);
        QVERIFY(root.isVisible());
        QVERIFY(client.data()["logs"].size() == entries);
        QCOMPARE(tabs(&root)->currentIndex(), 2);

        // A minimised window comes back as it was before: a maximised one
        // stays maximised.
        for (const Qt::WindowStates before : {Qt::WindowStates(), Qt::WindowStates(Qt::WindowMaximized)}) {
            root.setWindowState(before);
            root.setWindowState(before | Qt::WindowMinimized);
            QVERIFY(root.isMinimized());
            tray_action(client, "tray_open")->trigger();
            QCOMPARE(root.windowState(), before);
            QVERIFY(root.isVisible());
            QCOMPARE(tabs(&root)->currentIndex(), 2);
        }
        root.setWindowState(Qt::WindowNoState);

        // Quit sends the window exactly one close event, and the window ends hidden.
        CloseCounter counter;
        root.installEventFilter(&counter);
        tray_action(client, "tray_quit")->trigger();
        QCOMPARE(counter.closes, 1);
        QVERIFY(!root.isVisible());
    }

    // While one of the program's boxes is up, a choice of the tray's menu
    // does nothing behind it: the box comes to the front over its window,
    // to be answered first, and no second box comes.
    void choices_behind_a_box_do_nothing_data()
    {
        // Each tray item is tried, by object name; the pause row uses the first length in the
        // submenu.
        QTest::addColumn<QString>("item");
        QTest::newRow("Mở cửa sổ") << u"tray_open"_qs;
        QTest::newRow("Dừng nhắc nghỉ") << u"tray_timer"_qs;
        QTest::newRow("Tạm dừng 30 phút") << u"pause"_qs;
        QTest::newRow("Tự mở khi đăng nhập") << u"tray_login"_qs;
        QTest::newRow("Thoát") << u"tray_quit"_qs;
        // The window's own box for the same choice, pressed by assistive technology.
        QTest::newRow("login_box") << u"login_box"_qs;
    }
    void choices_behind_a_box_do_nothing()
    {
        QFETCH(QString, item);
        LoginScratch scratch;
        scratch.write_accepted();
        QWidget root;
        OskavinClient client(&root, scratch.login_options());
        QAction *timer = tray_action(client, "tray_timer");
        // The timer is started first, so a stop or a pause would show in the state afterwards.
        QVERIFY(close_boxes_during([timer] { timer->trigger(); }).isEmpty());
        QVERIFY(timer_running(&root));
        QMenu *pause = client.tray()->menu()->findChild<QMenu *>(u"tray_pause"_qs);
        // The login_box row presses the window's check box through its accessible press action
        // instead of a tray action.
        const bool from_tray = item != u"login_box"_qs;
        QAction *choice = item == u"pause"_qs ? pause->actions().first()
                                              : tray_action(client, item.toLatin1().constData());
        // Only the login_box row uses this interface; the tray rows check choice instead.
        QAccessibleInterface *login_box = QAccessible::queryAccessibleInterface(root.findChild<QCheckBox *>(item));
        QVERIFY(from_tray ? choice && choice->isEnabled() : login_box && login_box->actionInterface());
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // The data file's bytes before the choice, to show afterwards that nothing was saved.
        const QByteArray before = scratch.data_bytes();
        CloseCounter counter;
        root.installEventFilter(&counter);
        // Another window has the keyboard, and the main one is minimised,
        // when the choice is made.
        QWidget other;
        bool chosen = false;
        bool set_up = false;
        bool came_forward = false;
        int boxes_at_once = 0;
        // watch_boxes reports each box it sees and counts how many are up at once. On the first
        // box, a tray row gives the keyboard to another window, minimises the main one and makes
        // the choice while the box is modal. The box must then become the active window before it
        // is answered.
        const auto poll = watch_boxes(boxes_at_once, [&](QMessageBox *box) {
            if (!chosen) {
                chosen = true;
                if (from_tray) {
                    other.show();
                    other.activateWindow();
                    const bool others_turn = QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; });
                    root.showMinimized();
                    set_up = others_turn && root.isMinimized();
                    choice->trigger();
                } else {
                    set_up = true;
                    login_box->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                }
                came_forward = QTest::qWaitFor([&] { return QApplication::activeWindow() == box; });
                // Long enough for the click a press animates.
                QTest::qWait(400);
                box->buttons().first()->click();
            }
        });
        // An empty service field makes add raise the box that the choice is made behind.
        service_entry(&root)->clear();
        QTest::mouseClick(add_button(&root), Qt::LeftButton);
        // Runs queued slot calls, so anything a choice posted for later has happened before the
        // checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QTest::qWait(100);
        poll->stop();
        // Every effect a choice could have had is checked as absent: no close, the timer still
        // running and not paused, no login entry, neither login control ticked, and the data file
        // unchanged. The window must be back, shown and not minimised.
        QVERIFY(chosen && set_up);
        QCOMPARE(boxes_at_once, 1);
        QCOMPARE(counter.closes, 0);
        QVERIFY(timer_running(&root));
        QVERIFY(!client.tray()->state().paused);
        QVERIFY(!QFile::exists(scratch.entry));
        QVERIFY(!tray_action(client, "tray_login")->isChecked());
        QVERIFY(!root.findChild<QCheckBox *>(u"login_box"_qs)->isChecked());
        QCOMPARE(scratch.data_bytes(), before);
        QVERIFY(came_forward);
        QVERIFY(root.isVisible() && !root.isMinimized());
    }

    // A quiet start's boxes wait for the window, which the user may never
    // open: what they must know (here a copy kept aside by an earlier run)
    // comes up before the end when they end the program, and is kept for
    // the next start when a signal ends it.
    void boxes_still_waiting_at_the_end_data()
    {
        QTest::addColumn<bool>("by_signal");
        QTest::newRow("Thoát") << false;
        QTest::newRow("a signal") << true;
    }
    void boxes_still_waiting_at_the_end()
    {
        QFETCH(bool, by_signal);
        LoginScratch scratch;
        scratch.write_accepted();
        // The copy is named after the data file; mark_untold records it against the data path as
        // not yet told.
        const QString copy = scratch.dir.filePath(u"oskavin_client_data.json.changed-20261214-090000"_qs);
        QVERIFY(write_file(copy, "{}"));
        const std::string path = scratch.data_path().toStdString();
        QVERIFY(mark_untold(copy.toStdString(), path));
        ClientOptions options = scratch.login_options();
        // A quiet start keeps the window hidden, so the copy's box cannot show, and the tray marks
        // a box as waiting.
        options.quiet = true;
        QWidget root;
        OskavinClient client(&root, std::move(options));
        // Runs the start's queued calls, so the waiting box is in place before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(!root.isVisible());
        QVERIFY(client.tray()->state().box_waiting);

        // Quit shows the waiting box before the end and clears the untold record. Ending by signal
        // shows nothing and leaves the copy untold for the next start. Either way, the tray stops
        // reporting a waiting box.
        const QList<ShownBox> boxes = close_boxes_during([&client, by_signal] {
            if (by_signal)
                client.end_for_signal();
            else
                tray_action(client, "tray_quit")->trigger();
        });
        QCOMPARE(boxes.size(), by_signal ? 0 : 1);
        if (!by_signal) {
            QCOMPARE(boxes[0].title, u"Tệp dữ liệu đã bị thay đổi"_qs);
            QVERIFY2(boxes[0].text.contains(u"oskavin_client_data.json.changed-20261214-090000"_qs),
                     qPrintable(boxes[0].text));
        }
        const std::vector<std::string> untold = take_untold_copies(path);
        QCOMPARE(untold.size(), by_signal ? 1U : 0U);
        if (by_signal)
            QCOMPARE(QString::fromStdString(untold[0]), copy);
        QVERIFY(!client.tray()->state().box_waiting);
    }

    // A quiet start where there is no tray: the window opens minimised.
    void a_quiet_start_without_a_tray_opens_minimised()
    {
        Scratch scratch;
        scratch.write_accepted();
        // The tray object exists but is not shown, as where the system has no tray, so
        // show_at_start opens the window minimised instead of leaving it hidden.
        ClientOptions options = client_options(scratch);
        options.tray = true;
        options.quiet = true;
        QWidget root;
        OskavinClient client(&root, std::move(options));
        client.show_at_start();
        QTRY_VERIFY(root.isVisible());
        QVERIFY(root.isMinimized());
        QVERIFY(!client.tray()->shown());
    }

    // The entry's Exec names the program as the desktop entry format
    // quotes it, whatever its path holds; its Path is the folder as written.
    void the_entry_quotes_the_program_data()
    {
        // Each row holds a program path and the Exec line expected for it: the whole path quoted,
        // followed by --quiet.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << u"/usr/bin/oskavin"_qs << uR"(Exec="/usr/bin/oskavin" --quiet)"_qs;
        QTest::newRow("blank") << u"/opt/my apps/oskavin"_qs << uR"(Exec="/opt/my apps/oskavin" --quiet)"_qs;
        // Inside quotes a backslash escapes " ` $ \; the string's own escape
        // doubles each backslash again; a percent sign is doubled.
        QTest::newRow("reserved") << uR"(/home/x/"a" `b` $c \d/100%/oskavin)"_qs
                                  << uR"(Exec="/home/x/\\"a\\" \\`b\\` \\$c \\\\d/100%%/oskavin" --quiet)"_qs;
        // Non-ASCII letters go through unchanged, in UTF-8.
        QTest::newRow("Vietnamese") << u"/home/người dùng/oskavin"_qs << u"Exec=\"/home/người dùng/oskavin\" --quiet"_qs;
    }
    void the_entry_quotes_the_program()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        const QString folder = u"/home/an/dữ liệu"_qs;
        // The entry is split into lines and each key is checked as a whole line, so the order of
        // keys does not matter; only the group header must come first.
        const QStringList lines = QString::fromUtf8(login_start_entry(program, folder)).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(exec));
        QVERIFY(lines.contains(u"Path=/home/an/dữ liệu"_qs));
        QVERIFY(lines.contains(u"X-OSKAVIN-Login=true"_qs));
        QVERIFY(lines.contains(u"X-GNOME-Autostart-enabled=true"_qs));
        QVERIFY(lines.contains(u"X-KDE-autostart-after=panel"_qs));
        QCOMPARE(lines.first(), u"[Desktop Entry]"_qs);

        QTemporaryDir dir;
        const QString entry = dir.filePath(u"vn.oskavin.SubscriptionManager.desktop"_qs);
        // Writing the entry is expected to report no failure.
        QVERIFY(!write_login_start(entry, program, folder));
        // Read from the folder it names, the entry is Here. Read from any other folder, it is
        // Elsewhere and carries the folder it was written for.
        QCOMPARE(read_login_start(entry, folder).kind, LoginStart::Here);
        QCOMPARE(read_login_start(entry, u"/elsewhere"_qs).kind, LoginStart::Elsewhere);
        QCOMPARE(read_login_start(entry, u"/elsewhere"_qs).folder, folder);
        // When the system's validator is installed, any output from it, warnings included, fails
        // the test.
        const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_qs);
        if (validate.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess check;
        check.start(validate, {entry});
        QVERIFY(check.waitForFinished(30000));
        const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
        QVERIFY2(check.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
    }

    // Ticking and unticking write and remove the entry, and change nothing
    // in the data file; the window's box and the tray's item agree.
    void the_box_writes_and_removes_the_entry()
    {
        LoginScratch scratch;
        scratch.write_accepted();
        const QByteArray before = scratch.data_bytes();
        QWidget root;
        OskavinClient client(&root, scratch.login_options());
        QCheckBox *box = root.findChild<QCheckBox *>(u"login_box"_qs);
        QAction *item = tray_action(client, "tray_login");
        QVERIFY(box && item);
        QCOMPARE(box->text(), u"Tự mở khi đăng nhập"_qs);
        QCOMPARE(box->accessibleName(), box->text());
        QVERIFY(!box->isChecked() && !item->isChecked());

        // Ticking writes the entry into the scratch autostart folder without a box, and both the
        // check box and the tray item become ticked.
        QVERIFY(close_boxes_during([box] { box->click(); }).isEmpty());
        QVERIFY(QFile::exists(scratch.entry));
        QVERIFY(box->isChecked() && item->isChecked());
        const QStringList lines = QString::fromUtf8(file_bytes(scratch.entry)).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(u"Path="_qs + scratch.dir.path()));
        QVERIFY(lines.contains(u"Exec=\"/usr/bin/oskavin\" --quiet"_qs));

        // From the tray's menu, the other way.
        QVERIFY(close_boxes_during([item] { item->trigger(); }).isEmpty());
        QVERIFY(!QFile::exists(scratch.entry));
        QVERIFY(!box->isChecked() && !item->isChecked());
        // The data file's bytes are unchanged after both the write and the removal.
        QCOMPARE(scratch.data_bytes(), before);
        // The autostart folder stays; only the program's entry goes.
        QVERIFY(QDir(scratch.autostart).exists());
    }

    // An entry the user wrote is left alone; one of the program's own for
    // another folder shows unticked with that folder, and ticking moves it
    // here; an entry that cannot be written is told and the box stays.
    void entries_of_others_and_failures()
    {
        LoginScratch scratch;
        scratch.write_accepted();
        QVERIFY(QDir().mkpath(scratch.autostart));
        // An entry at the program's path without the X-OSKAVIN-Login line the program writes
        // counts as the user's. Ticking is refused with a box, and the file is left byte for byte.
        const QByteArray users = "[Desktop Entry]\nType=Application\nName=Mine\nExec=oskavin\n";
        QVERIFY(write_file(scratch.entry, users));
        {
            QWidget root;
            OskavinClient client(&root, scratch.login_options());
            QCheckBox *box = root.findChild<QCheckBox *>(u"login_box"_qs);
            QVERIFY(!box->isChecked());
            root.show();
            const QList<ShownBox> boxes = close_boxes_during([box] { box->click(); });
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].title, u"Không bật được"_qs);
            QCOMPARE(boxes[0].text, u"Không ghi được mục tự mở khi đăng nhập."_qs);
            QVERIFY(!box->isChecked());
            QCOMPARE(file_bytes(scratch.entry), users);
        }

        // An entry of the program's own, written for another folder, shows unticked with a tooltip
        // naming that folder. Ticking rewrites it for this folder and clears the tooltip.
        QVERIFY(!write_login_start(scratch.entry, u"/usr/bin/oskavin"_qs, u"/srv/khác"_qs));
        {
            QWidget root;
            OskavinClient client(&root, scratch.login_options());
            QCheckBox *box = root.findChild<QCheckBox *>(u"login_box"_qs);
            QVERIFY(!box->isChecked());
            QCOMPARE(box->toolTip(), u"Đang tự mở với tệp dữ liệu trong /srv/khác"_qs);
            QVERIFY(close_boxes_during([box] { box->click(); }).isEmpty());
            QVERIFY(box->isChecked());
            QVERIFY(box->toolTip().isEmpty());
            QCOMPARE(read_login_start(scratch.entry, scratch.dir.path()).kind, LoginStart::Here);
        }

        // The autostart folder is a file: the system's reason is behind "Hiện chi tiết...".
        QVERIFY(QFile::remove(scratch.entry) && QDir().rmdir(scratch.autostart));
        // A file where the folder should be makes creating the folder fail. The system's reason
        // goes into the box's details, and nothing is logged.
        QVERIFY(write_file(scratch.autostart, "not a folder"));
        QWidget root;
        OskavinClient client(&root, scratch.login_options());
        QCheckBox *box = root.findChild<QCheckBox *>(u"login_box"_qs);
        root.show();
        const QList<ShownBox> boxes = close_boxes_during([box] { box->click(); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, u"Không bật được"_qs);
        QVERIFY2(boxes[0].details.startsWith(u"mkdir: "_qs), qPrintable(boxes[0].details));
        QVERIFY(!box->isChecked());
        QVERIFY(last_action(client).isEmpty());
    }

    // The box stands in the tabs' row, which it leaves as it was, and the
    // keyboard reaches it.
    void the_box_moves_nothing()
    {
        LoginScratch scratch;
        scratch.write_accepted();
        QWidget root;
        OskavinClient client(&root, scratch.login_options());
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTabWidget *tab_widget = tabs(&root);
        QCheckBox *box = root.findChild<QCheckBox *>(u"login_box"_qs);
        QVERIFY(box->isVisible());
        const QRect page = tab_widget->currentWidget()->geometry();
        const QRect bar = tab_widget->tabBar()->geometry();
        // The box sits to the right of the tab bar, in the tabs' corner.
        QVERIFY(box->geometry().left() > bar.right());

        QWidget *widget = tab_widget;
        bool reached = false;
        // Follows the focus chain from the tab widget, for at most 200 steps, to show that the
        // keyboard reaches the box.
        for (int i = 0; i < 200 && !reached; ++i) {
            widget = widget->nextInFocusChain();
            reached = widget == box;
        }
        QVERIFY(reached);
        QVERIFY(box->focusPolicy() & Qt::TabFocus);

        // The corner widget is removed, the box hidden and the layout flushed; the page and the
        // tab bar must stay where they were, which shows the box took no room from them.
        tab_widget->setCornerWidget(nullptr, Qt::TopRightCorner);
        box->hide();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(tab_widget->currentWidget()->geometry(), page);
        QCOMPARE(tab_widget->tabBar()->geometry(), bar);
    }
};

OSKAVIN_TEST_MAIN(TrayTest)
#include "test_tray.moc"
