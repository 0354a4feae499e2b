#include "store/client_store.h"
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
        const StaleTemporaries cleaned = remove_stale_temporaries(path.toStdString(), next_start, "20261217-101500",
                                                                  [](const std::string &) { return true; });
        // Every one held the version its save expected, or the one it was saving.
        QCOMPARE(cleaned.removed, int(left.size()));
        QVERIFY(cleaned.kept.empty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("oskavin_client_data.json")});
    }

    // A file with two names is written in place. A kill in the middle of
    // that write, at each call that changes a file and then at random, cuts
    // it short; the next start puts back what it held before, for both
    // names: the last saved list, or the one being saved, never none.
    void a_killed_write_in_place_is_recovered_at_the_next_start()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        const QString other = dir.filePath(QStringLiteral("backup-name.json"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(R"({"eula_accepted": true})") > 0);
        }
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);
        std::mt19937 random(7);
        long long acknowledged = 0;
        int kills = 0;
        int restored = 0;
        const int at_each = 40;
        const int rounds = at_each + (oskavin::test::sanitized ? 30 : 120);
        for (int round = 0; round < rounds; ++round) {
            QProcess saver;
            const bool at_a_call = round < at_each;
            saver.start(QStringLiteral(CRASH_SAVER),
                        at_a_call ? QStringList{path, QString::number(round + 1)} : QStringList{path});
            QVERIFY(saver.waitForStarted());
            if (!at_a_call) {
                QVERIFY(saver.waitForReadyRead(30000));
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 20000);
                while (std::chrono::steady_clock::now() < until) {
                }
                ::kill(static_cast<pid_t>(saver.processId()), SIGKILL);
            }
            QVERIFY(saver.waitForFinished(30000));
            if (saver.exitStatus() == QProcess::CrashExit)
                ++kills;
            for (const QByteArray &line : saver.readAllStandardOutput().split('\n'))
                if (!line.isEmpty())
                    acknowledged = line.toLongLong();

            // The next start, as the program makes it.
            ClientStore store(path.toStdString());
            store.load_client_data();
            if (store.recovered().happened()) {
                ++restored;
                QVERIFY(QFile::exists(QString::fromStdString(store.recovered().torn_kept_as)));
            }
            QVERIFY2(store.subscriptions(), "the start shows no list");
            const long long saved = static_cast<long long>(store.subscriptions()->size());
            QVERIFY2(saved == acknowledged || saved == acknowledged + 1,
                     qPrintable(QStringLiteral("round %1: saved %2, acknowledged %3").arg(round).arg(saved).arg(acknowledged)));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY2(read_client_data(bytes.toStdString()), qPrintable(QStringLiteral("round %1: the file does not read whole").arg(round)));
            QFile second(other);
            QVERIFY(second.open(QIODevice::ReadOnly));
            QCOMPARE(second.readAll(), bytes);
            acknowledged = saved;
        }
        QCOMPARE(kills, rounds);
        QVERIFY2(restored > 0, "no kill cut the file short");
        qDebug("%d of %d kills cut the file short", restored, kills);
        // A start that finds the file whole removes the copies that are done with.
        ClientStore store(path.toStdString());
        store.load_client_data();
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("oskavin_client_data.json.previous-*")}, QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(CrashTest)
#include "test_crashes.moc"
