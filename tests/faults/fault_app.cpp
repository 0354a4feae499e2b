// The program put together as its own entry point does: the main window, the
// application object and the same signal handling. It is driven by lines on
// stdin and tells what happens on stdout, so that a test can change the disk
// under it, send it signals and see how it ends.
//
// Argument: the data file's path. Commands:
//   accept      ticks the agreement's box and presses its button
//   add NAME    types a subscription and presses "Thêm gói"
//   edit NAME   opens an editor on the first row's name and types NAME into
//               it, leaving it open
//   close       closes the main window as the user does
//   click TEXT  presses the button TEXT of the box that is up
// Output: "ready"; "box TITLE|TEXT" for every message box (a box with one
// button, besides the toggle of its details, is closed with it at once, one
// with more waits for "click"), then "details REASON" for a box that shows
// the system's reason on request;
// "done unsaved=0|1" once a command and what it left queued have run.

#include "app/desktop/exit_signals.h"
#include "app/main_window.h"
#include "app/oskavin_client.h"
#include "store/client_store.h"
#include "subscriptions/subscriptions_tab.h"
#include "support/widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <unistd.h>

using oskavin::test::expiry_entry;
using oskavin::test::service_entry;
using oskavin::test::subs_tree;

namespace {

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QPushButton *button_with_text(QWidget *root, const QString &text)
{
    for (auto *button : root->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    oskavin::ClientOptions options;
    options.data_path = QCoreApplication::arguments().value(1).toStdString();

    oskavin::MainWindow root;
    oskavin::OskavinClient client(&root, options);

    QPointer<QMessageBox> reported;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &application, [&reported] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == reported)
            return;
        reported = box;
        say(QStringLiteral("box ") + box->windowTitle() + QLatin1Char('|') + box->text());
        if (!box->detailedText().isEmpty())
            say(QStringLiteral("details ") + box->detailedText());
        // The toggle that shows a failure's reason closes nothing.
        QList<QAbstractButton *> closing;
        for (QAbstractButton *button : box->buttons())
            if (box->buttonRole(button) != QMessageBox::ActionRole)
                closing.append(button);
        if (closing.size() == 1)
            closing.first()->click();
    });
    poll.start();

    if (client.cannot_read()) {
        client.tell_cannot_read();
        return 1;
    }
    oskavin::handle_exit_signals(&client, [&client] { client.end_for_signal(); });
    root.show();

    // Told once the command's boxes, shown after it, have been closed.
    std::function<void()> done = [&client, &done] {
        QTimer::singleShot(10, &client, [&client, &done] {
            if (QApplication::activeModalWidget())
                done();
            else
                say(QStringLiteral("done unsaved=%1").arg(client.store().unsaved() ? 1 : 0));
        });
    };
    const auto run = [&](const QString &line) {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (command == QStringLiteral("add")) {
            service_entry(client.root)->setText(rest);
            expiry_entry(client.root)->setText(QStringLiteral("2027-1-1"));
            button_with_text(&root, QString::fromUtf8("Thêm gói"))->click();
            done();
        } else if (command == QStringLiteral("edit")) {
            QTableView *table = subs_tree(client.root);
            auto *tab = root.findChild<oskavin::SubscriptionsTab *>();
            if (tab && table) {
                const QModelIndex cell = table->model()->index(0, 0);
                tab->start_edit(cell);
                if (auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(cell)))
                    editor->setText(rest);
            }
            done();
        } else if (command == QStringLiteral("accept")) {
            if (auto *box = root.findChild<QCheckBox *>())
                box->setChecked(true);
            if (QPushButton *button = button_with_text(&root, QString::fromUtf8("Đồng ý và mở phần mềm")))
                button->click();
            done();
        } else if (command == QStringLiteral("close")) {
            root.close();
        } else if (command == QStringLiteral("click") && reported) {
            if (QPushButton *button = button_with_text(reported, rest))
                button->click();
        }
    };

    ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
    QByteArray pending;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(0, buffer, sizeof buffer)) > 0)
            pending.append(buffer, n);
        if (n == 0)
            input.setEnabled(false);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            run(line);
        }
    });
    say(QStringLiteral("ready"));
    return application.exec();
}
