// On a real X server with a window manager: a completed countdown's alert is
// kept above other windows (the window manager's _NET_WM_STATE says ABOVE),
// and the main window is not; the alert asks for attention (DEMANDS_ATTENTION),
// comes up centred on the screen rather than where the window manager puts
// new windows, and leaves the keyboard with the main window.
#include "app/main_window.h"
#include "app/oskavin_client.h"
#include "reminder/break_desktop.h"
#include "support/widgets.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <optional>
#include <cstdlib>

using oskavin::test::minutes_entry;
using oskavin::test::timer_button;

namespace {

QString wm_state(QWidget *window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(5000);
    return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

QList<QWidget *> alert_windows()
{
    QList<QWidget *> alerts;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral(u"OSKAVIN - Nhắc nghỉ"))
            alerts << w;
    return alerts;
}

QWidget *alert_window()
{
    const QList<QWidget *> alerts = alert_windows();
    return alerts.isEmpty() ? nullptr : alerts.first();
}

// The window's place once the window manager has shown it and stopped
// moving it, or null when it never did in 20 s. Qt does not always learn of
// the frame, so the window itself is watched.
std::optional<QRect> settled(QWidget *window)
{
    QElapsedTimer waiting;
    waiting.start();
    QRect last;
    int still = 0;
    // Ten looks at the same place, half a second, are taken as settled.
    while (waiting.elapsed() < 20000 && still < 10) {
        QTest::qWait(50);
        const bool shown = window->windowHandle() && window->windowHandle()->isExposed();
        still = shown && window->geometry() == last ? still + 1 : 0;
        last = window->geometry();
    }
    if (still < 10)
        return std::nullopt;
    return last;
}

} // namespace

// With "fits": on a screen smaller than the window's usual size, the main
// window, frame and title bar included, comes up inside the screen's
// available area once the window manager has framed it.
int window_fits(QWidget &root)
{
    root.show();
    if (!QTest::qWaitForWindowExposed(&root))
        return 2;
    // Framed, and then placed: the frame inside the screen, or 20 s gone.
    const auto placed = [&root] {
        return root.frameGeometry().height() > root.height()
            && root.screen()->availableGeometry().contains(root.frameGeometry());
    };
    static_cast<void>(QTest::qWaitFor(placed, 20000));
    const QRect area = root.screen()->availableGeometry();
    const QRect frame = root.frameGeometry();
    std::printf("screen %dx%d, frame %d,%d %dx%d, window %dx%d\n", area.width(), area.height(), frame.x(), frame.y(),
                frame.width(), frame.height(), root.width(), root.height());
    const bool framed = frame.height() > root.height();
    const bool inside = area.contains(frame);
    std::printf("%s: the window manager framed the window\n%s: the frame is inside the screen\n",
                framed ? "PASS" : "FAIL", inside ? "PASS" : "FAIL");
    return framed && inside ? 0 : 1;
}

// With "cascade": a second alert, opened while the first is still up,
// stands a step down and to the right of it, both inside the screen.
int alerts_cascade(oskavin::OskavinClient &client)
{
    // Both alerts have frames alike, so their windows stand as their frames do.
    std::optional<QRect> windows[2];
    QList<QWidget *> alerts;
    for (int n = 0; n < 2; ++n) {
        timer_button(client.root)->click();
        if (!QTest::qWaitFor([n] { return alert_windows().size() == n + 1; }, 20000)) {
            std::printf("FAIL: alert %d did not open\n", n + 1);
            return 1;
        }
        for (QWidget *alert : alert_windows())
            if (!alerts.contains(alert))
                alerts << alert;
        windows[n] = settled(alerts.last());
        if (!windows[n]) {
            std::printf("FAIL: alert %d was never shown\n", n + 1);
            return 1;
        }
    }
    const QRect area = alerts.first()->screen()->availableGeometry();
    const QPoint step = windows[1]->topLeft() - windows[0]->topLeft();
    std::printf("screen %dx%d, windows at %d,%d and %d,%d, %dx%d\n", area.width(), area.height(), windows[0]->x(),
                windows[0]->y(), windows[1]->x(), windows[1]->y(), windows[1]->width(), windows[1]->height());
    const bool apart = step.x() >= 16 && step.y() >= 16;
    const bool inside = area.contains(alerts[0]->frameGeometry()) && area.contains(alerts[1]->frameGeometry());
    std::printf("%s: the second alert cascades from the first\n%s: both are inside the screen\n",
                apart ? "PASS" : "FAIL", inside ? "PASS" : "FAIL");
    return apart && inside ? 0 : 1;
}

// Runs `program` with `arguments` and says whether it ended well.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The idle time the desktop tells, or nothing when no source answers.
std::optional<qint64> idle_told(oskavin::PresenceSource &presence)
{
    std::optional<qint64> told;
    bool unknown = false;
    QObject context;
    QObject::connect(&presence, &oskavin::PresenceSource::answered, &context,
                     [&told](qint64 idle_ms, bool) { told = idle_ms; });
    QObject::connect(&presence, &oskavin::PresenceSource::unanswered, &context, [&unknown] { unknown = true; });
    presence.ask();
    if (!QTest::qWaitFor([&] { return told || unknown; }, 20000))
        std::printf("no answer in 20 s\n");
    return told;
}

// With "idle": on a desktop whose session bus has neither GNOME's idle
// monitor nor a screen saver, the idle time comes from the X server; it
// grows while nobody touches the computer and starts again at an input
// through XTest.
int idle_from_the_x_server()
{
    const oskavin::BreakDesktop desktop = oskavin::system_break_desktop();
    QTest::qWait(2500);
    const std::optional<qint64> before = idle_told(*desktop.presence);
    // No more idle time can follow the input than the time since just
    // before it, however long the input and the answer take.
    QElapsedTimer since_input;
    since_input.start();
    if (!run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("200"),
                                         QStringLiteral("150")})) {
        std::printf("FAIL: xdotool did not move the pointer\n");
        return 1;
    }
    const std::optional<qint64> after = idle_told(*desktop.presence);
    const qint64 bound = since_input.elapsed();
    std::printf("idle %lld ms, then %lld ms after the input, %lld ms after it began\n", before.value_or(-1),
                after.value_or(-1), static_cast<long long>(bound));
    const bool grew = before && *before >= 2000;
    // The X server counts in whole milliseconds, on a clock of its own.
    const bool reset = after && *after <= bound + 10;
    std::printf("%s: the idle time grows without input\n%s: an input starts it again\n", grew ? "PASS" : "FAIL",
                reset ? "PASS" : "FAIL");
    return grew && reset ? 0 : 1;
}

// With "fullscreen": a run that ends while a full-screen window of the
// test's own is active keeps its alert, and the tab says why; once the
// window leaves full screen the alert opens, logged then.
int no_alert_over_full_screen(oskavin::OskavinClient &client)
{
    const oskavin::BreakDesktop desktop = oskavin::system_break_desktop();
    QWidget presentation;
    presentation.setWindowTitle(QStringLiteral(u"Trình chiếu"));
    presentation.resize(400, 300);
    presentation.show();
    if (!QTest::qWaitForWindowExposed(&presentation))
        return 2;
    const QString id = QStringLiteral("0x%1").arg(presentation.winId(), 0, 16);
    const auto full_screen = [&id](const char *change) {
        return run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-b"),
                                              QString::fromLatin1(change) + QStringLiteral(",fullscreen")})
            && run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), id});
    };
    int failed = 0;
    const auto check = [&failed](bool ok, const char *what) {
        std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
        failed += ok ? 0 : 1;
        return ok;
    };
    if (!check(full_screen("add"), "wmctrl makes the window full screen")
        || !check(QTest::qWaitFor([&] { return desktop.full_screen_active(); }, 20000),
                  "the active window is seen full screen"))
        return 1;
    const auto logged = [&client] {
        QStringList actions;
        const auto data = client.data();
        for (const auto &entry : data["logs"])
            actions << QString::fromStdString(entry["action"].get<std::string>());
        return actions;
    };
    auto *line = client.root->findChild<QLabel *>(QStringLiteral("break_status"));
    timer_button(client.root)->click();
    // The tab is not the page shown: the line is shown on it, not hidden.
    check(QTest::qWaitFor([&] { return line && !line->isHidden()
                                       && line->text() == QStringLiteral(u"Sẽ nhắc nghỉ khi bạn thoát chế độ toàn màn hình."); },
                          20000),
          "the tab says the alert waits for full screen to end");
    // Several looks at the full-screen window find it still there.
    QTest::qWait(3000);
    check(!alert_window(), "no alert opens over the full-screen window");
    check(logged() == QStringList{QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: 1 phút")}, "nor is it logged");
    check(full_screen("remove"), "wmctrl takes the window out of full screen");
    check(QTest::qWaitFor([] { return alert_window() != nullptr; }, 20000), "then the alert opens");
    check(logged().value(1) == QStringLiteral(u"Hiển thị thông báo nghỉ giải lao"), "and is logged");
    check(line && line->isHidden(), "and the line under the clock goes");
    return failed == 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    oskavin::ClientOptions options;
    options.data_path = dir.filePath(QStringLiteral("oskavin_client_data.json")).toStdString();
    options.tick = std::chrono::milliseconds(1);
    QFile file(QString::fromStdString(options.data_path));
    if (!file.open(QIODevice::WriteOnly) || file.write("{\"eula_accepted\": true}") <= 0)
        return 2;
    file.close();

    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "idle")
        return idle_from_the_x_server();
    if (mode == "fullscreen")
        options.break_desktop = oskavin::system_break_desktop();
    oskavin::MainWindow root;
    oskavin::OskavinClient client(&root, options);
    if (mode == "fits")
        return window_fits(root);
    root.show();
    if (!QTest::qWaitForWindowExposed(&root))
        return 2;
    QApplication::setActiveWindow(&root);
    if (!QTest::qWaitForWindowActive(&root))
        return 2;
    QCursor::setPos(QPoint(40, 60));
    minutes_entry(client.root)->setText(QStringLiteral("1"));
    if (mode == "cascade")
        return alerts_cascade(client);
    if (mode == "fullscreen")
        return no_alert_over_full_screen(client);
    timer_button(client.root)->click();

    QWidget *alert = nullptr;
    QString state;
    QElapsedTimer clock;
    clock.start();
    const auto settled = [&state] {
        return state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))
            && state.contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION"));
    };
    // A hang guard only: the loop ends once the window manager has it.
    while (clock.elapsed() < 60000) {
        QTest::qWait(50);
        if (!alert)
            alert = alert_window();
        if (alert && (state = wm_state(alert), settled()))
            break;
    }
    QTest::qWait(200);
    const QString main_state = wm_state(&root);
    std::printf("alert: %s\nmain window: %s\n", qPrintable(state), qPrintable(main_state));
    int failed = 0;
    const auto check = [&failed](bool ok, const char *what) {
        std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
        failed += ok ? 0 : 1;
    };
    check(alert && state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), "the alert is kept above");
    check(!main_state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), "the main window is not");
    check(alert && state.contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION")), "the alert asks for attention");
    if (alert) {
        // The alert's frame is known once the window manager has framed it;
        // until then Qt may report a frame of 1 by 1 around a window that
        // already has its size and place, and then the window itself counts.
        QElapsedTimer framing;
        framing.start();
        while (alert->frameGeometry().width() < alert->width() && framing.elapsed() < 5000)
            QTest::qWait(50);
        const QRect frame = alert->frameGeometry().width() >= alert->width() ? alert->frameGeometry() : alert->geometry();
        // Centred with its frame; the title bar may move it by half its height.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        const QPoint offset = frame.center() - centre;
        std::printf("alert frame %d,%d %dx%d, %d,%d from the screen's centre\n", frame.x(), frame.y(), frame.width(),
                    frame.height(), offset.x(), offset.y());
        check(std::abs(offset.x()) <= 2 && std::abs(offset.y()) <= 20, "the alert is centred on the screen");
    }
    check(QApplication::activeWindow() == &root, "the main window keeps the keyboard");
    std::printf("%d passed, %d failed\n", 5 - failed, failed);
    return failed == 0 ? 0 : 1;
}
