#pragma once

#include <QApplication>
#include <QTest>

// Like QTEST_MAIN, but the tests choose the offscreen platform themselves so
// they run without a display.
#define OSKAVIN_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char *argv[])                                                       \
    {                                                                                      \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                       \
        QApplication app(argc, argv);                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                           \
        TestClass tc;                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                         \
        return QTest::qExec(&tc, argc, argv);                                              \
    }
