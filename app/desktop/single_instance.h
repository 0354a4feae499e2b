#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

class QLockFile;
class QWidget;

namespace oskavin {

class LocalListener;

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
//
// A runtime folder is used only when it is a folder (no link), the user's
// own, with mode 0700: $XDG_RUNTIME_DIR, or /run/user/<uid> where that is
// unset. Without one, or where the lock cannot be made there, the lock is
// an open file description lock on a hidden file beside the data file,
// ".<name>.lock" in the folder that finally holds it, which nobody else can
// take from the program or turn off; a later start then cannot reach the
// first and says so in the box. A start with a runtime folder takes that
// file's lock too where the file is there, so the two kinds of start meet.
//
// The socket serves a few connections at once, each for a couple of seconds
// at most: idle clients cannot hold the program's descriptors.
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
    // True when this start holds the lock beside the data file.
    bool owns_lock_beside() const { return beside_fd_ >= 0; }

    // How many connections are served at once, and for how long at most.
    static constexpr int SERVED_AT_ONCE = 4;
    static constexpr std::chrono::milliseconds SERVED_FOR{2000};

public Q_SLOTS:
    // Brings the window to the front; called for a later start's request.
    void activate();

Q_SIGNALS:
    void activated();

private:
    // The lock and the socket in the runtime folder `dir`: true when this
    // start goes on, false when another has the file (`decided` true), or
    // undecided where the lock cannot be made there.
    bool claim_in(const QString &dir, bool &decided);
    // The lock beside the data file; `create` makes its file where missing.
    enum class Beside { Taken, Held, Absent };
    Beside lock_beside(bool create);
    void serve_socket();

    Options options_;
    std::string data_path_;
    QString key_;
    int beside_fd_ = -1;
    int serving_ = 0;
    bool activation_pending_ = false;
    std::unique_ptr<QLockFile> lock_;
    LocalListener *server_ = nullptr;
    QPointer<QWidget> window_;
};

} // namespace oskavin
