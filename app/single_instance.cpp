#include "app/single_instance.h"

#include "ui/boxes.h"
#include "ui/guarded.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace oskavin {

namespace {

constexpr char16_t SERVICE_PREFIX[] = u"vn.oskavin.SubscriptionManager.data_";
constexpr char16_t OBJECT_PATH[] = u"/vn/oskavin/SubscriptionManager";
constexpr char INTERFACE[] = "vn.oskavin.SubscriptionManager.Instance";
constexpr char ACTIVATE_REQUEST[] = "activate\n";
constexpr char ACTIVATE_REPLY[] = "ok\n";
// The running program may still be loading its file when it is asked.
constexpr int ANSWER_MS = 20000;
// A start that lost the race for the lock waits this long for the winner's socket.
constexpr int SOCKET_WAIT_MS = 3000;

QString lock_path(const QString &dir, const QString &key)
{
    return dir + QStringLiteral("/oskavin-") + key + QStringLiteral(".lock");
}

QString socket_path(const QString &dir, const QString &key)
{
    return dir + QStringLiteral("/oskavin-") + key + QStringLiteral(".socket");
}

// Asks the program listening on `path` to come to the front.
bool ask_over_socket(const QString &path)
{
    const QDeadlineTimer connecting(SOCKET_WAIT_MS);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(500))
            break;
        if (connecting.hasExpired())
            return false;
        socket.abort();
        QThread::msleep(50);
    }
    socket.write(ACTIVATE_REQUEST);
    if (!socket.waitForBytesWritten(ANSWER_MS))
        return false;
    QByteArray answer;
    const QDeadlineTimer answering(ANSWER_MS);
    while (!answer.contains('\n') && !answering.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(answering.remainingTime())))
            break;
        answer += socket.readAll();
    }
    return answer == ACTIVATE_REPLY;
}

} // namespace

QString instance_key(const std::string &data_path)
{
    const QFileInfo file(QString::fromStdString(data_path));
    QString folder = QDir(file.absolutePath()).canonicalPath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(file.absolutePath());
    return QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256).toHex().left(32));
}

QString instance_service(const std::string &data_path)
{
    return QString::fromUtf16(SERVICE_PREFIX) + instance_key(data_path);
}

SingleInstance::SingleInstance(const std::string &data_path, QObject *parent)
    : SingleInstance(data_path, Options{}, parent)
{
}

SingleInstance::SingleInstance(const std::string &data_path, Options options, QObject *parent)
    : QObject(parent), data_path_(data_path), options_(std::move(options)), key_(instance_key(data_path))
{
    if (!options_.warn)
        options_.warn = [](const QString &title, const QString &message) {
            ui::show_warning(nullptr, title, message);
        };
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
    if (owns_bus_name_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromUtf16(OBJECT_PATH));
        bus.unregisterService(instance_service(data_path_));
    }
}

bool SingleInstance::claim()
{
    // The bus first: its names are handed out atomically. The lock serves a
    // later start that has no bus, and this one where there is none.
    Reach reach = claim_bus();
    if (reach == Reach::NoOther)
        reach = claim_lock();
    switch (reach) {
    case Reach::Reached:
        return false;
    case Reach::Unreachable:
        tell_already_running();
        return false;
    case Reach::NoOther:
        break;
    }
    return true;
}

SingleInstance::Reach SingleInstance::claim_bus()
{
    if (!options_.use_bus)
        return Reach::NoOther;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Reach::NoOther;
    const QString service = instance_service(data_path_);
    // The object is there before the name, so a caller that sees the name finds it.
    if (!bus.registerObject(QString::fromUtf16(OBJECT_PATH), this, QDBusConnection::ExportScriptableSlots))
        return Reach::NoOther;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered = bus.interface()->registerService(
        service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered) {
        owns_bus_name_ = true;
        return Reach::NoOther;
    }
    bus.unregisterObject(QString::fromUtf16(OBJECT_PATH));
    if (!registered.isValid())
        return Reach::NoOther;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromUtf16(OBJECT_PATH),
                                                       QString::fromLatin1(INTERFACE), QStringLiteral("activate"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, ANSWER_MS);
    return reply.type() == QDBusMessage::ReplyMessage ? Reach::Reached : Reach::Unreachable;
}

SingleInstance::Reach SingleInstance::claim_lock()
{
    QString dir = options_.runtime_dir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return Reach::NoOther;
    auto lock = std::make_unique<QLockFile>(lock_path(dir, key_));
    // Only a lock whose process has ended is stale, however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        const QString path = socket_path(dir, key_);
        // A socket left by a program that ended without closing it.
        QLocalServer::removeServer(path);
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, [this] { ui::guarded([this] { serve_socket(); }); });
        if (!server_->listen(path)) {
            // Held, but unreachable: a later start is told instead of brought here.
            delete server_;
            server_ = nullptr;
        }
        return Reach::NoOther;
    }
    if (lock->error() != QLockFile::LockFailedError)
        return Reach::NoOther;
    // If this start owns the bus name, the other one has no bus: it is still the first.
    return ask_over_socket(socket_path(dir, key_)) ? Reach::Reached : Reach::Unreachable;
}

void SingleInstance::serve_socket()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            ui::guarded([this, socket] {
                if (!socket->canReadLine()) {
                    // A request is one short line; anything longer is not one.
                    if (socket->bytesAvailable() > 64)
                        socket->abort();
                    return;
                }
                if (socket->readLine() == ACTIVATE_REQUEST) {
                    activate();
                    socket->write(ACTIVATE_REPLY);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        });
    }
}

void SingleInstance::tell_already_running()
{
    options_.warn(QStringLiteral(u"Đang chạy"),
                  QStringLiteral(u"Chương trình đã được mở trên tệp dữ liệu này."));
}

void SingleInstance::set_window(QWidget *window)
{
    window_ = window;
    if (activation_pending_) {
        activation_pending_ = false;
        activate();
    }
}

void SingleInstance::activate()
{
    ui::guarded([this] {
        if (!window_) {
            activation_pending_ = true;
            return;
        }
        if (window_->isMinimized())
            window_->showNormal();
        else
            window_->show();
        window_->raise();
        window_->activateWindow();
        QApplication::alert(window_);
        Q_EMIT activated();
    });
}

} // namespace oskavin
