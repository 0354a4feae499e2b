#include "app/single_instance.h"

#include "store/data_file.h"
#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/trace.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace oskavin {

namespace {

constexpr char ACTIVATE_REQUEST[] = "activate\n";
constexpr char ACTIVATE_REPLY[] = "ok\n";

QString lock_path(const QString &dir, const QString &key)
{
    return dir + QStringLiteral("/oskavin-") + key + QStringLiteral(".lock");
}

QString socket_path(const QString &dir, const QString &key)
{
    return dir + QStringLiteral("/oskavin-") + key + QStringLiteral(".socket");
}

// The file a chain of symlinks under the name ends at; the name itself when
// it is no link. The target need not exist.
std::string final_target(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            break;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        std::string target(buffer, static_cast<std::size_t>(n));
        if (target.front() != '/')
            target = directory_of(path) + '/' + target;
        path = std::move(target);
    }
    return path;
}

// A second start's wait for the running program's answer to a request it
// has sent. Without an answer in time, or with word that none will come, the
// box "Đang chạy" comes up, kept above every window, the first program's
// included. The running program may be stopped, or busy loading its file:
// the wait goes on behind the box, and ends as soon as the first answers
// (the box goes with it) or the box is closed.
class Waiting {
public:
    explicit Waiting(std::chrono::milliseconds answer_wait) : answer_wait_(answer_wait) {}

    bool over() const { return over_; }

    void answered()
    {
        over_ = true;
        loop_.quit();
    }

    void tell()
    {
        if (over_ || box_)
            return;
        box_ = new ui::Box(QMessageBox::Warning, QStringLiteral(u"Đang chạy"),
                           QStringLiteral(u"Phần mềm đang mở tệp dữ liệu này trong một cửa sổ khác."), nullptr);
        box_->setAttribute(Qt::WA_DeleteOnClose);
        // The modality first: a message box sets its window flags anew with it.
        box_->setWindowModality(Qt::ApplicationModal);
        box_->setWindowFlag(Qt::WindowStaysOnTopHint);
        ui::add_close_button(*box_);
        QObject::connect(box_, &QMessageBox::finished, &loop_, [this] { answered(); });
        box_->show();
    }

    void run()
    {
        QTimer::singleShot(answer_wait_, &loop_, [this] { tell(); });
        if (!over_)
            loop_.exec();
        if (box_)
            box_->close();
    }

private:
    std::chrono::milliseconds answer_wait_;
    QEventLoop loop_;
    QPointer<QMessageBox> box_;
    bool over_ = false;
};

// Asks the program listening on `path` to come to the front; a program that
// is not listening yet is tried again until `socket_wait` has passed.
void ask_over_socket(const QString &path, std::chrono::milliseconds socket_wait, Waiting &waiting)
{
    const QDeadlineTimer connecting(socket_wait);
    QLocalSocket socket;
    QByteArray answer;
    bool connected = false;
    QObject::connect(&socket, &QLocalSocket::connected, &socket, [&] {
        connected = true;
        socket.write(ACTIVATE_REQUEST);
    });
    QObject::connect(&socket, &QLocalSocket::readyRead, &socket, [&] {
        answer += socket.readAll();
        if (!answer.contains('\n') || waiting.over())
            return;
        if (answer == ACTIVATE_REPLY)
            waiting.answered();
        else
            waiting.tell();
    });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &socket, [&] {
        if (waiting.over() || answer.contains('\n'))
            return;
        // The winner of the lock may not be listening yet.
        if (!connected && !connecting.hasExpired()) {
            QTimer::singleShot(50, &socket, [&] { socket.connectToServer(path); });
            return;
        }
        waiting.tell();
    });
    socket.connectToServer(path);
    waiting.run();
}

} // namespace

QString instance_key(const std::string &data_path)
{
    // The file the name finally stands for, by the folder that holds it and
    // its name there: the folder's device and inode are the same however it
    // is reached (a link to it, a bind mount of it, a link to the file).
    const std::string target = final_target(data_path);
    const auto slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    struct stat folder {};
    QByteArray key;
    if (::stat(directory_of(target).c_str(), &folder) == 0) {
        key = QByteArray::number(static_cast<qulonglong>(folder.st_dev)) + ':'
            + QByteArray::number(static_cast<qulonglong>(folder.st_ino)) + '/' + QByteArray::fromStdString(name);
    } else {
        const QFileInfo file(QFile::decodeName(QByteArray::fromStdString(target)));
        key = QFile::encodeName(QDir::cleanPath(file.absoluteFilePath()));
    }
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

SingleInstance::SingleInstance(const std::string &data_path, QObject *parent)
    : SingleInstance(data_path, Options{}, parent)
{
}

SingleInstance::SingleInstance(const std::string &data_path, Options options, QObject *parent)
    : QObject(parent), options_(std::move(options)), key_(instance_key(data_path))
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

bool SingleInstance::claim()
{
    QString dir = options_.runtime_dir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return true;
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
            ui::trace_failure("a later start cannot reach this one", qUtf8Printable(server_->errorString()));
            // Held, but unreachable: a later start is told instead of brought here.
            delete server_;
            server_ = nullptr;
        }
        return true;
    }
    // A folder this start may not use: it goes on alone.
    if (lock->error() != QLockFile::LockFailedError) {
        ui::trace_failure("this start goes on alone: its lock cannot be taken", qUtf8Printable(lock_path(dir, key_)));
        return true;
    }
    Waiting waiting(options_.answer_wait);
    ask_over_socket(socket_path(dir, key_), options_.socket_wait, waiting);
    return false;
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
