#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

class QLocalServer;
class QLockFile;
class QWidget;

namespace oskavin {

// The data file as one key, the same for every path that reaches it: the
// first 32 hexadecimal digits of the SHA-256 of the device and inode of the
// folder that holds the file its name finally stands for (its links
// followed), and the file's name there.
QString instance_key(const std::string &data_path);

// One program per data file. The first start holds a lock in the user's
// runtime folder, with a local socket beside it; a later start on the same
// data file reaches the first through that socket, asks it to come to the
// front and ends. A first that does not answer within about two seconds
// (stopped, or busy) is told in the box "Đang chạy", kept above its window;
// the later start ends as soon as the first answers or the box is closed.
// Nothing is written to the data file's folder.
//
// The runtime folder is the user's, whatever session or bus a start has: it
// serves a start without a session bus, and two sessions of one user on one
// file. The lock is the kernel's (flock) under a file naming the holder, so
// a holder that ended, however it ended, leaves nothing in the way.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Where the lock and the socket go; empty for the user's runtime folder.
        QString runtime_dir;
        // How long a later start waits for the first's answer before it says so.
        std::chrono::milliseconds answer_wait{2000};
        // How long a later start that lost the race for the lock waits for
        // the winner to listen.
        std::chrono::milliseconds socket_wait{3000};
    };

    explicit SingleInstance(const std::string &data_path, QObject *parent = nullptr);
    SingleInstance(const std::string &data_path, Options options, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // True when this start is the program on its data file and goes on.
    // False when another one already is: it has been brought to the front,
    // or, where it did not answer, the user has been told and has closed the
    // box; this start then ends without a window.
    bool claim();

    // The window that a later start brings to the front.
    void set_window(QWidget *window);

    // True when this start holds the lock and listens for later ones.
    bool owns_lock() const { return server_ != nullptr; }

public Q_SLOTS:
    // Brings the window to the front; called for a later start's request.
    void activate();

Q_SIGNALS:
    void activated();

private:
    void serve_socket();

    Options options_;
    QString key_;
    bool activation_pending_ = false;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
    QPointer<QWidget> window_;
};

} // namespace oskavin
