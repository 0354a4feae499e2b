// The program's main window and application object, put together as the
// program's own entry point does, with countdowns started through the tab's
// widgets. Once the last countdown's worker is asleep the window is closed,
// as a user closes it, and the program must end at once.
//
// Arguments: the tick in milliseconds, and how many one-minute runs to see
// through to their alerts (left open) before the last countdown starts.

#include "app/main_window.h"
#include "app/oskavin_client.h"
#include "reminder/break_alert.h"
#include "support/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

using oskavin::test::countdown_label;
using oskavin::test::minutes_entry;
using oskavin::test::tabs;
using oskavin::test::timer_button;
using oskavin::test::timer_running;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    oskavin::ClientOptions options;
    options.tick = std::chrono::milliseconds(arguments.value(1).toInt());
    const qsizetype alerts_wanted = arguments.value(2).toInt();

    oskavin::MainWindow root;
    oskavin::OskavinClient client(&root, options);
    root.show();
    tabs(client.root)->setCurrentIndex(1);

    const auto start = [&client](const QString &minutes) {
        minutes_entry(client.root)->setText(minutes);
        timer_button(client.root)->click();
    };
    const auto alerts = [&root] { return root.findChildren<oskavin::BreakAlert *>().size(); };
    qsizetype started = 0;
    bool last_started = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &root, [&] {
        // Each run starts once the one before has ended and its alert is up.
        if (!last_started && !timer_running(client.root) && alerts() == started) {
            if (started < alerts_wanted) {
                start(QStringLiteral("1"));
                ++started;
            } else {
                start(QStringLiteral("45"));
                last_started = true;
            }
        }
        // The worker posts the full time first and then sleeps a whole tick.
        if (last_started && countdown_label(client.root)->text() != QStringLiteral("00:00:00")) {
            poll.stop();
            std::fputs("closing\n", stdout);
            std::fflush(stdout);
            root.close();
        }
    });
    poll.start();
    return application.exec();
}
