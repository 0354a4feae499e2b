#include "app/desktop/local_socket.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace oskavin {

namespace {

// Connections beyond these are refused by the kernel until some are taken.
constexpr int BACKLOG = 50;

// The address of `path`; false when the name is too long for one.
bool address_of(const QString &path, sockaddr_un &address)
{
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    return true;
}

QString system_reason(const QString &what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

LocalStream::LocalStream(int fd, QObject *parent)
    : QObject(parent), fd_(fd), notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (on_readable)
            on_readable();
    });
}

LocalStream::~LocalStream()
{
    close();
}

LocalStream *LocalStream::connect_to(const QString &path, QObject *parent)
{
    sockaddr_un address;
    if (!address_of(path, address)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // A stream socket on a path connects at once or not at all.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    return new LocalStream(fd, parent);
}

QByteArray LocalStream::read_all(bool &ended)
{
    ended = false;
    QByteArray bytes;
    while (fd_ >= 0) {
        char buffer[256];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The other end closed, or the stream failed: the notifier would
        // otherwise tell of it for ever.
        ended = true;
        notifier_->setEnabled(false);
        break;
    }
    return bytes;
}

bool LocalStream::send(const QByteArray &bytes)
{
    if (fd_ < 0)
        return false;
    ssize_t n;
    do
        n = ::send(fd_, bytes.constData(), std::size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == bytes.size();
}

void LocalStream::close()
{
    if (fd_ < 0)
        return;
    notifier_->setEnabled(false);
    ::close(fd_);
    fd_ = -1;
}

LocalListener::LocalListener(QObject *parent) : QObject(parent) {}

LocalListener::~LocalListener()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    // The name goes with the program that listened on it.
    ::unlink(QFile::encodeName(path_).constData());
}

QString LocalListener::listen(const QString &path)
{
    sockaddr_un address;
    if (!address_of(path, address))
        return path + QStringLiteral(": the name is too long for a socket");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return system_reason(QStringLiteral("socket"), errno);
    // The mode of the socket's own inode is the one its name is made with:
    // from the start, nobody else may connect.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    // A socket left by a program that ended without removing it: whoever
    // holds the lock owns the name.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, BACKLOG) != 0) {
        const int error = errno;
        ::close(fd);
        return system_reason(path, error);
    }
    fd_ = fd;
    path_ = path;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (on_waiting)
            on_waiting();
    });
    return {};
}

void LocalListener::set_taking(bool on)
{
    if (notifier_)
        notifier_->setEnabled(on);
}

LocalStream *LocalListener::take(QObject *parent)
{
    if (fd_ < 0)
        return nullptr;
    int fd;
    do
        fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    return new LocalStream(fd, parent);
}

} // namespace oskavin
