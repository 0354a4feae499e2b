/*
 * Tests prefer_x_platform_under_wayland against environment variables set for each row. With
 * QT_QPA_PLATFORM unset, a Wayland session, known from XDG_SESSION_TYPE or WAYLAND_DISPLAY, with a
 * non-empty DISPLAY gets "xcb"; otherwise the variable stays unset. A value the user set, even an
 * empty one, is kept.
 */
#include "app/desktop/platform_choice.h"

#include <QTest>

using namespace oskavin;

// The choice of platform is made before any application object exists, so
// this test needs none either.
class PlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows compare an unset variable with one set to an empty value, since the function treats
    // them differently.
    void x_platform_under_wayland_data()
    {
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QByteArray>("wayland_display");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("platform");
        // A null value leaves the variable unset; "-" stands for unset after the call.
        const QByteArray unset;
        QTest::newRow("wayland session with XWayland") << unset << QByteArray("wayland") << unset << QByteArray(":0") << QByteArray("xcb");
        QTest::newRow("wayland display with XWayland") << unset << unset << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("xcb");
        QTest::newRow("wayland without an X display") << unset << QByteArray("wayland") << QByteArray("wayland-0") << unset << QByteArray("-");
        QTest::newRow("wayland with an empty X display") << unset << QByteArray("wayland") << unset << QByteArray("") << QByteArray("-");
        QTest::newRow("x11 session") << unset << QByteArray("x11") << unset << QByteArray(":0") << QByteArray("-");
        QTest::newRow("user's choice is kept") << QByteArray("wayland") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("wayland");
        QTest::newRow("user's empty choice is kept") << QByteArray("") << QByteArray("wayland") << unset << QByteArray(":0") << QByteArray("");
    }

    void x_platform_under_wayland()
    {
        QFETCH(QByteArray, chosen);
        QFETCH(QByteArray, session);
        QFETCH(QByteArray, wayland_display);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, platform);
        const auto set = [](const char *name, const QByteArray &value) {
            // A default QByteArray is null while QByteArray("") is empty but not null, so this
            // check tells "unset" from "set to empty".
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("QT_QPA_PLATFORM", chosen);
        set("XDG_SESSION_TYPE", session);
        set("WAYLAND_DISPLAY", wayland_display);
        set("DISPLAY", display);

        // Reads and may change only the process environment, so the outcome is checked through the
        // same variables.
        prefer_x_platform_under_wayland();

        if (platform == "-")
            QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
        else
            QCOMPARE(qgetenv("QT_QPA_PLATFORM"), platform);
    }
};

// No application object is made, so nothing reads QT_QPA_PLATFORM before the call under test.
QTEST_APPLESS_MAIN(PlatformTest)
#include "test_platform.moc"
