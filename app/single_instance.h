#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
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
// The session-bus name that the program working on that data file owns.
QString instance_service(const std::string &data_path);

// One program per data file. The first start owns a session-bus name and,
// in the runtime folder, a lock with a local socket beside it; a later start
// on the same data file reaches the first through either, asks it to come to
// the front and ends. A first that does not answer within about two seconds
// (stopped, or busy) is told in the box "Đang chạy", kept above its window;
// the later start ends as soon as the first answers or the box is closed.
// Nothing is written to the data file's folder.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "vn.oskavin.SubscriptionManager.Instance")
public:
    struct Options {
        bool use_bus = true;
        // Where the lock and the socket go; empty for the user's runtime folder.
        QString runtime_dir;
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

    bool owns_bus_name() const { return owns_bus_name_; }
    bool owns_lock() const { return server_ != nullptr; }

public Q_SLOTS:
    // Brings the window to the front; called over the bus or the socket.
    Q_SCRIPTABLE void activate();

Q_SIGNALS:
    void activated();

private:
    enum class Reach { Reached, NoOther };
    Reach claim_bus();
    Reach claim_lock();
    void serve_socket();

    std::string data_path_;
    Options options_;
    QString key_;
    bool owns_bus_name_ = false;
    bool activation_pending_ = false;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
    QPointer<QWidget> window_;
};

} // namespace oskavin
