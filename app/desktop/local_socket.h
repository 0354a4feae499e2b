#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace oskavin {

// One end of a stream socket on a path (AF_UNIX), watched by the event loop.
// The descriptor is non-blocking and the stream's own: it closes with it.
class LocalStream : public QObject {
public:
    // Takes `fd`, a connected stream socket.
    explicit LocalStream(int fd, QObject *parent = nullptr);
    ~LocalStream() override;
    Q_DISABLE_COPY_MOVE(LocalStream)

    // A stream connected to the socket at `path`, or none, with errno saying
    // why (ENOENT, ECONNREFUSED: nobody listens; EAGAIN: nobody takes it yet).
    static LocalStream *connect_to(const QString &path, QObject *parent = nullptr);

    // Called on the event loop whenever there is something to read, or the
    // other end has gone.
    std::function<void()> on_readable;

    // What has come so far; `ended` turns true once the other end has closed
    // (or the stream failed), after which nothing more comes.
    QByteArray read_all(bool &ended);
    // Sends the few bytes of a request or an answer; false when they could
    // not all go at once.
    bool send(const QByteArray &bytes);
    // Closes the descriptor at once; the other end reads the end of the stream.
    void close();
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_;
    QSocketNotifier *notifier_ = nullptr;
};

// A listening stream socket on a path (AF_UNIX). Connections wait in the
// kernel until taken, so that those not taken yet hold none of the program's
// descriptors.
class LocalListener : public QObject {
public:
    explicit LocalListener(QObject *parent = nullptr);
    ~LocalListener() override;
    Q_DISABLE_COPY_MOVE(LocalListener)

    // Listens at `path`, in place of a socket an ended program left there;
    // accessible to this user alone. Empty when it listens, else why not.
    QString listen(const QString &path);

    // Called on the event loop while connections wait and taking is on.
    std::function<void()> on_waiting;
    // Whether on_waiting is called: off while the connections served are
    // as many as are served at once.
    void set_taking(bool on);
    // The next waiting connection, as a stream owned by `parent`; none when
    // none waits, or when it cannot be taken (errno says why).
    LocalStream *take(QObject *parent);

private:
    int fd_ = -1;
    QString path_;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace oskavin
