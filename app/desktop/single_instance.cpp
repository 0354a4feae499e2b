#include "app/desktop/single_instance.h"

#include "app/desktop/local_socket.h"
#include "app/desktop/screen_fit.h"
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
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <fcntl.h>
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

// The runtime folder a lock and a socket may go into: the one given (by a
// test), else $XDG_RUNTIME_DIR, else /run/user/<uid>; only a folder, no
// link, of this user's own with mode 0700, which nobody else can have made
// or can change. Empty, with the reason in `why`, where there is none.
QString trusted_runtime_dir(const QString &given, QString &why)
{
    QString dir = given.isEmpty() ? qEnvironmentVariable("XDG_RUNTIME_DIR") : given;
    if (dir.isEmpty())
        dir = QStringLiteral("/run/user/") + QString::number(::geteuid());
    struct stat folder {};
    if (::lstat(QFile::encodeName(dir).constData(), &folder) != 0) {
        why = dir + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    if (!S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() || (folder.st_mode & 0777) != 0700) {
        why = dir + QStringLiteral(" is not a folder of this user's own with mode 0700");
        return {};
    }
    return dir;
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
    QObject owner;
    QByteArray answer;
    std::function<void()> try_connecting;
    try_connecting = [&] {
        LocalStream *stream = LocalStream::connect_to(path, &owner);
        if (!stream) {
            if (waiting.over())
                return;
            // The winner of the lock may not be listening yet.
            if (!connecting.hasExpired()) {
                QTimer::singleShot(50, &owner, [&] { try_connecting(); });
                return;
            }
            waiting.tell();
            return;
        }
        stream->on_readable = [&, stream] {
            bool ended = false;
            answer += stream->read_all(ended);
            if (waiting.over())
                return;
            if (answer.contains('\n')) {
                if (answer.left(answer.indexOf('\n') + 1) == ACTIVATE_REPLY)
                    waiting.answered();
                else
                    waiting.tell();
            } else if (ended) {
                waiting.tell();
            }
        };
        if (!stream->send(ACTIVATE_REQUEST))
            waiting.tell();
    };
    try_connecting();
    waiting.run();
}

} // namespace

QString instance_key(const std::string &data_path)
{
    // The file the name finally stands for, by the folder that holds it and
    // its name there: the folder's device and inode are the same however it
    // is reached (a link to it, a bind mount of it, a link to the file).
    const std::string target = final_target(data_path).value_or(data_path);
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
    : QObject(parent), options_(std::move(options)), data_path_(data_path), key_(instance_key(data_path))
{
}

SingleInstance::~SingleInstance()
{
    // The socket's name goes while the lock is still held, so that it can
    // only be this program's.
    delete server_;
    if (beside_fd_ >= 0)
        ::close(beside_fd_);
}

bool SingleInstance::claim()
{
    QString why;
    const QString dir = trusted_runtime_dir(options_.runtime_dir, why);
    if (!dir.isEmpty()) {
        bool decided = false;
        const bool goes_on = claim_in(dir, decided);
        if (decided)
            return goes_on;
        why = QStringLiteral("the lock cannot be made in ") + dir;
    }
    // One program per file holds without a runtime folder, through the
    // lock beside the data file; nothing can reach the program holding it.
    ui::trace_failure("one program per data file holds by the lock beside it", why.toLocal8Bit().constData());
    switch (lock_beside(true)) {
    case Beside::Taken:
        return true;
    case Beside::Held: {
        Waiting waiting(options_.answer_wait);
        waiting.tell();
        waiting.run();
        return false;
    }
    case Beside::Absent:
        break;
    }
    return true;
}

bool SingleInstance::claim_in(const QString &dir, bool &decided)
{
    auto lock = std::make_unique<QLockFile>(lock_path(dir, key_));
    // Only a lock whose process has ended is stale, however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        decided = true;
        // A start without a runtime folder may be on this file already.
        if (lock_beside(false) == Beside::Held) {
            Waiting waiting(options_.answer_wait);
            waiting.tell();
            waiting.run();
            return false;
        }
        lock_ = std::move(lock);
        server_ = new LocalListener(this);
        server_->on_waiting = [this] { ui::guarded([this] { serve_socket(); }); };
        const QString failure = server_->listen(socket_path(dir, key_));
        if (!failure.isEmpty()) {
            ui::trace_failure("a later start cannot reach this one", qUtf8Printable(failure));
            // Held, but unreachable: a later start is told instead of brought here.
            delete server_;
            server_ = nullptr;
        }
        return true;
    }
    // The lock cannot be made here (a full folder, a name taken by another
    // kind of file): the caller takes the one beside the data file.
    if (lock->error() != QLockFile::LockFailedError)
        return false;
    decided = true;
    Waiting waiting(options_.answer_wait);
    ask_over_socket(socket_path(dir, key_), options_.socket_wait, waiting);
    return false;
}

SingleInstance::Beside SingleInstance::lock_beside(bool create)
{
    const std::string target = final_target(data_path_).value_or(data_path_);
    const auto slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string path = directory_of(target) + "/." + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        if (create)
            ui::trace_failure("no lock beside the data file, so a second program is not kept off it",
                              (path + ": " + std::strerror(errno)).c_str());
        return Beside::Absent;
    }
    // Only a file of this user's own counts: another user's cannot hold the
    // program back.
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid()) {
        ::close(fd);
        ui::trace_failure("no lock beside the data file, so a second program is not kept off it",
                          (path + ": not a file of this user's own").c_str());
        return Beside::Absent;
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) {
        beside_fd_ = fd;
        return Beside::Taken;
    }
    const int error = errno;
    ::close(fd);
    if (error == EAGAIN || error == EACCES)
        return Beside::Held;
    ui::trace_failure("no lock beside the data file, so a second program is not kept off it",
                      (path + ": " + std::strerror(error)).c_str());
    return Beside::Absent;
}

void SingleInstance::serve_socket()
{
    // A few at a time: the rest wait their turn in the kernel, and each is
    // let go after a couple of seconds whether it has asked anything or not.
    while (server_ && serving_ < SERVED_AT_ONCE) {
        LocalStream *stream = server_->take(this);
        if (!stream) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            // No descriptor left to take it with: the connection waits, and
            // is tried again once some time has passed rather than at once.
            ui::trace_failure("a later start's connection cannot be taken now", std::strerror(errno));
            server_->set_taking(false);
            QTimer::singleShot(SERVED_FOR, this, [this] { ui::guarded([this] { serve_socket(); }); });
            return;
        }
        ++serving_;
        connect(stream, &QObject::destroyed, this, [this] {
            --serving_;
            QMetaObject::invokeMethod(this, [this] { ui::guarded([this] { serve_socket(); }); }, Qt::QueuedConnection);
        });
        QTimer::singleShot(SERVED_FOR, stream, [stream] {
            stream->close();
            stream->deleteLater();
        });
        stream->on_readable = [this, stream, request = QByteArray()]() mutable {
            ui::guarded([this, stream, &request] {
                bool ended = false;
                request += stream->read_all(ended);
                const qsizetype end = request.indexOf('\n');
                // A request is one short line; anything longer is not one.
                if (end < 0 && !ended && request.size() <= 64)
                    return;
                if (end >= 0 && request.left(end + 1) == ACTIVATE_REQUEST) {
                    activate();
                    stream->send(ACTIVATE_REPLY);
                }
                stream->close();
                stream->deleteLater();
            });
        };
    }
    if (server_)
        server_->set_taking(serving_ < SERVED_AT_ONCE);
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
        bring_to_front(window_);
        QApplication::alert(window_);
        Q_EMIT activated();
    });
}

} // namespace oskavin
