// The timer tab and its store in a window that ends the program when it
// closes, as the main window does: the last save, then the event loop's end.
// Countdowns are started through the tab's widgets. Once the last
// countdown's worker is asleep the window is closed, as a user closes it,
// and the program must end at once.
//
// Arguments: the tick in milliseconds, and how many one-minute runs to see
// through to their alerts (left open) before the last countdown starts.

#include "reminder/break_alert.h"
#include "reminder/timer_tab.h"
#include "store/client_store.h"
#include "support/widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>

using oskavin::test::countdown_label;
using oskavin::test::minutes_entry;
using oskavin::test::timer_button;
using oskavin::test::timer_running;

namespace {

class ExitWindow final : public QWidget {
public:
    explicit ExitWindow(oskavin::ClientStore &store) : store_(store) {}

protected:
    // The window's close ends the program, whatever other windows are open.
    void closeEvent(QCloseEvent *event) override
    {
        const bool kept = !store_.unsaved() || store_.save_client_data();
        event->accept();
        QCoreApplication::exit(kept ? 0 : 1);
    }

private:
    oskavin::ClientStore &store_;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const std::chrono::milliseconds tick(arguments.value(1).toInt());
    const qsizetype alerts_wanted = arguments.value(2).toInt();

    // The data file in the working directory, as the program reads it.
    oskavin::ClientStore store;
    store.load_client_data();
    ExitWindow root(store);
    auto *layout = new QVBoxLayout(&root);
    layout->addWidget(new oskavin::TimerTab(store, tick));
    root.show();

    const auto start = [&root](const QString &minutes) {
        minutes_entry(&root)->setText(minutes);
        timer_button(&root)->click();
    };
    const auto alerts = [&root] { return root.findChildren<oskavin::BreakAlert *>().size(); };
    qsizetype started = 0;
    bool last_started = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &root, [&] {
        // Each run starts once the one before has ended and its alert is up.
        if (!last_started && !timer_running(&root) && alerts() == started) {
            if (started < alerts_wanted) {
                start(QStringLiteral("1"));
                ++started;
            } else {
                start(QStringLiteral("45"));
                last_started = true;
            }
        }
        // The worker posts the full time first and then sleeps a whole tick.
        if (last_started && countdown_label(&root)->text() != QStringLiteral("00:00:00")) {
            poll.stop();
            std::fputs("closing\n", stdout);
            std::fflush(stdout);
            root.close();
        }
    });
    poll.start();
    return application.exec();
}
