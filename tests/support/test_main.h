#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace oskavin::test {

// The offscreen platform with the screens `screens` lists (its JSON), or by
// default one screen of 3840x2160, room for the window at its usual size even
// at a device pixel ratio of 2 (the platform's own screen is smaller than the
// window). The folder lives as long as the test. Plain "offscreen" when the
// list cannot be written.
inline QByteArray offscreen_platform(const QTemporaryDir &dir,
                                     const char *screens = R"({"screens": [{"name": "screen", "x": 0, "y": 0,)"
                                                           R"( "width": 3840, "height": 2160, "dpi": 96, "dpr": 1}]})")
{
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(screens) <= 0)
        return "offscreen";
    return (QStringLiteral("offscreen:configfile=") + config).toLocal8Bit();
}

} // namespace oskavin::test

// Like QTEST_MAIN, but the tests choose the offscreen platform themselves so
// they run without a display.
#define OSKAVIN_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char *argv[])                                                       \
    {                                                                                      \
        QTemporaryDir platform_dir;                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                \
            qputenv("QT_QPA_PLATFORM", oskavin::test::offscreen_platform(platform_dir));   \
        QApplication app(argc, argv);                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                           \
        TestClass tc;                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                         \
        return QTest::qExec(&tc, argc, argv);                                              \
    }
