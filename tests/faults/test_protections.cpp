// The data file's protections, other writers and planted links, through the
// program in a process of its own. Where a case needs another user, the
// program runs as nobody; a test that cannot arrange that skips, saying why.
#include "faults/fault_program.h"
#include "store/data_file.h"
#include "store/temporary_names.h"
#include "support/system_call.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace oskavin;
using namespace oskavin::test;

namespace {

// The box names the file by its full path and says what to do.
QString cannot_read_box(const QString &path)
{
    return QString::fromUtf8("box Không đọc được|Không có quyền đọc tệp dữ liệu %1, nên phần mềm không thay đổi "
                             "tệp này; hãy cấp lại quyền đọc và ghi tệp này rồi mở lại phần mềm.")
        .arg(path);
}

// A start on a file it may not read tells it and ends with status 1, before
// any screen: nothing done in such a run could be kept.
bool ends_unread(Program &program, const QString &path)
{
    return program.wait_for_end() && program.process.exitStatus() == QProcess::NormalExit
        && program.process.exitCode() == 1 && program.boxes() == QStringList{cannot_read_box(path)}
        && !program.seen.contains(QStringLiteral("ready"));
}

QString not_a_file_box(const QString &path)
{
    return QString::fromUtf8("box Không đọc được|Tại đường dẫn của tệp dữ liệu %1 là một thư mục hoặc một tệp đặc "
                             "biệt, không phải một tệp thông thường, nên phần mềm không đọc và không thay đổi nó; "
                             "hãy chuyển nó đi hoặc đổi tên rồi mở lại phần mềm.")
        .arg(path);
}

bool own(const QString &path, uid_t uid, gid_t gid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

bool set_mode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

struct stat stat_of(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// A folder of nobody's, reachable by nobody.
struct NobodysFolder {
    QTemporaryDir parent;
    QString path = parent.filePath(QStringLiteral("data"));
    QString data_path() const { return path + QStringLiteral("/oskavin_client_data.json"); }

    bool make(bool sticky_and_shared = false) const
    {
        const passwd *nobody = ::getpwnam("nobody");
        return set_mode(parent.path(), 0711) && QDir().mkdir(path)
            && (sticky_and_shared ? set_mode(path, 01777) : own(path, nobody->pw_uid, nobody->pw_gid));
    }
};

// Closes the program, turning down the last try to save; its status says the
// change was lost.
bool close_losing_the_change(Program &program)
{
    program.send(QStringLiteral("close"));
    if (!program.wait_for(EXIT_BOX))
        return false;
    program.send(QString::fromUtf8("click Vẫn đóng"));
    return program.wait_for_end() && program.process.exitCode() == 1;
}

// Makes every change of a file's mode answer ENOSYS, as a FAT file system
// through FUSE does; false where this system has no seccomp filters.
bool modes_not_held()
{
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

QString run(const QString &program, const QStringList &arguments, int *status = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class ProtectionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A file the user may write but not read is not taken for damaged: the
    // start says which file it is and what to do, and ends. A file the user
    // made read-only, or one of another owner that the user could replace
    // only by taking it over, is not replaced: saves fail and are told.
    // Either way the file stays as it is, with nothing kept beside it.
    void a_protected_file_is_left_as_it_is_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("foreign");
        QTest::newRow("write only") << 0200 << false;
        QTest::newRow("no permission") << 0000 << false;
        QTest::newRow("read-only") << 0444 << false;
        QTest::newRow("another owner's, writable by all") << 0666 << true;
    }

    void a_protected_file_is_left_as_it_is()
    {
        QFETCH(int, mode);
        QFETCH(bool, foreign);
        QString why;
        const QStringList run_as = as_nobody(why);
        if (run_as.isEmpty())
            QSKIP(qPrintable(why));
        NobodysFolder folder;
        QVERIFY(folder.make());
        const QByteArray original = accepted_with_logs(2);
        QVERIFY(write_file(folder.data_path(), original));
        const uid_t owner = foreign ? 0 : ::getpwnam("nobody")->pw_uid;
        const gid_t group = foreign ? 0 : ::getpwnam("nobody")->pw_gid;
        QVERIFY(own(folder.data_path(), owner, group));
        QVERIFY(set_mode(folder.data_path(), static_cast<mode_t>(mode)));
        const bool readable = mode & 0444;

        Program program(folder.data_path(), run_as);
        if (readable) {
            QVERIFY2(program.wait_for(QStringLiteral("ready")), qPrintable(program.seen.join(u'\n')));
            program.send(QString::fromUtf8("add Gói"));
            QVERIFY(program.wait_for(QStringLiteral("done unsaved=1")));
            QVERIFY(close_losing_the_change(program));
            QCOMPARE(program.boxes(), (QStringList{FAILED_BOX, EXIT_BOX}));
        } else {
            QVERIFY2(ends_unread(program, folder.data_path()), qPrintable(program.seen.join(u'\n')));
        }
        QCOMPARE(file_bytes(folder.data_path()), original);
        const struct stat after = stat_of(folder.data_path());
        QCOMPARE(after.st_mode & 07777, static_cast<mode_t>(mode));
        QCOMPARE(after.st_uid, owner);
        QCOMPARE(files_in(folder.path), QStringList{QStringLiteral("oskavin_client_data.json")});
    }

    // A folder under the data file's name, or the name linked to a folder
    // (the folder meant instead of the file in it), is no first use: the
    // start tells it, ends, and leaves the folder and all in it as they were.
    void a_folder_at_the_name_is_told_and_left_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("a folder") << false;
        QTest::newRow("a link to a folder") << true;
    }

    void a_folder_at_the_name_is_told_and_left()
    {
        QFETCH(bool, linked);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        const QString folder = linked ? dir.filePath(QStringLiteral("Sync")) : path;
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(write_file(folder + QStringLiteral("/oskavin_client_data.json"), accepted_with_logs(1)));
        if (linked)
            QVERIFY(QFile::link(folder, path));
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        Program program(path);
        QVERIFY2(program.wait_for_end(), "the start must end");
        QCOMPARE(program.boxes(), QStringList{not_a_file_box(path)});
        QCOMPARE(program.process.exitCode(), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QCOMPARE(QFileInfo(path).isSymLink(), linked);
        QCOMPARE(files_in(folder), QStringList{QStringLiteral("oskavin_client_data.json")});
        QCOMPARE(file_bytes(folder + QStringLiteral("/oskavin_client_data.json")), accepted_with_logs(1));
    }

    // A copy "….previous-…" beside the file means a write in place was cut
    // off. Beside a file that does not read whole, the start puts its
    // content back for every name, keeps the cut bytes and tells both once;
    // beside a whole file, the write had finished and the copy goes.
    void an_interrupted_write_in_place_is_recovered_data()
    {
        QTest::addColumn<bool>("torn");
        QTest::newRow("cut short") << true;
        QTest::newRow("finished") << false;
    }

    void an_interrupted_write_in_place_is_recovered()
    {
        QFETCH(bool, torn);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        const QString other = dir.filePath(QStringLiteral("backup-name.json"));
        const QString previous = QStringLiteral("oskavin_client_data.json.previous-20261217-101500");
        const QByteArray saved = accepted_with_logs(2);
        const QByteArray now = torn ? accepted_with_logs(3).left(100) : accepted_with_logs(3);
        QVERIFY(write_file(dir.filePath(previous), saved));
        QVERIFY(write_file(path, now));
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()) == 0);

        QStringList told;
        for (int start = 0; start < 2; ++start) {
            Program program(path);
            QVERIFY2(program.wait_for(QStringLiteral("ready")), qPrintable(program.seen.join(u'\n')));
            // Changes nothing on the main screen: it waits for the start's boxes.
            program.send(QStringLiteral("accept"));
            QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
            program.send(QStringLiteral("close"));
            QVERIFY(program.wait_for_end());
            QCOMPARE(program.process.exitCode(), 0);
            told << program.boxes();
        }
        const QStringList unreadable = QDir(dir.path()).entryList({QStringLiteral("oskavin_client_data.json.unreadable-*")});
        QCOMPARE(file_bytes(path), torn ? saved : now);
        QCOMPARE(file_bytes(other), file_bytes(path));
        if (torn) {
            QCOMPARE(unreadable.size(), 1);
            QCOMPARE(file_bytes(dir.filePath(unreadable[0])), now);
            QCOMPARE(told, QStringList{QString::fromUtf8(
                                           "box Đã khôi phục tệp dữ liệu|Lần lưu trước vào tệp dữ liệu "
                                           "oskavin_client_data.json bị ngắt giữa chừng, nên phần mềm đã đưa lại nội "
                                           "dung đã lưu từ tệp %1; phần ghi dở được giữ lại trong tệp %2 ở cùng thư mục.")
                                           .arg(previous, unreadable[0])});
        } else {
            QVERIFY(unreadable.isEmpty());
            QVERIFY(told.isEmpty());
        }
        // The second start found the file whole: the copy is gone.
        QCOMPARE(files_in(dir.path()), QStringList{QStringLiteral("backup-name.json")} << QStringLiteral("oskavin_client_data.json") << unreadable);
    }

    // In a folder everybody may write into, like /tmp, another user plants
    // the data file as a link to one of the victim's files. The program does
    // not follow it, as the kernel would not: the victim's file is untouched.
    void a_planted_link_is_not_followed()
    {
        QString why;
        const QStringList run_as = as_nobody(why);
        if (run_as.isEmpty())
            QSKIP(qPrintable(why));
        // Copied at once: getpwnam's answer lives in one buffer it reuses.
        const passwd nobody = *::getpwnam("nobody");
        const passwd *daemon = ::getpwnam("daemon");
        if (!daemon)
            QSKIP("needs the user daemon to plant the link");
        const passwd planter = *daemon;
        NobodysFolder shared;
        QVERIFY(shared.make(true));
        const QString thesis = shared.parent.filePath(QStringLiteral("thesis.txt"));
        const QByteArray words = "Chương 1. Mở đầu";
        QVERIFY(write_file(thesis, words));
        QVERIFY(own(thesis, nobody.pw_uid, nobody.pw_gid));
        QVERIFY(QFile::link(thesis, shared.data_path()));
        QVERIFY(own(shared.data_path(), planter.pw_uid, planter.pw_gid));

        Program program(shared.data_path(), run_as);
        QVERIFY2(ends_unread(program, shared.data_path()), qPrintable(program.seen.join(u'\n')));
        QCOMPARE(file_bytes(thesis), words);
        QVERIFY(QFileInfo(shared.data_path()).isSymLink());
        QCOMPARE(files_in(shared.path), QStringList{QStringLiteral("oskavin_client_data.json")});
    }

    // A hand edit, or another program's save, made while this one runs is
    // kept aside before the next save replaces it; the user is told once
    // where it is, and each later edit is kept too.
    void an_outside_edit_is_kept_aside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(write_file(path, accepted_with_logs(1)));
        Program program(path);
        QVERIFY2(program.wait_for(QStringLiteral("ready")), qPrintable(program.seen.join(u'\n')));
        program.send(QStringLiteral("add A"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));

        const QByteArray edits[] = {R"({"eula_accepted": true, "note": "sửa bằng tay"})",
                                    R"({"eula_accepted": true, "note": "sửa lần nữa"})"};
        QStringList kept;
        for (const QByteArray &edit : edits) {
            QVERIFY(write_file(path, edit));
            program.send(QStringLiteral("add B"));
            QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
            QCOMPARE(services(path).size(), kept.size() + 2);
            const QStringList now = QDir(dir.path()).entryList({QStringLiteral("oskavin_client_data.json.changed-*")});
            QCOMPARE(now.size(), kept.size() + 1);
            for (const QString &name : now)
                if (!kept.contains(name))
                    kept << name;
            QCOMPARE(file_bytes(dir.filePath(kept.last())), edit);
        }
        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for_end());
        QCOMPARE(program.process.exitCode(), 0);
        QCOMPARE(program.boxes(), QStringList{changed_box(kept.first())});
    }

    // The start removes a killed save's temporary file, and only that: not a
    // person's file of a similar name, nor one a save holds, even from a
    // process the program cannot see (it runs in a PID namespace of its
    // own, where /proc shows only its own processes).
    void only_the_programs_own_leftovers_are_removed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("removed");
        const QString temporary = QStringLiteral(".oskavin_client_data.json.saving-0123456789abcdef0123456789abcdef");
        QTest::newRow("a killed save's") << temporary << false << true;
        QTest::newRow("a save's under way, in another namespace") << temporary << true << false;
        QTest::newRow("a person's backup") << QStringLiteral(".oskavin_client_data.json.tmp-backup") << false << false;
        QTest::newRow("a person's, of six letters") << QStringLiteral(".oskavin_client_data.json.tmp-Ab12Cd") << false << false;
    }

    void only_the_programs_own_leftovers_are_removed()
    {
        QFETCH(QString, name);
        QFETCH(bool, held);
        QFETCH(bool, removed);
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        const QStringList apart = {unshare, QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc")};
        int status = -1;
        if (unshare.isEmpty() || (run(unshare, apart.mid(1) << QStringLiteral("true"), &status), status != 0))
            QSKIP("needs unshare --pid --mount-proc (root, or user namespaces)");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(write_file(path, accepted_with_logs(1)));
        const QString leftover = dir.filePath(name);
        QVERIFY(write_file(leftover, "{\"half\": "));
        const timespec hour_ago[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        VERIFY_CALL(::utimensat(AT_FDCWD, QFile::encodeName(leftover).constData(), hour_ago, 0));
        // Held as a save holds it: open, with an open file description lock.
        const int fd = ::open(QFile::encodeName(leftover).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        QVERIFY(!held || ::fcntl(fd, F_OFD_SETLK, &lock) == 0);

        Program program(path, apart);
        QVERIFY2(program.wait_for(QStringLiteral("ready")), qPrintable(program.seen.join(u'\n')));
        ::close(fd);
        QCOMPARE(QFileInfo::exists(leftover), !removed);
        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for_end());
    }

    // A save killed just after its swap leaves what came out under its
    // temporary name. The version it expected goes at the next start, as does
    // the new one of a save killed before its swap (the name carries both
    // hashes); an editor's version that landed in that moment is kept and told.
    void a_version_swapped_out_by_a_killed_save_is_kept_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("kept");
        // Named by an older build, whose hash was another.
        QTest::addColumn<bool>("older");
        const QByteArray expected = accepted_with_logs(1);
        const QByteArray saved = accepted_with_logs(2);
        const QByteArray editors = R"({"eula_accepted": true, "note": "sửa bằng tay"})";
        QTest::newRow("the expected version") << expected << saved << false << false;
        QTest::newRow("a save killed before its swap") << saved << expected << false << false;
        QTest::newRow("an editor's version") << editors << saved << true << false;
        QTest::newRow("no document") << QByteArray("{\"half\": ") << saved << false << false;
        QTest::newRow("the expected version, an older build's") << expected << saved << false << true;
        QTest::newRow("a save killed before its swap, an older build's") << saved << expected << false << true;
        QTest::newRow("an editor's version, an older build's") << editors << saved << true << true;
    }

    void a_version_swapped_out_by_a_killed_save_is_kept()
    {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, file);
        QFETCH(bool, kept);
        QFETCH(bool, older);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(write_file(path, file));
        // Named as the save names it: 12 digits of each hash, 8 random.
        const auto digits = [older](const QByteArray &bytes) {
            ContentHash hash;
            hash.add(bytes.toStdString());
            const std::uint64_t value = older ? file_calls::as_carried_by_older_saves(bytes.toStdString()) : hash.value();
            return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0')).right(12);
        };
        const QString leftover = dir.filePath(QStringLiteral(".oskavin_client_data.json.saving-")
                                              + digits(accepted_with_logs(1)) + digits(accepted_with_logs(2))
                                              + QStringLiteral("89abcdef"));
        QVERIFY(write_file(leftover, left));
        const timespec hour_ago[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(leftover).constData(), hour_ago, 0) == 0);

        Program program(path);
        QVERIFY2(program.wait_for(QStringLiteral("ready")), qPrintable(program.seen.join(u'\n')));
        program.send(QStringLiteral("accept"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for_end());
        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("oskavin_client_data.json.changed-*")});
        QCOMPARE(files_in(dir.path()), QStringList{QStringLiteral("oskavin_client_data.json")} << copies);
        QCOMPARE(copies.size(), kept ? 1 : 0);
        if (kept) {
            QCOMPARE(file_bytes(dir.filePath(copies[0])), left);
            QCOMPARE(program.boxes(), QStringList{changed_box(copies[0])});
        } else {
            QVERIFY(program.boxes().isEmpty());
        }
        QCOMPARE(file_bytes(path), file);
    }

    // A user not in the file's group cannot give a new file that group: it
    // would have the user's own, and whoever shares that one could read it.
    // The file is written in place instead: same group, mode and inode.
    void a_group_that_cannot_be_given_stays()
    {
        QString why;
        const QStringList run_as = as_nobody(why);
        if (run_as.isEmpty())
            QSKIP(qPrintable(why));
        const group *users = ::getgrnam("users");
        if (!users)
            QSKIP("needs the group users");
        const gid_t shared = users->gr_gid;
        NobodysFolder folder;
        QVERIFY(folder.make());
        QVERIFY(write_file(folder.data_path(), accepted_with_logs(1)));
        QVERIFY(own(folder.data_path(), ::getpwnam("nobody")->pw_uid, shared));
        QVERIFY(set_mode(folder.data_path(), 0640));
        const ino_t inode = stat_of(folder.data_path()).st_ino;

        Program program(folder.data_path(), run_as);
        QVERIFY2(program.wait_for(QStringLiteral("ready")), qPrintable(program.seen.join(u'\n')));
        program.send(QStringLiteral("add A"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for_end());
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY(program.boxes().isEmpty());
        const struct stat after = stat_of(folder.data_path());
        QCOMPARE(after.st_gid, shared);
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(after.st_ino, inode);
        QCOMPARE(services(folder.data_path()), QStringList{QStringLiteral("A")});
        QCOMPARE(files_in(folder.path), QStringList{QStringLiteral("oskavin_client_data.json")});
    }

    // On a file system that holds no modes (fchmod answers ENOSYS), a save
    // whose new file already has no more than the old one's mode is made.
    void a_file_system_without_modes_takes_the_save()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        QVERIFY(write_file(path, accepted_with_logs(1)));
        QVERIFY(set_mode(path, 0600));
        Program program(path, {}, {}, {}, [] {
            if (!modes_not_held())
                ::_exit(77);
        });
        if (!program.wait_for(QStringLiteral("ready"))) {
            program.wait_for_end();
            if (program.process.exitCode() == 77)
                QSKIP("needs seccomp filters to make fchmod fail");
            QFAIL(qPrintable(program.seen.join(u'\n')));
        }
        program.send(QStringLiteral("add A"));
        QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for_end());
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(program.boxes().isEmpty(), qPrintable(program.boxes().join(u'\n')));
        QCOMPARE(services(path), QStringList{QStringLiteral("A")});
        QCOMPARE(stat_of(path).st_mode & 07777, mode_t(0600));
    }

    // A save keeps the file's access ACL and extended attributes, so a group
    // that was denied stays denied and a named user keeps access; and every
    // name of a file with two sees the new content.
    void a_save_keeps_acls_attributes_and_names()
    {
        const QString setfacl = QStandardPaths::findExecutable(QStringLiteral("setfacl"));
        const QString getfacl = QStandardPaths::findExecutable(QStringLiteral("getfacl"));
        if (setfacl.isEmpty() || getfacl.isEmpty())
            QSKIP("needs setfacl and getfacl (package acl)");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oskavin_client_data.json"));
        const QString other = dir.filePath(QStringLiteral("backup-name.json"));
        QVERIFY(write_file(path, accepted_with_logs(1)));
        const QByteArray name = QFile::encodeName(path);
        int status = -1;
        run(setfacl, {QStringLiteral("-m"), QStringLiteral("user:nobody:rw-,group::---,mask::rw-"), path}, &status);
        QCOMPARE(status, 0);
        const QByteArray note = "giữ nguyên";
        if (::setxattr(name.constData(), "user.note", note.constData(), note.size(), 0) != 0)
            QSKIP("this file system has no user attributes");
        const QString acl = run(getfacl, {QStringLiteral("--omit-header"), path});
        QVERIFY(acl.contains(QStringLiteral("user:nobody:rw-")));
        VERIFY_CALL(::link(name.constData(), QFile::encodeName(other).constData()));

        Program program(path);
        QVERIFY2(program.wait_for(QStringLiteral("ready")), qPrintable(program.seen.join(u'\n')));
        for (const QString &service : {QStringLiteral("A"), QStringLiteral("B")}) {
            program.send(QStringLiteral("add ") + service);
            QVERIFY(program.wait_for(QStringLiteral("done unsaved=0")));
        }
        program.send(QStringLiteral("close"));
        QVERIFY(program.wait_for_end());
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY(program.boxes().isEmpty());

        QCOMPARE(run(getfacl, {QStringLiteral("--omit-header"), path}), acl);
        char value[64] = {};
        QCOMPARE(::getxattr(name.constData(), "user.note", value, sizeof value), ssize_t(note.size()));
        QCOMPARE(QByteArray(value), note);
        QCOMPARE(services(path), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(file_bytes(other), file_bytes(path));
        QCOMPARE(stat_of(path).st_nlink, nlink_t(2));
        QCOMPARE(files_in(dir.path()), (QStringList{QStringLiteral("backup-name.json"), QStringLiteral("oskavin_client_data.json")}));
    }
};

QTEST_GUILESS_MAIN(ProtectionsTest)
#include "test_protections.moc"
