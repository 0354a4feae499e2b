#include "app/single_instance.h"
#include "support/gui_helpers.h"
#include "support/system_call.h"
#include "support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <memory>

using namespace oskavin;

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

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether a program listens on the socket at `path`.
bool listening(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    return probe.waitForConnected(200);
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
    std::unique_ptr<QProcess> start_program(const QString &folder, const QString &mounted = {}, const QString &bus = {})
    {
        auto program = std::make_unique<QProcess>();
        program->setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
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
        bool on_top = false;
        QString text, button;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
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
        QVERIFY2(box_at >= answer_wait * 3 / 4 && box_at < answer_wait + 4000, qPrintable(QString::number(box_at)));
        QVERIFY(on_top);
        QCOMPARE(text, QStringLiteral(u"Phần mềm đang mở tệp dữ liệu này trong một cửa sổ khác."));
        QCOMPARE(button, QStringLiteral(u"Đóng"));
        QVERIFY2(ended_at - acted_at < (first_resumes ? 5000 : 1000), qPrintable(QString::number(ended_at - acted_at)));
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
