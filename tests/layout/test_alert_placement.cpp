// Where the break alert comes up, on two screens side by side: centred on
// the screen that holds the mouse pointer. (That it leaves the keyboard where
// it was is seen under a real window manager: this platform activates every
// window it shows.)
#include "reminder/break_alert.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace oskavin;

class AlertPlacementTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::screens().at(1)->geometry(), QRect(1920, 0, 1920, 1080));
    }

    void centred_on_the_pointers_screen_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<int>("screen");
        QTest::newRow("pointer on the other screen") << QPoint(3700, 900) << 1;
        QTest::newRow("pointer on the main window's screen") << QPoint(30, 40) << 0;
        QTest::newRow("pointer on the edge between them") << QPoint(1920, 0) << 1;
    }

    void centred_on_the_pointers_screen()
    {
        QFETCH(QPoint, pointer);
        QFETCH(int, screen);
        QScreen *expected = QGuiApplication::screens().at(screen);
        QWidget main_window;
        main_window.setGeometry(100, 100, 600, 400);
        main_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main_window));
        QCursor::setPos(pointer);
        QCOMPARE(QCursor::pos(), pointer);

        auto *alert = new BreakAlert(&main_window);
        alert->show();
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        QTest::qWait(20);
        QCOMPARE(alert->frameGeometry().center(), expected->availableGeometry().center());
        QCOMPARE(alert->size(), QSize(460, 230));
        QCOMPARE(alert->screen(), expected);
    }

    // Each finished run opens its own alert, each placed where the pointer is then.
    void each_alert_placed_when_it_opens()
    {
        QWidget main_window;
        main_window.show();
        QCursor::setPos(QPoint(500, 500));
        auto *first = new BreakAlert(&main_window);
        first->show();
        QCursor::setPos(QPoint(2500, 500));
        auto *second = new BreakAlert(&main_window);
        second->show();
        QVERIFY(QTest::qWaitForWindowExposed(second));
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(first->frameGeometry().center(), screens[0]->availableGeometry().center());
        QCOMPARE(second->frameGeometry().center(), screens[1]->availableGeometry().center());
        // Hidden and shown again, an alert stays where it is.
        first->hide();
        first->show();
        QCOMPARE(first->frameGeometry().center(), screens[0]->availableGeometry().center());
    }

    // Alerts left open cascade: each new one is offset from those still
    // open, never on top of one, and all stay inside the pointer's screen.
    void open_alerts_cascade_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<int>("count");
        QTest::newRow("three on the main screen") << QPoint(500, 500) << 3;
        QTest::newRow("three on the other screen") << QPoint(2500, 500) << 3;
        QTest::newRow("more than fit down the screen") << QPoint(2500, 500) << 40;
    }

    void open_alerts_cascade()
    {
        QFETCH(QPoint, pointer);
        QFETCH(int, count);
        QWidget main_window;
        main_window.show();
        QCursor::setPos(pointer);
        QScreen *screen = QGuiApplication::screenAt(pointer);
        QList<BreakAlert *> alerts;
        for (int i = 0; i < count; ++i) {
            alerts.append(new BreakAlert(&main_window));
            alerts.last()->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(alerts.last()));
        QCOMPARE(alerts.first()->frameGeometry().center(), screen->availableGeometry().center());
        QSet<QPair<int, int>> places;
        for (int i = 0; i < count; ++i) {
            const QRect frame = alerts[i]->frameGeometry();
            QVERIFY(screen->availableGeometry().contains(frame));
            QCOMPARE(alerts[i]->screen(), screen);
            places.insert({frame.x(), frame.y()});
            if (i > 0 && i < 3)
                QCOMPARE(frame.topLeft() - alerts[i - 1]->frameGeometry().topLeft(), QPoint(32, 32));
            // Past what the screen holds, places are used again, never the
            // one just taken.
            if (i > 0)
                QVERIFY(frame.topLeft() != alerts[i - 1]->frameGeometry().topLeft());
        }
        if (count <= 3)
            QCOMPARE(places.size(), count);
        else
            QVERIFY(places.size() >= 10);
        if (count > 3)
            return;
        // A closed alert's place is the next one's.
        const QPoint freed = alerts[1]->frameGeometry().topLeft();
        alerts[1]->close();
        auto *next = new BreakAlert(&main_window);
        next->show();
        QCOMPARE(next->frameGeometry().topLeft(), freed);
    }

    // A screen reader meets the alert as an alert, named by its title and
    // described by its message.
    void the_alert_is_an_alert_to_assistive_technology()
    {
        QWidget main_window;
        auto *alert = new BreakAlert(&main_window);
        alert->show();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(alert);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral(u"OSKAVIN - Nhắc nghỉ"));
        QCOMPARE(iface->text(QAccessible::Description),
                 QStringLiteral(u"Hãy đứng dậy, uống nước và rời mắt khỏi màn hình vài phút."));
        QVERIFY(iface->childCount() >= 3);
        alert->close();
    }
};

int main(int argc, char *argv[])
{
    // Two screens of 1920x1080 side by side, the left one first.
    QTemporaryDir dir;
    const QByteArray platform = oskavin::test::offscreen_platform(dir, R"({"screens": [
            {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "dpi": 96, "dpr": 1},
            {"name": "right", "x": 1920, "y": 0, "width": 1920, "height": 1080, "dpi": 96, "dpr": 1}]})");
    if (platform == "offscreen")
        return 2;
    qputenv("QT_QPA_PLATFORM", platform);
    QApplication app(argc, argv);
    AlertPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_alert_placement.moc"
