#include "app/exit_signals.h"
#include "app/main_window.h"
#include "app/oskavin_client.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // The program takes no arguments of its own; only Qt's are read.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("oskavin"));
    QApplication::setApplicationVersion(QString::fromUtf16(oskavin::VERSION));
    QApplication::setOrganizationName(QStringLiteral("OSKAVIN"));
    // Lets window managers and compositors match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vn.oskavin.SubscriptionManager"));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/oskavin-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    oskavin::MainWindow root;
    oskavin::OskavinClient client(&root);
    oskavin::handle_exit_signals(client);
    root.show();
    return application.exec();
}
