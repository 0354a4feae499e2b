#include "app/single_instance.h"
#include "support/gui_helpers.h"
#include "support/test_main.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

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

bool have_bus()
{
    return QDBusConnection::sessionBus().isConnected();
}

bool bus_name_taken(const QString &name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_;

    // The program in `folder`, on the test's bus or with none, its lock and
    // socket in the test's runtime folder.
    std::unique_ptr<QProcess> start_program(const QString &folder, bool with_bus)
    {
        auto program = std::make_unique<QProcess>();
        program->setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        if (!with_bus)
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") + runtime_.filePath(QStringLiteral("no-bus")));
        program->setProcessEnvironment(environment);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(OSKAVIN_PROGRAM), {});
        return program;
    }

    static void stop(QProcess &program)
    {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished(10000);
    }

    SingleInstance::Options options(bool with_bus)
    {
        SingleInstance::Options options;
        options.use_bus = with_bus;
        options.runtime_dir = runtime_.path();
        return options;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(runtime_.isValid());
        QVERIFY(QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void the_key_is_the_data_files_folder()
    {
        QTemporaryDir dir, other;
        QVERIFY(dir.isValid() && other.isValid());
        const QString link = other.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(dir.path(), link));
        const std::string name = "oskavin_client_data.json";
        const QString key = instance_key(data_path(dir).toStdString());
        QCOMPARE(instance_key((link + QStringLiteral("/") + QString::fromStdString(name)).toStdString()), key);
        QVERIFY(instance_key(data_path(other).toStdString()) != key);
        // A bus name element may not start with a digit.
        QVERIFY(instance_service(data_path(dir).toStdString()).endsWith(QStringLiteral(".data_") + key));
    }

    // The first program here is this test's own, so it can be seen to come to the front.
    void a_second_start_brings_the_first_to_the_front_data()
    {
        QTest::addColumn<bool>("with_bus");
        QTest::newRow("session bus") << true;
        QTest::newRow("runtime lock, no bus") << false;
    }

    void a_second_start_brings_the_first_to_the_front()
    {
        QFETCH(bool, with_bus);
        if (with_bus && !have_bus())
            QSKIP("no session bus here; the run under dbus-run-session covers this");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        write_document(dir);
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        SingleInstance first(data_path(dir).toStdString(), options(with_bus));
        QVERIFY(first.claim());
        QCOMPARE(first.owns_bus_name(), with_bus);
        QVERIFY(first.owns_lock());
        QWidget window;
        window.show();
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        first.set_window(&window);
        QSignalSpy activated(&first, &SingleInstance::activated);

        auto second = start_program(dir.path(), with_bus);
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
        QTest::addColumn<bool>("with_bus");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("second_ends");
        for (bool bus : {true, false}) {
            const char *way = bus ? "bus" : "lock";
            QTest::addRow("%s, same folder", way) << bus << QStringLiteral("same") << true;
            QTest::addRow("%s, same folder through a link", way) << bus << QStringLiteral("link") << true;
            QTest::addRow("%s, another folder", way) << bus << QStringLiteral("other") << false;
        }
    }

    void two_programs()
    {
        QFETCH(bool, with_bus);
        QFETCH(QString, where);
        QFETCH(bool, second_ends);
        if (with_bus && !have_bus())
            QSKIP("no session bus here; the run under dbus-run-session covers this");
        QTemporaryDir dir, other;
        QVERIFY(dir.isValid() && other.isValid());
        write_document(dir);
        write_document(other);
        QString second_folder = dir.path();
        if (where == QStringLiteral("link")) {
            second_folder = other.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(dir.path(), second_folder));
        } else if (where == QStringLiteral("other")) {
            second_folder = other.path();
        }
        const std::string first_data = data_path(dir).toStdString();
        const std::string second_data = (second_folder + QStringLiteral("/oskavin_client_data.json")).toStdString();
        const QString socket = runtime_.filePath(QStringLiteral("oskavin-%1.socket").arg(instance_key(first_data)));
        const QString second_socket =
            runtime_.filePath(QStringLiteral("oskavin-%1.socket").arg(instance_key(second_data)));

        auto first = start_program(dir.path(), with_bus);
        QVERIFY(first->waitForStarted());
        // Ready once it answers: its name is on the bus, or its socket is there.
        QTRY_VERIFY_WITH_TIMEOUT(with_bus ? bus_name_taken(instance_service(first_data)) : QFile::exists(socket), 20000);

        auto second = start_program(second_folder, with_bus);
        QVERIFY(second->waitForStarted());
        if (second_ends) {
            QVERIFY(second->waitForFinished(20000));
            QCOMPARE(second->exitStatus(), QProcess::NormalExit);
            QCOMPARE(second->exitCode(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(with_bus ? bus_name_taken(instance_service(second_data))
                                              : QFile::exists(second_socket), 20000);
            QCOMPARE(second->state(), QProcess::Running);
            stop(*second);
        }
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
        QCOMPARE(file_bytes(data_path(dir)), DOCUMENT);
    }

    // Another program holds the data file but does not answer: the user is told.
    void an_unreachable_first_is_told_data()
    {
        QTest::addColumn<bool>("with_bus");
        QTest::newRow("bus name that does not answer") << true;
        QTest::newRow("lock without a socket") << false;
    }

    void an_unreachable_first_is_told()
    {
        QFETCH(bool, with_bus);
        if (with_bus && !have_bus())
            QSKIP("no session bus here; the run under dbus-run-session covers this");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string data = data_path(dir).toStdString();
        std::unique_ptr<QLockFile> lock;
        QDBusConnection holder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("holder"));
        if (with_bus) {
            QVERIFY(holder.registerService(instance_service(data)));
        } else {
            // Held by this live process, with nothing listening beside it.
            lock = std::make_unique<QLockFile>(runtime_.filePath(QStringLiteral("oskavin-%1.lock").arg(instance_key(data))));
            QVERIFY(lock->tryLock(0));
        }

        SingleInstance second(data, options(with_bus));
        bool went_on = true;
        const QList<test::ShownBox> boxes = test::close_boxes_during([&] { went_on = second.claim(); });
        QVERIFY(!went_on);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Đang chạy"));
        QCOMPARE(boxes[0].text, QStringLiteral(u"Chương trình đã được mở trên tệp dữ liệu này."));
        if (with_bus)
            holder.unregisterService(instance_service(data));
        QDBusConnection::disconnectFromBus(QStringLiteral("holder"));
    }
};

OSKAVIN_TEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
