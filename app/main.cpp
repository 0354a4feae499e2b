#include "app/desktop/exit_signals.h"
#include "app/desktop/login_start.h"
#include "app/desktop/platform_choice.h"
#include "app/desktop/qt_translation.h"
#include "app/desktop/single_instance.h"
#include "app/main_window.h"
#include "app/oskavin_client.h"
#include "product/identity.h"
#include "reminder/break_desktop.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QThreadPool>

#include <utility>

int main(int argc, char *argv[])
{
    oskavin::prefer_x_platform_under_wayland();
    QApplication application(argc, argv);
    // The raster engine hands the tall fills of a paint to the global pool,
    // which starts a thread per core for them, each with a stack and an
    // allocator arena of its own that it keeps; one is enough for fills of
    // this window's size.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // Its one argument of its own, besides Qt's: the quiet start of a login,
    // with only the tray icon shown. Any other is ignored.
    const bool quiet = QCoreApplication::arguments().mid(1).contains(QString::fromUtf16(oskavin::QUIET_START_OPTION));
    // The program ends when its main window closes (the application object
    // sees to it), not when the last window shown goes: a quiet start has
    // none, and a break alert may be the only one.
    QApplication::setQuitOnLastWindowClosed(false);
    oskavin::install_qt_translation(application);
    QApplication::setApplicationName(QStringLiteral("oskavin"));
    QApplication::setApplicationVersion(QString::fromUtf16(oskavin::VERSION));
    QApplication::setOrganizationName(QStringLiteral("OSKAVIN"));
    // Lets window managers and compositors match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf16(oskavin::APP_ID));
    // Read as the PNG files they are: a reader left to find their format
    // itself loads every image plugin the system has, and their libraries.
    // The window's icon is every size the window system is sent: frames,
    // task bars and the tray draw it at 16 to 64 pixels, task switchers at
    // up to 128. Launchers take the desktop entry's themed icon instead,
    // which has the larger sizes.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        QImageReader png(QStringLiteral(":/icons/oskavin-%1.png").arg(size), "png");
        png.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(png.read()));
    }
    QApplication::setWindowIcon(icon);

    // A second start on the same data file brings the first to the front and ends.
    oskavin::SingleInstance instance(oskavin::ClientOptions{}.data_path);
    if (!instance.claim())
        return 0;
    oskavin::MainWindow root;
    oskavin::ClientOptions options;
    options.desktop_notifications = true;
    options.break_desktop = oskavin::system_break_desktop();
    options.tray = true;
    options.quiet = quiet;
    oskavin::OskavinClient client(&root, std::move(options));
    if (client.cannot_read()) {
        client.tell_cannot_read();
        return 1;
    }
    instance.set_window(&root);
    oskavin::handle_exit_signals(&client, [&client] { client.end_for_signal(); });
    client.show_at_start();
    return application.exec();
}
