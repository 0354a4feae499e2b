// On a real X server with a window manager: a completed countdown's alert is
// kept above other windows (the window manager's _NET_WM_STATE says ABOVE),
// and the main window is not.
#include "app/main_window.h"
#include "app/oskavin_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

QString wm_state(QWidget *window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(5000);
    return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

QWidget *alert_window()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral(u"OSKAVIN - Nhắc nghỉ"))
            return w;
    return nullptr;
}

} // namespace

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

    oskavin::MainWindow root;
    oskavin::OskavinClient client(&root, options);
    root.show();
    if (!QTest::qWaitForWindowExposed(&root))
        return 2;
    client.minutes_entry()->setText(QStringLiteral("1"));
    client.timer_button()->click();

    QWidget *alert = nullptr;
    QString state;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        QTest::qWait(50);
        if (!alert)
            alert = alert_window();
        if (alert && (state = wm_state(alert)).contains(QStringLiteral("_NET_WM_STATE_ABOVE")))
            break;
    }
    const QString main_state = wm_state(&root);
    std::printf("alert: %s\nmain window: %s\n", qPrintable(state), qPrintable(main_state));
    const bool ok = alert && state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))
        && !main_state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
    std::printf("%s\n", ok ? "1 passed, 0 failed" : "0 passed, 1 failed");
    return ok ? 0 : 1;
}
