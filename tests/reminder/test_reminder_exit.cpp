/*
 * Runs the helper program as a separate process in a temporary directory holding a data file, then
 * waits for it to print "closing" as it closes its window. The process must then exit normally
 * with status 0, and the log in the data file must hold each one-minute run's start and alert
 * followed by the 45-minute start, with no alert for that last run.
 */
#include "store/written_form.h"
#include "support/files.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace oskavin;
using namespace std::chrono_literals;

namespace {

// Returns the logged actions in order, or a single marker text when the file is missing or
// unreadable, so QCOMPARE shows why it failed.
QStringList logged_actions(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file>")};
    const auto doc = read_client_data(file.readAll().toStdString());
    if (!doc)
        return {QStringLiteral("<unreadable>")};
    QStringList actions;
    for (const auto &entry : (*doc)["logs"])
        actions << QString::fromStdString(entry["action"].get<std::string>());
    return actions;
}

} // namespace

// The timer tab's window, which ends the program as the main window does,
// closed while a countdown's worker sleeps, perhaps with alerts open: the
// process ends at once, with status 0, and no alert.
class ReminderExitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closing_the_window_ends_the_program_data()
    {
        QTest::addColumn<int>("tick_ms");
        QTest::addColumn<int>("alerts");
        // The worker sleeps a whole hour: a program that waited for it
        // would outlast the wait below, which only guards against a hang.
        QTest::newRow("worker asleep for its tick") << 3600000 << 0;
        // A 2 ms tick lets the two one-minute runs reach their alerts quickly before the last
        // countdown starts.
        QTest::newRow("alerts open") << 2 << 2;
    }

    void closing_the_window_ends_the_program()
    {
        QFETCH(int, tick_ms);
        QFETCH(int, alerts);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString data = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(test::write_file(data, R"({"eula_accepted": true, "eula_accepted_at": "2026-01-01 08:00:00"})"));

        QProcess app;
        app.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the helper open its window without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(QStringLiteral(OSKAVIN_EXIT_APP), {QString::number(tick_ms), QString::number(alerts)});
        QVERIFY(app.waitForStarted());

        QByteArray out;
        const QDeadlineTimer deadline(120s);
        // Stops reading once "closing" is seen, the process has ended, or 120 seconds have passed.
        while (!out.contains("closing\n") && app.state() == QProcess::Running && !deadline.hasExpired()) {
            app.waitForReadyRead(100);
            out += app.readAllStandardOutput();
        }
        // A helper that never closed is killed so it does not outlive the test.
        if (!out.contains("closing\n"))
            app.kill();
        QVERIFY2(out.contains("closing\n"), app.readAllStandardError().constData());
        QVERIFY(app.waitForFinished(120000));

        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY2(app.exitCode() == 0, app.readAllStandardError().constData());

        // Each one-minute run logs its start and then its alert; the closed 45-minute run adds
        // only its start.
        const QString one = QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: 1 phút");
        const QString alert = QStringLiteral(u"Hiển thị thông báo nghỉ giải lao");
        QStringList expected;
        for (int i = 0; i < alerts; ++i)
            expected << one << alert;
        expected << QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: 45 phút");
        QCOMPARE(logged_actions(data), expected);
    }
};

QTEST_GUILESS_MAIN(ReminderExitTest)
#include "test_reminder_exit.moc"
