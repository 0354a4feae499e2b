#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

class QDBusPendingCall;
class QDBusPendingCallWatcher;

namespace oskavin {

// The program's notification on the desktop, through the freedesktop
// notification service on the session bus. Every call is asynchronous, and
// without a bus or a service, or when the service fails, nothing happens.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DesktopNotifications)

    // Shows a notification with the default action "Mở"; it replaces the one
    // shown before. `body` is plain text.
    void show(const QString &summary, const QString &body);

Q_SIGNALS:
    // The user chose the notification's default action.
    void opened();

private Q_SLOTS:
    void action_invoked(uint id, const QString &key);

private:
    // Joins the session bus and listens for the actions, the first time.
    bool on_bus();
    void next();
    void ask_capabilities();
    void notify(const QString &summary, const QString &body);
    QDBusPendingCallWatcher *watch(const QDBusPendingCall &call);

    QDBusConnection bus_;
    bool joined_ = false;
    uint shown_id_ = 0;
    // One call at a time, so that each Notify knows the id it replaces.
    bool busy_ = false;
    std::optional<bool> markup_;
    // Counts the calls of show().
    quint64 shows_ = 0;
    std::optional<std::pair<QString, QString>> waiting_;
};

} // namespace oskavin
