// How the program meets what a desktop does to it, through the program put
// together as its entry point does (fault_app), in a process of its own: a
// file-size limit, signals after a failed save, a folder it may write but not
// read.
#include "faults/fault_program.h"
#include "support/compare_json.h"
#include "support/sanitized.h"
#include "support/system_call.h"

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
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace oskavin;
using namespace oskavin::test;
using namespace std::chrono_literals;

namespace {

// A file system of the given type mounted on `folder` for the while; nothing
// for an empty folder. Where it cannot be mounted, `why` says so.
struct Mounted {
    QByteArray folder;
    bool done = false;
    QString why;
    Mounted(const QString &where, const char *type) : folder(QFile::encodeName(where))
    {
        if (where.isEmpty())
            return;
        if (::geteuid() != 0)
            why = QStringLiteral("needs root to mount %1").arg(QString::fromLatin1(type));
        else if (::mount(type, folder.constData(), type, 0, nullptr) != 0)
            why = QStringLiteral("cannot mount %1 here: %2").arg(QString::fromLatin1(type), QString::fromLocal8Bit(std::strerror(errno)));
        else
            done = true;
    }
    ~Mounted()
    {
        if (done)
            ::umount2(folder.constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(Mounted)
};

bool set_file_size_limit(pid_t pid, rlim_t bytes)
{
    rlimit limit{bytes, RLIM_INFINITY};
    return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

} // namespace

class EndingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_file_size_limit_fails_the_save_not_the_program_data()
    {
        QTest::addColumn<QString>("at_exit");
        QTest::addColumn<int>("status");
        QTest::newRow("the limit lifted, then try again") << QString::fromUtf8("Thử lại") << 0;
        QTest::newRow("close anyway") << QString::fromUtf8("Vẫn đóng") << 1;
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
        // Both boxes carry the system's reason for the failed write.
        const QStringList details = program.seen.filter(QRegularExpression(QStringLiteral("^details ")));
        QCOMPARE(details.size(), 2);
        for (const QString &line : details)
            QVERIFY2(line.endsWith(QStringLiteral(": File too large")), qPrintable(line));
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
        // Every signal whose default action ends the process, but for KILL,
        // which cannot be met, and those that report a fault of the program.
        const std::pair<int, const char *> named[] = {
            {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"},     {SIGALRM, "SIGALRM"},
            {SIGTERM, "SIGTERM"}, {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},     {SIGPOLL, "SIGPOLL"},
            {SIGPROF, "SIGPROF"}, {SIGVTALRM, "SIGVTALRM"}, {SIGXCPU, "SIGXCPU"},     {SIGSTKFLT, "SIGSTKFLT"},
            {SIGPWR, "SIGPWR"}};
        for (const auto &[number, name] : named)
            QTest::addRow("%s, disk freed", name) << number << true << false;
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
            QTest::addRow("SIGRTMIN+%d, disk freed", number - SIGRTMIN) << number << true << false;
        QTest::newRow("SIGTERM, disk still failing") << int(SIGTERM) << false << false;
        QTest::newRow("SIGTERM while the closing box is up, disk freed") << int(SIGTERM) << true << true;
        QTest::newRow("SIGUSR1 while the closing box is up, disk freed") << int(SIGUSR1) << true << true;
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
        QCOMPARE(program.boxes(), QStringList{folder_gone_box(live)});
        if (box_up) {
            program.send(QStringLiteral("close"));
            QVERIFY(program.wait_for(EXIT_BOX));
        }
        if (freed)
            QVERIFY(QDir().rename(away, live));
        VERIFY_CALL(::kill(program.pid(), signal));
        QVERIFY(program.wait_for_end());

        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), freed ? 0 : 1);
        QCOMPARE(program.boxes().size(), box_up ? 2 : 1);
        if (freed) {
            QCOMPARE(services(path), QStringList{QString::fromUtf8("Gói cuối")});
            COMPARE_JSON(file_document(path)["logs"].back()["action"], "Thêm gói số: Gói cuối - hết hạn 2027-1-1");
        } else {
            QCOMPARE(file_bytes(away + QStringLiteral("/oskavin_client_data.json")), before);
        }
    }

    // A logout while a cell is being edited: the edit the add's rules take
    // is saved by the last save; a refused one is dropped, and the file
    // keeps what it held.
    void a_signal_keeps_an_open_edit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("taken") << QString::fromUtf8("Gói mới") << QString::fromUtf8("Gói mới");
        QTest::newRow("refused") << QString() << QString::fromUtf8("Gói");
    }

    void a_signal_keeps_an_open_edit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(write_file(path, R"({"eula_accepted": true, "subscriptions": [)"
                                 R"({"service": "Gói", "expiry": "2027-01-01", "note": ""}]})"));
        Program program(path);
        QVERIFY(program.wait_for(QStringLiteral("ready")));
        program.send(QStringLiteral("edit ") + typed);
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
        VERIFY_CALL(::kill(program.pid(), SIGTERM));
        QVERIFY(program.wait_for_end());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY(program.boxes().isEmpty());
        QCOMPARE(services(path), QStringList{kept});
    }

    // Every descriptor taken (by idle clients, say): a save fails and is
    // told, and the close still saves, with the descriptors the program
    // held back for it.
    void the_last_save_has_descriptors_of_its_own()
    {
        // The sanitizers check memory through descriptors of their own, and
        // report faults that are not there once none can be had.
        if constexpr (sanitized)
            QSKIP("the sanitizers need descriptors of their own; the program's own build runs this");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(write_file(path, accepted_with_logs(1)));
        Program program(path);
        QVERIFY(program.wait_for(QStringLiteral("ready")));
        // Once the program has settled (the event loop starts what it
        // needs), one new descriptor can be had, as the toolkit may want one
        // at any time, and a save, which needs more at once, cannot be made.
        const auto open_now = [&program] {
            return QDir(QStringLiteral("/proc/%1/fd").arg(program.pid()))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        };
        QStringList open = open_now();
        for (int settled = 0; settled < 3; open = open_now()) {
            QTest::qWait(300);
            settled = open_now() == open ? settled + 1 : 0;
        }
        rlim_t lowest_free = 0;
        while (open.contains(QString::number(lowest_free)))
            ++lowest_free;
        rlimit limit{};
        QVERIFY(::prlimit(program.pid(), RLIMIT_NOFILE, nullptr, &limit) == 0);
        limit.rlim_cur = lowest_free + 1;
        QVERIFY(::prlimit(program.pid(), RLIMIT_NOFILE, &limit, nullptr) == 0);
        program.send(QString::fromUtf8("add Gói cuối"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=1")));
        QCOMPARE(program.boxes(), QStringList{FAILED_BOX});
        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for_end());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QCOMPARE(program.boxes(), QStringList{FAILED_BOX});
        QCOMPARE(services(path), QStringList{QString::fromUtf8("Gói cuối")});
    }

    void a_copy_made_at_exit_is_told_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("on_ramfs");
        QTest::newRow("the window closed") << 0 << false;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGPWR") << int(SIGPWR) << false;
        // No user attributes there: the copy's mark cannot be one.
        QTest::newRow("SIGTERM, on ramfs") << int(SIGTERM) << true;
    }

    // An outside edit first met by the last save at exit is kept aside and
    // told: in a box before the program ends when the window was closed;
    // when a signal ended it, by the next start, once.
    void a_copy_made_at_exit_is_told()
    {
        QFETCH(int, signal);
        QFETCH(bool, on_ramfs);
        QTemporaryDir top;
        const Mounted ramfs(on_ramfs ? top.path() : QString(), "ramfs");
        if (on_ramfs && !ramfs.done)
            QSKIP(qPrintable(ramfs.why));
        QTemporaryDir parent(top.filePath(QStringLiteral("parent-XXXXXX")));
        const QString live = parent.filePath(QStringLiteral("live"));
        const QString away = parent.filePath(QStringLiteral("away"));
        QVERIFY(QDir().mkdir(live));
        const QString path = live + QStringLiteral("/oskavin_client_data.json");
        QVERIFY(write_file(path, accepted_with_logs(1)));
        const QByteArray edit = R"({"eula_accepted": true, "note": "sửa bằng tay"})";
        {
            Program program(path);
            QVERIFY(program.wait_for(QStringLiteral("ready")));
            QVERIFY(QDir().rename(live, away));
            program.send(QString::fromUtf8("add Gói cuối"));
            QVERIFY(program.wait_for(QStringLiteral("done unsaved=1")));
            QVERIFY(QDir().rename(away, live));
            QVERIFY(write_file(path, edit));
            if (signal)
                VERIFY_CALL(::kill(program.pid(), signal));
            else
                program.send(QStringLiteral("close"));
            QVERIFY(program.wait_for_end());
            QCOMPARE(program.process.exitCode(), 0);
            const QStringList kept = QDir(live).entryList({QStringLiteral("oskavin_client_data.json.changed-*")});
            QCOMPARE(kept.size(), 1);
            QCOMPARE(file_bytes(live + u'/' + kept[0]), edit);
            QCOMPARE(services(path), QStringList{QString::fromUtf8("Gói cuối")});
            const QString failed = folder_gone_box(live);
            QCOMPARE(program.boxes(), signal ? QStringList{failed} : (QStringList{failed, changed_box(kept[0])}));
            // The next starts: the first of them tells a copy nobody was told of.
            const QStringList told = signal ? QStringList{changed_box(kept[0])} : QStringList{};
            for (const QStringList &expected : {told, QStringList{}}) {
                Program next(path);
                QVERIFY(next.wait_for(QStringLiteral("ready")));
                next.send(QString::fromUtf8("add Gói"));
                QVERIFY(next.wait_for(QStringLiteral("done unsaved=0")));
                next.send(QStringLiteral("close"));
                QVERIFY(next.wait_for_end());
                QCOMPARE(next.boxes(), expected);
            }
            QCOMPARE(QDir(live).entryList({QStringLiteral("oskavin_client_data.json.changed-*")}), kept);
        }
    }

    // The working folder deleted and made again under a running program (a
    // sync tool, a checkout): while no folder is at its path, saves fail and
    // the box names it; once one is there again, the next save writes the
    // whole document into it, after keeping a file found there aside and
    // telling it.
    void a_working_folder_made_again_takes_the_saves_data()
    {
        QTest::addColumn<bool>("with_file");
        QTest::newRow("made again empty") << false;
        QTest::newRow("made again with an older file") << true;
    }

    void a_working_folder_made_again_takes_the_saves()
    {
        QFETCH(bool, with_file);
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/oskavin_client_data.json");
        const QByteArray older = accepted_with_logs(1);
        QVERIFY(write_file(path, older));
        Program program(QStringLiteral("oskavin_client_data.json"), {}, {}, folder);
        QVERIFY(program.wait_for(QStringLiteral("ready")));
        program.send(QStringLiteral("add A"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));

        // Kept until the new folder is there, so that it cannot get the old one's inode.
        const QString gone = parent.filePath(QStringLiteral("gone"));
        QVERIFY(QDir().rename(folder, gone));
        program.send(QStringLiteral("add B"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=1")));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QDir(gone).removeRecursively());
        if (with_file)
            QVERIFY(write_file(path, older));
        program.send(QStringLiteral("add C"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for_end());
        QCOMPARE(program.process.exitCode(), 0);

        QCOMPARE(services(path), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        const QStringList kept = QDir(folder).entryList({QStringLiteral("oskavin_client_data.json.changed-*")});
        QCOMPARE(kept.size(), with_file ? 1 : 0);
        QStringList boxes{folder_gone_box(folder)};
        if (with_file) {
            QCOMPARE(file_bytes(folder + u'/' + kept[0]), older);
            boxes << changed_box(kept[0]);
        }
        QCOMPARE(program.boxes(), boxes);
    }

    void a_signal_that_does_not_end_the_program_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("ignored_at_start");
        QTest::newRow("SIGPIPE") << int(SIGPIPE) << false;
        QTest::newRow("SIGXFSZ") << int(SIGXFSZ) << false;
        QTest::newRow("SIGHUP, ignored at start") << int(SIGHUP) << true;
        QTest::newRow("SIGUSR1, ignored at start") << int(SIGUSR1) << true;
        QTest::newRow("SIGRTMAX, ignored at start") << int(SIGRTMAX) << true;
    }

    // A broken pipe is the failed write's own business, and a signal ignored
    // at start (nohup) stays ignored: the program goes on and saves.
    void a_signal_that_does_not_end_the_program()
    {
        QFETCH(int, signal);
        QFETCH(bool, ignored_at_start);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(write_file(path, accepted_with_logs(1)));
        Program program(path, {}, ignored_at_start ? std::vector<int>{signal} : std::vector<int>{});
        QVERIFY(program.wait_for(QStringLiteral("ready")));
        VERIFY_CALL(::kill(program.pid(), signal));
        program.send(QString::fromUtf8("add Gói"));
        QVERIFY2(program.wait_for(QStringLiteral("done unsaved=0")), qPrintable(program.seen.join(u'\n')));
        QCOMPARE(program.process.state(), QProcess::Running);
        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for_end());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QCOMPARE(services(path), QStringList{QString::fromUtf8("Gói")});
    }

    void a_fault_stays_a_crash_data()
    {
        QTest::addColumn<int>("signal");
        for (const auto &[number, name] : {std::pair{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"},
                                           {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"}, {SIGSYS, "SIGSYS"},
                                           {SIGTRAP, "SIGTRAP"}})
            QTest::newRow(name) << number;
    }

    // The signals that report a fault of the program itself are not taken
    // for a request to close: the process dies of them, and the file holds
    // what the last save that worked wrote.
    void a_fault_stays_a_crash()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(write_file(path, accepted_with_logs(1)));
        Program program(path);
        QVERIFY(program.wait_for(QStringLiteral("ready")));
        program.send(QString::fromUtf8("add Gói"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
        const QByteArray saved = file_bytes(path);
        VERIFY_CALL(::kill(program.pid(), signal));
        QVERIFY(program.wait_for_end());
        // Under AddressSanitizer its own handler reports SEGV, BUS and FPE
        // and ends the process with a failing status instead.
        if (sanitized && program.process.exitStatus() == QProcess::NormalExit)
            QVERIFY(program.process.exitCode() != 0);
        else
            QCOMPARE(program.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(file_bytes(path), saved);
        QCOMPARE(files_in(dir.path()), QStringList{QStringLiteral("oskavin_client_data.json")});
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
            VERIFY_CALL(::chown(QFile::encodeName(name).constData(), nobody->pw_uid, nobody->pw_gid));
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
