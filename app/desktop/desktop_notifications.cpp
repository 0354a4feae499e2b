/*
 * Sends desktop notifications over D-Bus, one call at a time. show() parks the newest request in
 * waiting_, replacing one not yet sent, and next() sends it once no call is in flight. Before the
 * first Notify, and after a failed one, it asks the service whether it reads markup in the body.
 * Each reply clears busy_ and calls next() again, so a request made during a call goes out after
 * it. The returned id is kept so the next Notify replaces that notification in place.
 */
#include "app/desktop/desktop_notifications.h"

#include "product/identity.h"
#include "ui/guarded.h"
#include "ui/trace.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace oskavin {

namespace {

constexpr char16_t SERVICE[] = u"org.freedesktop.Notifications";
constexpr char16_t PATH[] = u"/org/freedesktop/Notifications";
constexpr char16_t INTERFACE[] = u"org.freedesktop.Notifications";
constexpr char16_t APP_NAME_SHOWN[] = u"OSKAVIN";

QDBusMessage call_of(const char16_t *method)
{
    return QDBusMessage::createMethodCall(QString::fromUtf16(SERVICE), QString::fromUtf16(PATH),
                                          QString::fromUtf16(INTERFACE), QString::fromUtf16(method));
}

} // namespace

// A connection made with an empty name is not connected until on_bus() assigns the session bus.
DesktopNotifications::DesktopNotifications(QObject *parent) : QObject(parent), bus_(QString())
{
    // The bus is joined once the event loop runs, after the window has
    // mapped, or at the first notification if that comes before.
    QMetaObject::invokeMethod(this, [this] { ui::guarded([this] { on_bus(); }); }, Qt::QueuedConnection);
}

bool DesktopNotifications::on_bus()
{
    // Only the first call tries to join; if the bus was missing then, no later call tries again.
    if (joined_)
        return bus_.isConnected();
    joined_ = true;
    bus_ = QDBusConnection::sessionBus();
    if (!bus_.isConnected())
        return false;
    // Qt's bus connects signals by slot signature only. Only the owner of the
    // service's name is heard.
    bus_.connect(QString::fromUtf16(SERVICE), QString::fromUtf16(PATH), QString::fromUtf16(INTERFACE),
                 QStringLiteral("ActionInvoked"), this, SLOT(action_invoked(uint, QString)));
    return true;
}

void DesktopNotifications::show(const QString &summary, const QString &body)
{
    if (!on_bus())
        return;
    // Only the newest request is kept: of two calls during one round trip, only the second is
    // sent.
    waiting_ = std::make_pair(summary, body);
    ++shows_;
    if (!busy_)
        next();
}

QDBusPendingCallWatcher *DesktopNotifications::watch(const QDBusPendingCall &call)
{
    busy_ = true;
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    // deleteLater waits for the event loop, so the reply handlers connected after this one can
    // still read the watcher.
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
    return watcher;
}

void DesktopNotifications::next()
{
    if (!waiting_)
        return;
    if (!markup_) {
        ask_capabilities();
        return;
    }
    const auto [summary, body] = *waiting_;
    waiting_.reset();
    notify(summary, body);
}

void DesktopNotifications::ask_capabilities()
{
    QDBusPendingCallWatcher *watcher = watch(bus_.asyncCall(call_of(u"GetCapabilities")));
    // asked_for is the count of show() calls at asking time. For example, show("A") makes it 1,
    // and a show("B") before the reply makes shows_ 2. On an error B then stays waiting and next()
    // asks again, while A alone would be dropped.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, asked_for = shows_](QDBusPendingCallWatcher *done) {
        ui::guarded([this, done, asked_for] {
            busy_ = false;
            const QDBusPendingReply<QStringList> reply = *done;
            if (reply.isError()) {
                ui::trace_failure("no notification service answered",
                                  qUtf8Printable(reply.error().name() + QStringLiteral(": ") + reply.error().message()));
                // No service, or one that fails: this notification is not
                // shown. One asked for meanwhile tries again.
                if (shows_ == asked_for)
                    waiting_.reset();
                next();
                return;
            }
            markup_ = reply.value().contains(QStringLiteral("body-markup"));
            next();
        });
    });
}

void DesktopNotifications::notify(const QString &summary, const QString &body)
{
    QDBusMessage call = call_of(u"Notify");
    const QString icon = QString::fromUtf16(APP_ID);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), icon);
    // A service that reads markup would take a "&" or "<" of a name as markup.
    call << QString::fromUtf16(APP_NAME_SHOWN) << shown_id_ << icon << summary
         << (*markup_ ? body.toHtmlEscaped() : body)
         << QStringList{QStringLiteral("default"), QStringLiteral(u"Mở")} << hints << qint32(-1);
    QDBusPendingCallWatcher *watcher = watch(bus_.asyncCall(call));
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        ui::guarded([this, done] {
            busy_ = false;
            const QDBusPendingReply<uint> reply = *done;
            if (reply.isError()) {
                ui::trace_failure("a notification was not shown",
                                  qUtf8Printable(reply.error().name() + QStringLiteral(": ") + reply.error().message()));
                // A service that failed may be another one next time.
                markup_.reset();
            } else {
                // Remembered so the next Notify replaces this notification and its actions can be
                // matched.
                shown_id_ = reply.value();
            }
            next();
        });
    });
}

void DesktopNotifications::action_invoked(uint id, const QString &key)
{
    ui::guarded([&] {
        // The id test skips actions on notifications this object did not show. shown_id_ is 0
        // before any Notify succeeds, and 0 never counts as a match.
        if (id != 0 && id == shown_id_ && key == QStringLiteral("default"))
            Q_EMIT opened();
    });
}

} // namespace oskavin
