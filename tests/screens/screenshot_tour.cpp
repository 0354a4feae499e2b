// Opens the program's screens one after another on a real display and saves
// a picture of the whole screen for each: the agreement, the three tabs with
// a realistic document, a running countdown and the break alert.
#include "app/main_window.h"
#include "app/oskavin_client.h"
#include "app/tray_icon.h"
#include "store/data_file.h"
#include "support/dark_palette.h"
#include "support/widgets.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QPushButton>
#include <QPalette>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace oskavin;
using oskavin::test::minutes_entry;
using oskavin::test::service_entry;
using oskavin::test::tabs;

namespace {

// Folder given as the program's only argument. It is set once in main before any shot, and every
// picture is saved into it.
QString out_dir;

// Each shot first runs the event loop for 700 ms so the windows can show and repaint. It then
// grabs window 0, which is the whole screen rather than one window, and saves it as name.png. A
// save that fails is only reported on standard output with FAILED and the path, and the tour goes
// on to the next screen.
void shoot(const char *name)
{
    QTest::qWait(700);
    const QString path = out_dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
    const bool ok = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
}

// The data the used screens are shot with, written into the data file before those windows open.
// Measured from the fixed clock day 2026-12-15, some expiries lie weeks before it, some days after
// it and some months later. The records differ in which of price, currency, cycle, auto_renew and
// remind_days they carry. One expiry has no zero padding, and one names 2026-02-30, a day that
// does not exist.
const char *const DOCUMENT = R"({
  "eula_accepted": true,
  "eula_accepted_at": "2026-11-02 08:30:12",
  "subscriptions": [
    {"service": "Netflix Gia đình 4K", "expiry": "2026-11-28", "note": "Chia sẻ với 3 người trong nhà", "price": "260000", "cycle": "monthly", "auto_renew": true},
    {"service": "Zing MP3 VIP", "expiry": "2026-12-19", "note": "Sắp hết hạn, nhớ gia hạn"},
    {"service": "Spotify Premium Duo", "expiry": "2026-12-15", "note": "Gia hạn bằng thẻ Visa", "price": "79000", "cycle": "monthly"},
    {"service": "Google One 2TB", "expiry": "2026-11-30", "note": "Quên gia hạn, cần kiểm tra ảnh"},
    {"service": "VieON VIP", "expiry": "2027-3-1", "note": "Gói năm, khuyến mãi Tết", "price": "1079000", "cycle": "yearly", "remind_days": 30},
    {"service": "FPT Play Max", "expiry": "2026-02-30", "note": "Ngày nhập tay bị sai"},
    {"service": "Microsoft 365 Family", "expiry": "2027-06-15", "note": "", "price": "9.99", "currency": "USD", "cycle": "monthly", "auto_renew": true}
  ],
  "logs": [
    {"time": "2026-11-02 08:30:12", "action": "Người dùng đã chấp nhận EULA"},
    {"time": "2026-11-02 08:31:40", "action": "Thêm gói số: Netflix Gia đình 4K - hết hạn 2026-12-28"},
    {"time": "2026-11-02 08:32:05", "action": "Thêm gói số: Spotify Premium Duo - hết hạn 2026-12-15"},
    {"time": "2026-11-02 09:00:00", "action": "Bắt đầu bộ đếm nghỉ giải lao: 45 phút"},
    {"time": "2026-11-02 09:45:00", "action": "Hiển thị thông báo nghỉ giải lao"},
    {"time": "2026-11-20 14:10:33", "action": "Xóa gói số: YouTube Premium"}
  ]
})";

// Returns the first push button under root whose text equals the label exactly, or null when none
// does. Callers click the result without a check, so each label asked for must be on screen.
QPushButton *button(QWidget *root, const QString &text)
{
    for (auto *b : root->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Every client in the tour keeps its data file in the given folder and reads a clock that always
// answers 2026-12-15 10:15. Dates and countdowns therefore look the same on each run; only the
// tick differs between shots.
ClientOptions options_in(const QString &dir, std::chrono::nanoseconds tick)
{
    ClientOptions options;
    options.data_path = (dir + QStringLiteral("/oskavin_client_data.json")).toStdString();
    options.clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(10, 15, 0)); };
    options.tick = tick;
    return options;
}

// The tray icon on a panel (take-screenshots starts one), during a
// countdown, with packages that need attention, and its menu open.
void tour_tray(const QString &dir, const QTemporaryDir &scratch)
{
    ClientOptions options = options_in(dir, std::chrono::seconds(1));
    options.tray = true;
    // The autostart folder points into the scratch directory, so whatever the client writes there
    // is removed with it when main returns.
    options.autostart_dir = scratch.filePath(QStringLiteral("autostart"));
    MainWindow root;
    OskavinClient client(&root, std::move(options));
    root.show();
    tabs(client.root)->setCurrentIndex(1);
    minutes_entry(client.root)->setText(QStringLiteral("25"));
    // The 25-minute countdown is started before the shot so that the tray shows it running.
    button(&root, QStringLiteral(u"Bắt đầu"))->click();
    QTest::qWait(1500);
    if (QSystemTrayIcon *icon = client.tray() ? client.tray()->findChild<QSystemTrayIcon *>() : nullptr) {
        // The menu opens above the icon, as a panel at the bottom opens it.
        QMenu *menu = client.tray()->menu();
        const QRect place = icon->geometry();
        const QSize size = menu->sizeHint();
        // The popup's corner sits a menu's size plus 8 pixels above and to the left of the icon.
        // For an icon at (1800, 1050) and a 200 by 150 menu, it opens at (1592, 892).
        menu->popup(QPoint(place.left() - size.width() - 8, place.top() - size.height() - 8));
        shoot("tray");
        client.tray()->menu()->hide();
    } else {
        // Without a tray icon only a failure line is printed, and the countdown is still stopped
        // below.
        std::printf("FAILED no tray icon\n");
    }
    button(&root, QStringLiteral(u"Dừng"))->click();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Exactly one argument, the output folder, is required; otherwise main returns 2 before any
    // shot is taken.
    if (argc != 2)
        return 2;
    out_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out_dir);
    // Every data folder of the tour lives in this temporary directory, which is removed when main
    // returns.
    QTemporaryDir scratch;
    QIcon icon;
    // The window icon gets one image per size from 16 to 256 pixels, from the folder that
    // OSKAVIN_ICONS names at build time.
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(OSKAVIN_ICONS "/oskavin-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    // With OSKAVIN_TOUR_TRAY set, only the tray picture is taken, after the data file has been
    // written.
    const bool tray_only = qEnvironmentVariableIsSet("OSKAVIN_TOUR_TRAY");
    if (!tray_only) {
        // The agreement is shot with a fresh, empty folder, where no data file exists yet. The
        // document written below has eula_accepted set to true.
        const QString dir = scratch.filePath(QStringLiteral("first"));
        QDir().mkpath(dir);
        MainWindow root;
        OskavinClient client(&root, options_in(dir, std::chrono::seconds(1)));
        root.show();
        shoot("agreement");
    }

    const QString dir = scratch.filePath(QStringLiteral("used"));
    QDir().mkpath(dir);
    // DOCUMENT is written here before any client reads it. Every later window loads this same
    // file.
    replace_file((dir + QStringLiteral("/oskavin_client_data.json")).toStdString(), DOCUMENT);
    if (tray_only) {
        tour_tray(dir, scratch);
        return 0;
    }
    {
        // Each block builds its own window and client, and both are destroyed at the closing brace
        // before the next ones are made.
        MainWindow root;
        OskavinClient client(&root, options_in(dir, std::chrono::seconds(1)));
        root.show();
        shoot("subscriptions");
        tabs(client.root)->setCurrentIndex(1);
        shoot("reminder");
        tabs(client.root)->setCurrentIndex(2);
        shoot("log");

        tabs(client.root)->setCurrentIndex(1);
        minutes_entry(client.root)->setText(QStringLiteral("25"));
        button(&root, QStringLiteral(u"Bắt đầu"))->click();
        // With a one-second tick, 2.3 s lets the countdown run a couple of ticks before the shot
        // is taken.
        QTest::qWait(2300);
        shoot("countdown");
        button(&root, QStringLiteral(u"Dừng"))->click();
    }
    {
        MainWindow root;
        // The alert shot relies on the 2 ms tick bringing a one-minute countdown to its end within
        // the 1.5 s wait below.
        OskavinClient client(&root, options_in(dir, std::chrono::milliseconds(2)));
        root.show();
        tabs(client.root)->setCurrentIndex(1);
        minutes_entry(client.root)->setText(QStringLiteral("1"));
        button(&root, QStringLiteral(u"Bắt đầu"))->click();
        QTest::qWait(1500);
        shoot("alert");
    }
    {
        // A desktop with a dark colour scheme: the pages keep their fixed
        // light colours and their texts stay readable.
        QApplication::setStyle(QStringLiteral("Fusion"));
        // Style and palette are set for the whole application and stay for the rest of the run, so
        // this block must come last.
        QApplication::setPalette(oskavin::test::dark_palette());
        MainWindow root;
        OskavinClient client(&root, options_in(dir, std::chrono::seconds(1)));
        root.show();
        // A service name typed into the entry puts entered text on the page as well, shown against
        // the dark palette.
        service_entry(client.root)->setText(QStringLiteral(u"YouTube Premium"));
        shoot("subscriptions-dark");
    }
    return 0;
}
