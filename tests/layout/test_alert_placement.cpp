// Where the break alert comes up, on two screens side by side: centred on
// the screen that holds the mouse pointer. (That it leaves the keyboard where
// it was is seen under a real window manager: this platform activates every
// window it shows.)
#include "reminder/break_alert.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace oskavin;

class AlertPlacementTest : public QObject {
    Q_OBJECT

private slots:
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
};

int main(int argc, char *argv[])
{
    // Two screens of 1920x1080 side by side, the left one first.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"screens": [
            {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "dpi": 96, "dpr": 1},
            {"name": "right", "x": 1920, "y": 0, "width": 1920, "height": 1080, "dpi": 96, "dpr": 1}]})") <= 0)
        return 2;
    file.close();
    qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + config).toLocal8Bit());
    QApplication app(argc, argv);
    AlertPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_alert_placement.moc"
