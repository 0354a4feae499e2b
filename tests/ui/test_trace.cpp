#include "ui/guarded.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QTest>

#include <stdexcept>

using namespace oskavin;

namespace {

QStringList heard;

void listen(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    heard << QString::fromUtf8(context.category) + QStringLiteral(": ") + message;
}

} // namespace

// A handler that fails leaves a line with its reason in the trace, which is
// silent unless the logging rules turn it on.
class TraceTest : public QObject {
    Q_OBJECT

private slots:
    void init() { heard.clear(); }
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void a_failed_handler_is_traced_only_when_asked_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("by default") << QString() << QStringList{};
        QTest::newRow("turned off") << QStringLiteral("oskavin=false") << QStringList{};
        QTest::newRow("turned on") << QStringLiteral("oskavin=true")
                                   << QStringList{QStringLiteral("oskavin: a handler ended early: rename: No space left on device"),
                                                  QStringLiteral("oskavin: a handler ended early: an unknown exception")};
    }

    void a_failed_handler_is_traced_only_when_asked()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, expected);
        if (!rules.isEmpty())
            QLoggingCategory::setFilterRules(rules);
        const QtMessageHandler before = qInstallMessageHandler(listen);
        bool after_the_throw = false;
        ui::guarded([&] {
            throw std::runtime_error("rename: No space left on device");
            after_the_throw = true;
        });
        ui::guarded([] { throw 42; });
        int ran = 0;
        ui::guarded([&] { ++ran; });
        qInstallMessageHandler(before);
        QVERIFY(!after_the_throw);
        QCOMPARE(ran, 1);
        QCOMPARE(heard, expected);
    }
};

QTEST_APPLESS_MAIN(TraceTest)
#include "test_trace.moc"
