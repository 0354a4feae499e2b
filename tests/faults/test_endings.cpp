// How the program meets what a desktop does to it, through the program put
// together as its entry point does (fault_app), in a process of its own: a
// file-size limit, signals after a failed save, a folder it may write but not
// read.
#include "faults/fault_program.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace oskavin;
using namespace oskavin::test;
using namespace std::chrono_literals;

namespace {

bool set_file_size_limit(pid_t pid, rlim_t bytes)
{
    rlimit limit{bytes, RLIM_INFINITY};
    return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

} // namespace

class EndingsTest : public QObject {
    Q_OBJECT

private slots:
    void a_file_size_limit_fails_the_save_not_the_program_data()
    {
        QTest::addColumn<QString>("at_exit");
        QTest::addColumn<int>("status");
        QTest::newRow("the limit lifted, then try again") << QString::fromUtf8("Thử lại") << 0;
        QTest::newRow("close anyway") << QString::fromUtf8("Đóng") << 1;
    }

    // Under a limit smaller than the next save the write fails with EFBIG:
    // the program lives on, tells it once, keeps the file whole, and at exit
    // offers another try.
    void a_file_size_limit_fails_the_save_not_the_program()
    {
        QFETCH(QString, at_exit);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(write_file(path, accepted_with_logs(300)));
        Program program(path);
        QVERIFY(program.wait_for(QStringLiteral("ready")));
        program.send(QString::fromUtf8("add Gói đầu"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
        const QByteArray before = file_bytes(path);

        QVERIFY(set_file_size_limit(program.pid(), static_cast<rlim_t>(before.size() / 2)));
        program.send(QString::fromUtf8("add Gói thứ hai"));
        QVERIFY2(program.wait_for(QStringLiteral("done unsaved=1")), qPrintable(program.seen.join(u'\n')));
        program.send(QString::fromUtf8("add Gói thứ ba"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=1")));
        QCOMPARE(program.boxes(), QStringList{FAILED_BOX});
        QCOMPARE(file_bytes(path), before);
        QCOMPARE(files_in(dir.path()), QStringList{QStringLiteral("oskavin_client_data.json")});

        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for(EXIT_BOX));
        if (status == 0)
            QVERIFY(set_file_size_limit(program.pid(), RLIM_INFINITY));
        program.send(QStringLiteral("click ") + at_exit);
        QVERIFY(program.wait_for_end());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), status);
        QCOMPARE(program.boxes(), (QStringList{FAILED_BOX, EXIT_BOX}));
        if (status == 0) {
            QCOMPARE(services(path), (QStringList{QString::fromUtf8("Gói đầu"), QString::fromUtf8("Gói thứ hai"),
                                                  QString::fromUtf8("Gói thứ ba")}));
            QCOMPARE(file_document(path)["logs"].size(), std::size_t(303));
        } else {
            QCOMPARE(file_bytes(path), before);
        }
        QCOMPARE(files_in(dir.path()), QStringList{QStringLiteral("oskavin_client_data.json")});
    }

    void a_signal_ends_the_program_as_closing_does_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("freed");
        QTest::addColumn<bool>("box_up");
        QTest::newRow("SIGTERM, disk freed") << int(SIGTERM) << true << false;
        QTest::newRow("SIGHUP, disk freed") << int(SIGHUP) << true << false;
        QTest::newRow("SIGINT, disk freed") << int(SIGINT) << true << false;
        QTest::newRow("SIGTERM, disk still failing") << int(SIGTERM) << false << false;
        QTest::newRow("SIGTERM while the closing box is up, disk freed") << int(SIGTERM) << true << true;
    }

    // After a failed save (the data file's folder gone, which stops root
    // too), a signal closes the window through the event loop: the last save
    // gets one try, and no box waits for a user who has gone.
    void a_signal_ends_the_program_as_closing_does()
    {
        QFETCH(int, signal);
        QFETCH(bool, freed);
        QFETCH(bool, box_up);
        QTemporaryDir parent;
        const QString live = parent.filePath(QStringLiteral("live"));
        const QString away = parent.filePath(QStringLiteral("away"));
        QVERIFY(QDir().mkdir(live));
        const QString path = live + QStringLiteral("/oskavin_client_data.json");
        QVERIFY(write_file(path, accepted_with_logs(3)));
        const QByteArray before = file_bytes(path);
        Program program(path);
        QVERIFY(program.wait_for(QStringLiteral("ready")));

        QVERIFY(QDir().rename(live, away));
        program.send(QString::fromUtf8("add Gói cuối"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=1")));
        QCOMPARE(program.boxes(), QStringList{FAILED_BOX});
        if (box_up) {
            program.send(QStringLiteral("close"));
            QVERIFY(program.wait_for(EXIT_BOX));
        }
        if (freed)
            QVERIFY(QDir().rename(away, live));
        QVERIFY(::kill(program.pid(), signal) == 0);
        QVERIFY(program.wait_for_end());

        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), freed ? 0 : 1);
        QCOMPARE(program.boxes().size(), box_up ? 2 : 1);
        if (freed) {
            QCOMPARE(services(path), QStringList{QString::fromUtf8("Gói cuối")});
            QVERIFY(file_document(path)["logs"].back()["action"] == "Thêm gói số: Gói cuối - hết hạn 2027-1-1");
        } else {
            QCOMPARE(file_bytes(away + QStringLiteral("/oskavin_client_data.json")), before);
        }
    }

    // A folder the user may write into but not list (-wx): the file is
    // written and renamed, the folder cannot be opened to sync it, and the
    // file system is synced instead. The save counts as done: no box, nothing
    // left unsaved, and the record is in the file once.
    void a_folder_without_read_permission_takes_the_save()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to run the program as another user");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        const passwd *nobody = ::getpwnam("nobody");
        if (setpriv.isEmpty() || !nobody)
            QSKIP("needs setpriv and the user nobody to run the program as another user");
        QTemporaryDir parent;
        QVERIFY(QFile::setPermissions(parent.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ExeGroup | QFile::ExeOther));
        const QString folder = parent.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/oskavin_client_data.json");
        QVERIFY(write_file(path, accepted_with_logs(3)));
        for (const QString &name : {folder, path})
            QVERIFY(::chown(QFile::encodeName(name).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner));
        if (::access(QFile::encodeName(QStringLiteral(OSKAVIN_FAULT_APP)).constData(), X_OK) != 0)
            QSKIP("the program's build folder is not reachable by another user");

        Program program(path, {setpriv, QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                               QStringLiteral("--clear-groups")});
        QVERIFY2(program.wait_for(QStringLiteral("ready")), qPrintable(program.seen.join(u'\n')));
        program.send(QString::fromUtf8("add Gói"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for_end());
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY(program.boxes().isEmpty());
        QCOMPARE(services(path), QStringList{QString::fromUtf8("Gói")});
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(files_in(folder), QStringList{QStringLiteral("oskavin_client_data.json")});
    }
};

QTEST_GUILESS_MAIN(EndingsTest)
#include "test_endings.moc"
