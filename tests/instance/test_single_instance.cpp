#include "app/desktop/single_instance.h"
#include "support/gui_helpers.h"
#include "support/system_call.h"
#include "support/test_main.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace oskavin;
using oskavin::test::file_bytes;

namespace {

const QByteArray DOCUMENT = R"({"eula_accepted": true, "eula_accepted_at": "2026-01-01 08:00:00"})";

QString data_path(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("oskavin_client_data.json"));
}

void write_document(const QTemporaryDir &dir)
{
    QFile file(data_path(dir));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(DOCUMENT), DOCUMENT.size());
}

// Whether some process holds the lock beside the data file at `data`.
bool held_beside(const QString &data)
{
    const QFileInfo file(data);
    const QByteArray lock = QFile::encodeName(file.path() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".lock"));
    const int fd = ::open(lock.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// How many descriptors of process `pid` are ends of the sockets it listens
// on: the listening one and each connection it has taken, which the kernel
// names by the name the listening socket was bound to (Qt binds it under a
// name of its own and then renames it). Other descriptors the program opens
// meanwhile (fonts, the bus) do not count.
int ends_of_listening_sockets(qint64 pid)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    // Inode to bound name, and which of them listen.
    QHash<QByteArray, QByteArray> names;
    QSet<QByteArray> listening;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8)
            continue;
        const QByteArray inode = "socket:[" + fields[6] + "]";
        names.insert(inode, fields[7]);
        if (fields[3] == "00010000")
            listening.insert(inode);
    }
    QList<QByteArray> ends;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        char target[64] = {};
        const ssize_t length = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        if (length > 0)
            ends << QByteArray(target, int(length));
    }
    QSet<QByteArray> served;
    for (const QByteArray &end : ends)
        if (listening.contains(end))
            served.insert(names.value(end));
    int count = 0;
    for (const QByteArray &end : ends)
        if (names.contains(end) && served.contains(names.value(end)))
            ++count;
    return count;
}

// Whether a program listens on the socket at `path`.
bool listening(const QString &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A full queue of connections waiting is a program listening too.
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        || errno == EAGAIN;
    ::close(fd);
    return reached;
}

// A session bus of its own, as a login session has: a private bus daemon
// that lives as long as this object.
struct SessionBus {
    QProcess daemon;
    QString address;

    SessionBus()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon.waitForStarted(10000) && daemon.waitForReadyRead(10000))
            address = QString::fromLocal8Bit(daemon.readLine()).trimmed();
    }
    ~SessionBus()
    {
        daemon.kill();
        daemon.waitForFinished(10000);
    }
    Q_DISABLE_COPY_MOVE(SessionBus)
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_;

    // Whether `folder` can be bind-mounted on `on` in a mount namespace of its
    // own; the reason in `why` where it cannot.
    static bool can_bind(const QString &folder, const QString &on, QString &why)
    {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty()) {
            why = QStringLiteral("needs unshare to bind-mount the folder");
            return false;
        }
        QProcess probe;
        probe.start(unshare, {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                              QStringLiteral("mount"), QStringLiteral("--bind"), folder, on});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            why = QStringLiteral("may not bind-mount here: ") + QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
            return false;
        }
        return true;
    }

    // The program in `folder`, its lock and socket in the test's runtime
    // folder, on the session bus at `bus`, or with none. With `mounted`, it
    // runs in a mount namespace of its own where that folder is bind-mounted
    // on `folder`.
    // `runtime`: the runtime folder it is given in place of the test's, or
    // none at all where that is "unset".
    std::unique_ptr<QProcess> start_program(const QString &folder, const QString &mounted = {}, const QString &bus = {},
                                            const QString &runtime = {})
    {
        auto program = std::make_unique<QProcess>();
        program->setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (runtime == QStringLiteral("unset"))
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.isEmpty() ? runtime_.path() : runtime);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           bus.isEmpty() ? QStringLiteral("unix:path=") + runtime_.filePath(QStringLiteral("no-bus")) : bus);
        program->setProcessEnvironment(environment);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (mounted.isEmpty()) {
            program->start(QStringLiteral(OSKAVIN_PROGRAM), {});
        } else {
            program->setWorkingDirectory(QDir::rootPath());
            program->start(QStringLiteral("unshare"),
                           {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                            QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("mount --bind \"$0\" \"$1\" && cd \"$1\" && exec \"$2\""), mounted, folder,
                            QStringLiteral(OSKAVIN_PROGRAM)});
        }
        return program;
    }

    // True once `program` has started and listens on `socket`: the first
    // program is up and would answer a later start.
    static bool started_and_listening(QProcess &program, const QString &socket)
    {
        return program.waitForStarted() && QTest::qWaitFor([&socket] { return listening(socket); }, 20000);
    }

    // The program on a fresh document in `dir`, once it listens on `socket`,
    // which nothing an earlier program of the same key left stands in the way of.
    std::unique_ptr<QProcess> program_listening(const QTemporaryDir &dir, const QString &socket)
    {
        write_document(dir);
        QFile::remove(socket);
        auto program = start_program(dir.path());
        return started_and_listening(*program, socket) ? std::move(program) : nullptr;
    }

    static void stop(QProcess &program)
    {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished(10000);
    }

    SingleInstance::Options options() const
    {
        SingleInstance::Options options;
        options.runtime_dir = runtime_.path();
        return options;
    }

    QString socket_of(const std::string &data) const
    {
        return runtime_.filePath(QStringLiteral("oskavin-%1.socket").arg(instance_key(data)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(runtime_.isValid());
        QVERIFY(QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Every path that reaches the data file gives one key: the key is the
    // folder of the file the name finally stands for, and its name there.
    void the_key_is_the_file_the_name_stands_for()
    {
        QTemporaryDir dir, other;
        QVERIFY(dir.isValid() && other.isValid());
        const QString key = instance_key(data_path(dir).toStdString());
        const auto key_of = [](const QString &path) { return instance_key(path.toStdString()); };
        const QString folder_link = other.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(dir.path(), folder_link));
        QCOMPARE(key_of(folder_link + QStringLiteral("/oskavin_client_data.json")), key);
        // A data file that is a link, absolute or relative, to the file in another folder.
        QVERIFY(QFile::link(data_path(dir), data_path(other)));
        QCOMPARE(key_of(data_path(other)), key);
        QVERIFY(QDir(other.path()).mkdir(QStringLiteral("sub")));
        const QString relative = other.filePath(QStringLiteral("sub/oskavin_client_data.json"));
        QVERIFY(QFile::link(QStringLiteral("../oskavin_client_data.json"), relative));
        QCOMPARE(key_of(relative), key);
        // Another folder, or another file in the same folder, is another file.
        QTemporaryDir third;
        QVERIFY(key_of(data_path(third)) != key);
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("other.json")), third.filePath(QStringLiteral("x.json"))));
        QVERIFY(key_of(third.filePath(QStringLiteral("x.json"))) != key);
    }

    // A minimised window comes back as it was before: a maximised one stays maximised.
    void a_second_start_restores_a_minimised_window_as_it_was()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        write_document(dir);
        SingleInstance first(data_path(dir).toStdString(), options());
        QVERIFY(first.claim());
        QWidget window;
        window.show();
        window.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
        QVERIFY(window.isMinimized());
        first.set_window(&window);
        QSignalSpy activated(&first, &SingleInstance::activated);

        auto second = start_program(dir.path());
        QVERIFY(second->waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, 20000);
        QCOMPARE(window.windowState(), Qt::WindowStates(Qt::WindowMaximized));
        QVERIFY(window.isVisible());
    }

    // The first program here is this test's own, so it can be seen to come to the front.
    void a_second_start_brings_the_first_to_the_front()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        write_document(dir);
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        SingleInstance first(data_path(dir).toStdString(), options());
        QVERIFY(first.claim());
        QVERIFY(first.owns_lock());
        QWidget window;
        window.show();
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        first.set_window(&window);
        QSignalSpy activated(&first, &SingleInstance::activated);

        auto second = start_program(dir.path());
        QVERIFY(second->waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 20000);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(activated.size(), 1);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(file_bytes(data_path(dir)), DOCUMENT);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    // Two real programs: the second ends only where it would share the first's data file.
    void two_programs_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("second_ends");
        QTest::newRow("same folder") << QStringLiteral("same") << true;
        QTest::newRow("same folder, two sessions with a bus each") << QStringLiteral("sessions") << true;
        QTest::newRow("same folder through a link") << QStringLiteral("link") << true;
        QTest::newRow("same folder through a bind mount") << QStringLiteral("bind") << true;
        QTest::newRow("a data file linked from another folder") << QStringLiteral("file link") << true;
        QTest::newRow("another folder") << QStringLiteral("other") << false;
    }

    void two_programs()
    {
        QFETCH(QString, where);
        QFETCH(bool, second_ends);
        QTemporaryDir dir, other;
        QVERIFY(dir.isValid() && other.isValid());
        write_document(dir);
        QString second_folder = dir.path();
        QString mounted;
        if (where == QStringLiteral("link")) {
            second_folder = other.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(dir.path(), second_folder));
        } else if (where == QStringLiteral("file link")) {
            second_folder = other.path();
            QVERIFY(QFile::link(data_path(dir), data_path(other)));
        } else if (where == QStringLiteral("bind")) {
            // The second program runs in a mount namespace of its own, where
            // the folder is also mounted somewhere else.
            second_folder = other.filePath(QStringLiteral("bound"));
            QVERIFY(QDir().mkdir(second_folder));
            QString why;
            if (!can_bind(dir.path(), second_folder, why))
                QSKIP(qPrintable(why));
            mounted = dir.path();
        } else if (where == QStringLiteral("other")) {
            write_document(other);
            second_folder = other.path();
        }
        // Two logins of one user, each with its session bus, share the
        // user's runtime folder.
        std::unique_ptr<SessionBus> first_bus, second_bus;
        if (where == QStringLiteral("sessions")) {
            first_bus = std::make_unique<SessionBus>();
            second_bus = std::make_unique<SessionBus>();
            if (first_bus->address.isEmpty() || second_bus->address.isEmpty())
                QSKIP("needs dbus-daemon for a session bus of its own");
        }
        const std::string first_data = data_path(dir).toStdString();
        const std::string second_data = (second_folder + QStringLiteral("/oskavin_client_data.json")).toStdString();
        const QString socket = socket_of(first_data);

        // A folder made after another one was removed may have its inode, and
        // so its key: what a killed program of an earlier test left goes first.
        QFile::remove(socket);
        auto first = start_program(dir.path(), {}, first_bus ? first_bus->address : QString());
        QVERIFY(started_and_listening(*first, socket));

        auto second = start_program(second_folder, mounted, second_bus ? second_bus->address : QString());
        QVERIFY(second->waitForStarted());
        if (second_ends) {
            QVERIFY(second->waitForFinished(20000));
            QCOMPARE(second->exitStatus(), QProcess::NormalExit);
            QCOMPARE(second->exitCode(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(listening(socket_of(second_data)), 20000);
            QCOMPARE(second->state(), QProcess::Running);
            stop(*second);
        }
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
        QCOMPARE(file_bytes(data_path(dir)), DOCUMENT);
    }

    // A first program that was killed leaves its lock file and its socket
    // behind: the next start takes both over, and a start after that finds it.
    void a_killed_first_is_in_nobody_s_way()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        write_document(dir);
        const std::string data = data_path(dir).toStdString();
        const QString socket = socket_of(data);
        QFile::remove(socket);
        auto killed = start_program(dir.path());
        QVERIFY(started_and_listening(*killed, socket));
        killed->kill();
        QVERIFY(killed->waitForFinished(10000));
        QVERIFY(QFile::exists(runtime_.filePath(QStringLiteral("oskavin-%1.lock").arg(instance_key(data)))));
        QVERIFY(QFile::exists(socket));
        QVERIFY(!listening(socket));

        auto first = start_program(dir.path());
        QVERIFY(started_and_listening(*first, socket));
        auto second = start_program(dir.path());
        QVERIFY(second->waitForStarted());
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
        QCOMPARE(file_bytes(data_path(dir)), DOCUMENT);
    }

    void a_stopped_first_is_waited_for_briefly_data()
    {
        QTest::addColumn<bool>("first_resumes");
        QTest::addColumn<int>("answer_wait");
        QTest::newRow("the box closed, after the usual wait") << false << 2000;
        QTest::newRow("the first resumes, after a short wait") << true << 300;
    }

    // The first program is stopped (SIGSTOP): a second start waits (about two
    // seconds unless told otherwise), then says so in a box kept above every
    // window, and ends as soon as the box is closed or the first answers.
    void a_stopped_first_is_waited_for_briefly()
    {
        QFETCH(bool, first_resumes);
        QFETCH(int, answer_wait);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        write_document(dir);
        const std::string data = data_path(dir).toStdString();
        const QString socket = socket_of(data);
        // As in two_programs: no socket of an earlier program with the same key.
        QFile::remove(socket);
        auto first = start_program(dir.path());
        QVERIFY(started_and_listening(*first, socket));
        const pid_t pid = static_cast<pid_t>(first->processId());
        VERIFY_CALL(::kill(pid, SIGSTOP));

        QElapsedTimer clock;
        qint64 box_at = -1, acted_at = -1;
        bool on_top = false, rescued = false;
        QString text, button;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            // A second that went on waiting after the box was closed or the
            // first answered would wait for ever: it is let go, and fails.
            if (acted_at >= 0 && !rescued && clock.elapsed() - acted_at > 60000) {
                rescued = true;
                ::kill(pid, SIGCONT);
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                        box->buttons().first()->click();
            }
            if (acted_at >= 0)
                return;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible() || box->windowTitle() != QStringLiteral(u"Đang chạy"))
                    continue;
                box_at = clock.elapsed();
                on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                text = box->text();
                button = box->buttons().size() == 1 ? box->buttons().first()->text() : QString();
                acted_at = clock.elapsed();
                if (first_resumes)
                    ::kill(pid, SIGCONT);
                else
                    box->buttons().first()->click();
            }
        });
        poll.start();
        clock.start();
        SingleInstance::Options waits = options();
        waits.answer_wait = std::chrono::milliseconds(answer_wait);
        SingleInstance second(data, waits);
        const bool went_on = second.claim();
        const qint64 ended_at = clock.elapsed();
        poll.stop();
        ::kill(pid, SIGCONT);

        QVERIFY(!went_on);
        // Not before the wait; after it, only a hang would take a minute more.
        QVERIFY2(box_at >= answer_wait * 3 / 4 && box_at < answer_wait + 60000, qPrintable(QString::number(box_at)));
        QVERIFY(on_top);
        QCOMPARE(text, QStringLiteral(u"Phần mềm đang mở tệp dữ liệu này trong một cửa sổ khác."));
        QCOMPARE(button, QStringLiteral(u"Đóng"));
        QVERIFY2(!rescued, qPrintable(QString::number(ended_at - acted_at)));
        // The box went with the wait.
        const auto no_box_up = [] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::none_of(windows.cbegin(), windows.cend(), [](QWidget *widget) {
                return qobject_cast<QMessageBox *>(widget) && widget->isVisible();
            });
        };
        QTRY_VERIFY(no_box_up());
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
        QCOMPARE(file_bytes(data_path(dir)), DOCUMENT);
    }

    // A runtime folder the program cannot trust, or none: one program per
    // file still holds, by the lock beside the data file, and a second
    // start, which cannot reach the first, says so. A start with a runtime
    // folder meets one without.
    void one_program_without_a_runtime_folder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("none at all") << QStringLiteral("unset");
        QTest::newRow("open to others") << QStringLiteral("0755");
        QTest::newRow("another user's") << QStringLiteral("other user");
        QTest::newRow("a link to a folder") << QStringLiteral("link");
        QTest::newRow("the second start has one") << QStringLiteral("second has one");
    }

    void one_program_without_a_runtime_folder()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir, runtimes;
        QVERIFY(dir.isValid() && runtimes.isValid());
        write_document(dir);
        const QString data = data_path(dir);
        QString runtime = runtimes.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkdir(runtime));
        const QByteArray native = QFile::encodeName(runtime);
        QVERIFY(::chmod(native.constData(), 0700) == 0);
        QString second_runtime = runtime;
        if (kind == QStringLiteral("unset")) {
            struct stat usual {};
            if (::lstat(QByteArray("/run/user/" + QByteArray::number(::geteuid())).constData(), &usual) == 0)
                QSKIP("this user has a runtime folder under /run/user, which the program takes without XDG_RUNTIME_DIR");
            runtime = second_runtime = QStringLiteral("unset");
        } else if (kind == QStringLiteral("0755") || kind == QStringLiteral("second has one")) {
            QVERIFY(::chmod(native.constData(), 0755) == 0);
            if (kind == QStringLiteral("second has one"))
                second_runtime = runtime_.path();
        } else if (kind == QStringLiteral("other user")) {
            const passwd *nobody = ::getpwnam("nobody");
            if (::geteuid() != 0 || !nobody)
                QSKIP("needs root and the user nobody to give the folder to another user");
            QVERIFY(::chown(native.constData(), nobody->pw_uid, static_cast<gid_t>(-1)) == 0);
        } else if (kind == QStringLiteral("link")) {
            runtime = second_runtime = runtimes.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(runtimes.filePath(QStringLiteral("runtime")), runtime));
        }

        auto first = start_program(dir.path(), {}, {}, runtime);
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(held_beside(data), 20000);

        // The second start, here, so that its box can be read and closed.
        const QByteArray had_runtime = qgetenv("XDG_RUNTIME_DIR");
        SingleInstance::Options options;
        if (second_runtime == QStringLiteral("unset"))
            qunsetenv("XDG_RUNTIME_DIR");
        else
            options.runtime_dir = second_runtime;
        options.answer_wait = std::chrono::milliseconds(100);
        SingleInstance second(data.toStdString(), options);
        bool went_on = true;
        const QList<test::ShownBox> boxes = test::close_boxes_during([&] { went_on = second.claim(); });
        qputenv("XDG_RUNTIME_DIR", had_runtime);
        QVERIFY(!went_on);
        QVERIFY(!second.owns_lock() && !second.owns_lock_beside());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Đang chạy"));
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
        QCOMPARE(file_bytes(data), DOCUMENT);
        // The lock goes with the program.
        QVERIFY(!held_beside(data));
    }

    // Clients that connect and say nothing: a few are served at once and
    // each is let go after a couple of seconds, so they cannot use up the
    // program's descriptors, and a logout still ends it.
    void idle_connections_are_let_go()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString socket = socket_of(data_path(dir).toStdString());
        auto program = program_listening(dir, socket);
        QVERIFY(program);
        // The listening socket alone, once the probe that found it has gone.
        QTRY_COMPARE_WITH_TIMEOUT(ends_of_listening_sockets(program->processId()), 1, 20000);

        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket);
        QVERIFY(std::size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        std::vector<int> idle;
        for (int i = 0; i < 300; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                idle.push_back(fd);
            else
                ::close(fd);
        }
        QVERIFY(idle.size() >= 20);
        // The program holds a few of them at a time, never all.
        int most = 0;
        QDeadlineTimer watching(3000);
        while (!watching.hasExpired()) {
            most = std::max(most, ends_of_listening_sockets(program->processId()) - 1);
            QTest::qWait(20);
        }
        QVERIFY2(most <= 2 * SingleInstance::SERVED_AT_ONCE + 2, qPrintable(QString::number(most)));
        // The first clients were let go: they read the end of the stream.
        const auto let_go = [](int fd) {
            char byte;
            return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(let_go(idle.front()), 20000);
        program->terminate();
        QVERIFY(program->waitForFinished(30000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        for (int fd : idle)
            ::close(fd);
    }

    // A connection that comes while the program has no descriptor left to
    // take it with waits in the kernel, and is served once one is free again.
    void a_connection_without_a_descriptor_is_served_later()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string data = data_path(dir).toStdString();
        SingleInstance first(data, options());
        QVERIFY(first.claim());
        QVERIFY(first.owns_lock());
        QSignalSpy activated(&first, &SingleInstance::activated);
        QWidget window;
        first.set_window(&window);

        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket_of(data));
        QVERIFY(std::size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const auto ask = [&address](int client) {
            return ::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                && ::send(client, "activate\n", 9, MSG_NOSIGNAL) == 9;
        };
        const auto answered = [](int client) {
            char answer[8] = {};
            return ::recv(client, answer, sizeof answer, 0) == 3 && QByteArray(answer) == "ok\n";
        };
        // One served as usual first: what serves it has run once before the
        // descriptors run out (the sanitizers' checks need descriptors of
        // their own the first time).
        const int usual = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(usual >= 0);
        QVERIFY(ask(usual));
        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 20000);
        QVERIFY(answered(usual));
        ::close(usual);
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(client >= 0);

        // No descriptor above those open now: the lowest free one is the limit.
        rlimit before {};
        VERIFY_CALL(::getrlimit(RLIMIT_NOFILE, &before));
        const int lowest_free = ::dup(0);
        QVERIFY(lowest_free >= 0);
        ::close(lowest_free);
        rlimit none = before;
        none.rlim_cur = rlim_t(lowest_free);
        VERIFY_CALL(::setrlimit(RLIMIT_NOFILE, &none));
        const bool asked = ask(client);
        // The program tries to take it, and cannot.
        QTest::qWait(200);
        VERIFY_CALL(::setrlimit(RLIMIT_NOFILE, &before));
        QVERIFY(asked);
        QCOMPARE(activated.count(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 2, 20000);
        QVERIFY(answered(client));
        ::close(client);
    }

    // Another program holds the lock but nothing listens beside it: the user is told.
    void an_unreachable_first_is_told()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string data = data_path(dir).toStdString();
        // Held by this live process, with nothing listening beside it.
        QLockFile lock(runtime_.filePath(QStringLiteral("oskavin-%1.lock").arg(instance_key(data))));
        QVERIFY(lock.tryLock(0));

        SingleInstance::Options waits = options();
        waits.answer_wait = std::chrono::milliseconds(100);
        waits.socket_wait = std::chrono::milliseconds(100);
        SingleInstance second(data, waits);
        bool went_on = true;
        const QList<test::ShownBox> boxes = test::close_boxes_during([&] { went_on = second.claim(); });
        QVERIFY(!went_on);
        QVERIFY(!second.owns_lock());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Đang chạy"));
        QCOMPARE(boxes[0].text, QStringLiteral(u"Phần mềm đang mở tệp dữ liệu này trong một cửa sổ khác."));
    }
};

OSKAVIN_TEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
