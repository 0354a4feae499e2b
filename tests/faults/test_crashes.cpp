#include "store/data_file.h"
#include "store/written_form.h"
#include "support/sanitized.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <random>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace oskavin;

class CrashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A process killed at any moment of a save leaves a whole document: the
    // one it last said was saved, or the one it was saving.
    void a_killed_save_leaves_a_whole_document()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        std::mt19937 random(42);
        long long acknowledged = 0;
        int kills = 0;
        const int rounds = oskavin::test::sanitized ? 50 : 250;
        for (int round = 0; round < rounds; ++round) {
            QProcess saver;
            saver.start(QStringLiteral(CRASH_SAVER), {path});
            QVERIFY(saver.waitForStarted());
            // Once it has saved, kill it at some moment of the saves that follow.
            QVERIFY(saver.waitForReadyRead(30000));
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 20000);
            while (std::chrono::steady_clock::now() < until) {
            }
            ::kill(static_cast<pid_t>(saver.processId()), SIGKILL);
            QVERIFY(saver.waitForFinished());
            if (saver.exitStatus() == QProcess::CrashExit)
                ++kills;
            const QList<QByteArray> lines = saver.readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines)
                if (!line.isEmpty())
                    acknowledged = line.toLongLong();

            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto doc = read_client_data(file.readAll().toStdString());
            QVERIFY2(doc, "the data file is not a whole document");
            const long long saved = static_cast<long long>(doc->at("subscriptions").size());
            QVERIFY2(saved == acknowledged || saved == acknowledged + 1,
                     qPrintable(QStringLiteral("saved %1, acknowledged %2").arg(saved).arg(acknowledged)));
            acknowledged = saved;
        }
        QVERIFY(kills > rounds * 4 / 5);
        QVERIFY(acknowledged >= rounds);

        // The file is written unnamed, so only a kill in the moment between
        // giving it its temporary name and renaming it leaves a file behind;
        // with named temporary files nearly every kill left one. What is left
        // goes at the next start.
        const QStringList left = QDir(dir.path()).entryList({QStringLiteral(".oskavin_client_data.json.saving-*")},
                                                            QDir::Files | QDir::Hidden);
        qDebug("%lld of %d kills left a temporary file", static_cast<long long>(left.size()), kills);
        const int unnamed = ::open(QFile::encodeName(dir.path()).constData(), O_TMPFILE | O_WRONLY, 0600);
        if (unnamed >= 0) {
            ::close(unnamed);
            QVERIFY2(left.size() * 10 < kills, qPrintable(left.join(u' ')));
        } else {
            qDebug("this file system has no unnamed files: every save writes a named one");
        }
        // The next start, a second on: temporaries are compared with it in
        // whole seconds, and those of its own second are left alone.
        const auto next_start = std::chrono::system_clock::now() + std::chrono::seconds(1);
        QCOMPARE(remove_stale_temporaries(path.toStdString(), next_start), int(left.size()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("oskavin_client_data.json")});
    }
};

QTEST_GUILESS_MAIN(CrashTest)
#include "test_crashes.moc"
