#include "reminder/break_desktop.h"

#include "text/trace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

#include <canberra.h>
#include <dlfcn.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <filesystem>
#include <string>
#include <system_error>

namespace oskavin {

namespace {

// Whether the kernel has a sound card that plays: ALSA, asked without one,
// writes its complaints to the console.
bool has_sound_card()
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("pcmC") && name.ends_with('p'))
            return true;
    }
    return false;
}

// libcanberra, with the sound libraries it loads in turn, is loaded at the
// first alert: a start that shows no alert has no use for it.
struct Canberra {
    decltype(&::ca_context_create) ca_context_create = nullptr;
    decltype(&::ca_context_destroy) ca_context_destroy = nullptr;
    decltype(&::ca_context_set_driver) ca_context_set_driver = nullptr;
    decltype(&::ca_context_open) ca_context_open = nullptr;
    decltype(&::ca_context_change_props) ca_context_change_props = nullptr;
    decltype(&::ca_context_play) ca_context_play = nullptr;
    decltype(&::ca_strerror) ca_strerror = nullptr;
};

const Canberra *canberra()
{
    static const std::optional<Canberra> loaded = []() -> std::optional<Canberra> {
        void *library = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            trace_failure("no sound for the alerts", ::dlerror());
            return std::nullopt;
        }
        Canberra functions;
        bool found = true;
        const auto find = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            found = found && function;
        };
        find(functions.ca_context_create, "ca_context_create");
        find(functions.ca_context_destroy, "ca_context_destroy");
        find(functions.ca_context_set_driver, "ca_context_set_driver");
        find(functions.ca_context_open, "ca_context_open");
        find(functions.ca_context_change_props, "ca_context_change_props");
        find(functions.ca_context_play, "ca_context_play");
        find(functions.ca_strerror, "ca_strerror");
        if (!found) {
            trace_failure("no sound for the alerts", "libcanberra lacks a function");
            return std::nullopt;
        }
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

// One context for the whole run, opened at the first alert: through the
// desktop's sound server (PulseAudio, or PipeWire in its place), else
// straight to the sound card when there is one; null when neither plays.
ca_context *sound_context()
{
    static ca_context *const context = []() -> ca_context * {
        const Canberra *ca = canberra();
        if (!ca)
            return nullptr;
        ca_context *made = nullptr;
        if (const int error = ca->ca_context_create(&made); error != CA_SUCCESS) {
            trace_failure("no sound for the alerts", ca->ca_strerror(error));
            return nullptr;
        }
        ca->ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "OSKAVIN", CA_PROP_APPLICATION_ID, "oskavin",
                                    nullptr);
        int error = ca->ca_context_set_driver(made, "pulse");
        if (error == CA_SUCCESS)
            error = ca->ca_context_open(made);
        if (error != CA_SUCCESS && has_sound_card()) {
            error = ca->ca_context_set_driver(made, "alsa");
            if (error == CA_SUCCESS)
                error = ca->ca_context_open(made);
        }
        if (error != CA_SUCCESS) {
            trace_failure("no sound for the alerts", ca->ca_strerror(error));
            ca->ca_context_destroy(made);
            return nullptr;
        }
        return made;
    }();
    return context;
}

void play_alarm() noexcept
{
    ca_context *context = sound_context();
    if (!context)
        return;
    const Canberra *ca = canberra();
    // The sound theme may lack the sound, or the server refuse it: the
    // alert is then silent, and the trace says why.
    const int error = ca->ca_context_play(context, 0, CA_PROP_EVENT_ID, "alarm-clock-elapsed",
                                          CA_PROP_EVENT_DESCRIPTION, "Đã đến giờ nghỉ giải lao", nullptr);
    if (error != CA_SUCCESS)
        trace_failure("the alert's sound did not play", ca->ca_strerror(error));
}

// The X server the program shows its windows on, or null elsewhere.
xcb_connection_t *x_connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t x_root(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Milliseconds since the last input, from the X server's screen saver
// extension; nothing when the server has none or does not answer.
std::optional<qint64> x_idle_ms()
{
    xcb_connection_t *connection = x_connection();
    if (!connection)
        return std::nullopt;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return std::nullopt;
    const std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&std::free)> info(
        xcb_screensaver_query_info_reply(connection, xcb_screensaver_query_info(connection, x_root(connection)),
                                         nullptr),
        &std::free);
    if (!info)
        return std::nullopt;
    return qint64(info->ms_since_user_input);
}

xcb_atom_t x_atom(xcb_connection_t *connection, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property of 32-bit values, empty when the window has none.
std::vector<std::uint32_t> x_values(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type)
{
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 64), nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// Whether the window the window manager names active is full screen: a
// presentation, a video, a call. Only on X, where the window manager says.
bool x_full_screen_active() noexcept
{
    try {
        xcb_connection_t *connection = x_connection();
        if (!connection)
            return false;
        const xcb_atom_t active = x_atom(connection, "_NET_ACTIVE_WINDOW");
        const xcb_atom_t state = x_atom(connection, "_NET_WM_STATE");
        const xcb_atom_t full_screen = x_atom(connection, "_NET_WM_STATE_FULLSCREEN");
        if (active == XCB_ATOM_NONE || state == XCB_ATOM_NONE || full_screen == XCB_ATOM_NONE)
            return false;
        const std::vector<std::uint32_t> window = x_values(connection, x_root(connection), active, XCB_ATOM_WINDOW);
        if (window.empty() || window.front() == XCB_WINDOW_NONE)
            return false;
        const std::vector<std::uint32_t> states = x_values(connection, window.front(), state, XCB_ATOM_ATOM);
        return std::find(states.begin(), states.end(), full_screen) != states.end();
    } catch (...) {
        return false;
    }
}

// The user's idle time from the first of the desktop's sources that
// answers, asked in turn until one does; the one that answered is asked from
// then on. Whether the screen is locked comes from the freedesktop screen
// saver, where there is one.
class DesktopPresence final : public PresenceSource {
public:
    void ask() override { ask_from(source_ == Source::Unknown ? Source::Mutter : source_); }

private:
    enum class Source { Unknown, Mutter, ScreenSaver, X, None };

    void ask_from(Source source)
    {
        switch (source) {
        case Source::Unknown:
        case Source::Mutter:
            call(Source::Mutter, QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                 QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                 QStringLiteral("GetIdletime"));
            return;
        case Source::ScreenSaver:
            call(Source::ScreenSaver, QStringLiteral("org.freedesktop.ScreenSaver"),
                 QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                 QStringLiteral("GetSessionIdleTime"));
            return;
        case Source::X:
            if (const std::optional<qint64> idle = x_idle_ms()) {
                source_ = Source::X;
                ask_locked(*idle);
            } else {
                failed(Source::X, "the X server tells no idle time");
            }
            return;
        case Source::None:
            Q_EMIT unanswered();
            return;
        }
    }

    // One method of a source on the session bus, without waiting for it.
    void call(Source source, const QString &service, const QString &path, const QString &interface,
              const QString &method)
    {
        if (!bus().isConnected()) {
            failed(source, "no session bus");
            return;
        }
        auto *watcher = new QDBusPendingCallWatcher(
            bus().asyncCall(QDBusMessage::createMethodCall(service, path, interface, method), CALL_TIMEOUT_MS), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, source](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            const QDBusMessage reply = done->reply();
            bool ok = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1;
            // Mutter tells milliseconds as an unsigned 64-bit number; the
            // screen savers that have the call tell milliseconds too, as 32 bits.
            const qint64 idle = ok ? reply.arguments().constFirst().toLongLong(&ok) : 0;
            if (!ok) {
                failed(source, qPrintable(reply.errorMessage()));
                return;
            }
            source_ = source;
            ask_locked(idle);
        });
    }

    void failed(Source source, const char *why)
    {
        // A source that answered before is kept, and asked again at the next look.
        if (source_ != Source::Unknown) {
            trace_failure("the idle time could not be read", why);
            Q_EMIT unanswered();
            return;
        }
        const Source next = source == Source::Mutter ? Source::ScreenSaver
                            : source == Source::ScreenSaver ? Source::X
                                                            : Source::None;
        if (next == Source::None) {
            trace_failure("no source on this desktop tells the idle time", why);
            source_ = Source::None;
        }
        ask_from(next);
    }

    void ask_locked(qint64 idle)
    {
        if (!bus().isConnected()) {
            Q_EMIT answered(idle, false);
            return;
        }
        auto *watcher = new QDBusPendingCallWatcher(
            bus().asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                          QStringLiteral("org.freedesktop.ScreenSaver"),
                                                          QStringLiteral("GetActive")),
                           CALL_TIMEOUT_MS),
            this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, idle](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            const QDBusMessage reply = done->reply();
            // Where no screen saver answers, the screen is taken as unlocked.
            const bool locked = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                                && reply.arguments().constFirst().toBool();
            Q_EMIT answered(idle, locked);
        });
    }

    // A desktop that takes longer has missed this look; the next one asks again.
    static constexpr int CALL_TIMEOUT_MS = 3000;
    // Joined at the first look, not at the start.
    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }
    Source source_ = Source::Unknown;
};

} // namespace

BreakDesktop system_break_desktop()
{
    BreakDesktop desktop;
    desktop.presence = std::make_shared<DesktopPresence>();
    desktop.full_screen_active = x_full_screen_active;
    desktop.play_alert_sound = play_alarm;
    return desktop;
}

} // namespace oskavin
