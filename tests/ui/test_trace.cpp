/*
 * Checks that failures which are caught and passed over leave a line in the "oskavin" logging
 * category, and that the category stays silent unless the logging rules turn it on. The handler
 * `listen` gathers every message into the shared list `heard`. `Listening` turns the category on
 * and installs that handler for one scope, then puts back the previous handler. The tests cover
 * three sources of such lines: the `guarded` wrapper, loading a data file that cannot be read, and
 * a countdown worker whose clock throws. Each test compares `heard` with the line or lines it
 * expects.
 */
#include "reminder/countdown_run.h"
#include "store/client_store.h"
#include "support/files.h"
#include "ui/guarded.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#include <sys/stat.h>

using namespace oskavin;

namespace {

// Kept at namespace scope because a message handler is a plain function pointer and cannot capture
// state; each test clears it before listening.
QStringList heard;

// Ignores the message type and prefixes the category name, so tests can check for the "oskavin: "
// start.
void listen(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    heard << QString::fromUtf8(context.category) + QStringLiteral(": ") + message;
}

// Listens to the trace, turned on, while it lives.
class Listening {
public:
    Listening()
    {
        heard.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("oskavin=true"));
        before_ = qInstallMessageHandler(listen);
    }
    ~Listening()
    {
        // Restores the handler first, then drops the rules, so the category is off again for
        // whatever runs next.
        qInstallMessageHandler(before_);
        QLoggingCategory::setFilterRules(QString());
    }
    Q_DISABLE_COPY_MOVE(Listening)

private:
    // The handler that was installed before this one, put back by the destructor.
    QtMessageHandler before_;
};

// A clock whose every reading fails, as in a worker that cannot go on.
class BrokenClock final : public CountdownClock {
public:
    // Every reading throws, so the worker fails on its first call to the clock; `sleep_until`
    // never waits.
    std::chrono::nanoseconds now() override { throw std::runtime_error("the clock could not be read"); }
    void sleep_until(std::chrono::nanoseconds) override {}
};

} // namespace

// What fails and is gone past leaves a line with its reason in the trace,
// which is silent unless the logging rules turn it on.
class TraceTest : public QObject {
    Q_OBJECT

public:
    // Where a countdown's link delivers; the tests take its events themselves.
    void deliver_posted() {}

private Q_SLOTS:
    // Runs after each test function, so rules set by a data row do not leak into the next row,
    // even when a check fails early.
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void a_failed_handler_is_traced_only_when_asked_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("expected");
        // With no rules the test expects nothing heard, so the category must be off by default.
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
        heard.clear();
        if (!rules.isEmpty())
            QLoggingCategory::setFilterRules(rules);
        // Installed directly rather than through `Listening`, because `Listening` would turn the
        // category on whatever the row says.
        const QtMessageHandler before = qInstallMessageHandler(listen);
        bool after_the_throw = false;
        ui::guarded([&] {
            throw std::runtime_error("rename: No space left on device");
            // Never reached; `after_the_throw` stays false, which shows the lambda stopped at the
            // throw.
            after_the_throw = true;
        });
        ui::guarded([] { throw 42; });
        int ran = 0;
        // A lambda that does not throw runs exactly once and adds no line.
        ui::guarded([&] { ++ran; });
        qInstallMessageHandler(before);
        QVERIFY(!after_the_throw);
        QCOMPARE(ran, 1);
        QCOMPARE(heard, expected);
    }

    // A data file that cannot be read is kept aside, and the trace says why,
    // in the JSON reader's words or the system's.
    void an_unreadable_data_file_is_traced_with_its_reason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cut short") << QByteArray(R"({"subscriptions": [)")
                                   << QStringLiteral("could not be read, so it is kept aside: [json.exception.parse_error.101]");
        QTest::newRow("an array") << QByteArray("[]") << QStringLiteral("kept aside: not a JSON object");
        QTest::newRow("a NUL") << QByteArray("{}\0 ", 4) << QStringLiteral("kept aside: a NUL byte at 2");
        QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << QStringLiteral("kept aside: a byte-order mark");
        // Only the start of the message is matched, so the test does not depend on the exact
        // nesting limit.
        QTest::newRow("too deep") << QByteArray(600, '[') << QStringLiteral("kept aside: nested deeper than");
        QTest::newRow("a folder") << QByteArray() << QStringLiteral("not a regular file, so not read: ");
    }

    void an_unreadable_data_file_is_traced_with_its_reason()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("data.json"));
        // An empty row means "make a folder at the data path", which gives the not-a-regular-file
        // reason.
        if (bytes.isEmpty()) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data.json")));
        } else {
            QVERIFY(test::write_file(path, bytes));
        }
        ClientStore store(path.toStdString(), [] { return QDateTime::currentDateTime(); });
        {
            const Listening listening;
            store.load_client_data();
        }
        // One load of a bad file gives exactly one trace line, and that line names the file's
        // path.
        QCOMPARE(heard.size(), 1);
        QVERIFY2(heard[0].startsWith(QStringLiteral("oskavin: ")) && heard[0].contains(reason), qPrintable(heard[0]));
        QVERIFY2(heard[0].contains(path), qPrintable(heard[0]));
    }

    // A worker that fails ends its run and tells the tab so, with a line in
    // the trace; a run stopped meanwhile is not told of again.
    void a_failed_countdown_worker_ends_its_run_data()
    {
        QTest::addColumn<bool>("stopped_before");
        QTest::newRow("running") << false;
        QTest::newRow("stopped meanwhile") << true;
    }

    void a_failed_countdown_worker_ends_its_run()
    {
        QFETCH(bool, stopped_before);
        // `deliver_posted` does nothing, so posted events stay queued until `take` collects them
        // below.
        const auto link = std::make_shared<CountdownLink>(this, [this] { deliver_posted(); });
        const auto run = std::make_shared<CountdownRun>(60);
        if (stopped_before)
            QVERIFY(run->stop());
        {
            const Listening listening;
            run_timer(run, link, std::make_shared<BrokenClock>(), std::chrono::seconds(1));
        }
        // The failure is traced in both rows, even when the run had already been stopped.
        QCOMPARE(heard, QStringList{QStringLiteral("oskavin: a countdown ended early: the clock could not be read")});
        QVERIFY(run->stopped());
        const std::vector<RunEvent> posted = link->take();
        link->close();
        if (stopped_before) {
            // A run stopped beforehand gets no Failed event posted to it.
            QVERIFY(posted.empty());
        } else {
            QCOMPARE(posted.size(), std::size_t(1));
            QCOMPARE(posted[0].kind, RunEvent::Failed);
            QCOMPARE(posted[0].run, run);
        }
    }
};

QTEST_GUILESS_MAIN(TraceTest)
#include "test_trace.moc"
