#include "app/tray_icon.h"

#include "reminder/timer_tab.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "ui/trace.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace oskavin {

namespace {

const QString WATCHER = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WATCHER_PATH = QStringLiteral("/StatusNotifierWatcher");
// A panel that does not answer leaves the start without a tray, not waiting.
constexpr int HOST_QUESTION_TIMEOUT_MS = 3000;

// The icon sizes panels ask for; each is drawn for its size, so that the
// clock stays legible in a small panel.
constexpr int ICON_SIZES[] = {16, 22, 24, 32, 48, 64};

// A reply of the X server, freed as xcb asks.
struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using XReply = std::unique_ptr<Reply, FreeReply>;

// The program's own connection to the X server, or none where Qt runs on
// another platform.
xcb_connection_t *x_connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The screen the program is on, as DISPLAY names it.
int screen_number()
{
    int screen = 0;
    if (const char *display = std::getenv("DISPLAY")) {
        const QByteArray name(display);
        const qsizetype dot = name.lastIndexOf('.');
        if (dot > name.lastIndexOf(':'))
            screen = name.mid(dot + 1).toInt();
    }
    return screen;
}

xcb_window_t root_window(xcb_connection_t *connection, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem > 0 && screen > 0; --screen)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : XCB_WINDOW_NONE;
}

// The atom named `name`, made if `make`, or none.
xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name, bool make)
{
    const XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, make ? 0 : 1, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

QByteArray tray_selection_name(int screen)
{
    return "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
}

// Whether an XEmbed tray manager owns the selection.
bool tray_owned(xcb_connection_t *connection, xcb_atom_t selection)
{
    if (selection == XCB_ATOM_NONE)
        return false;
    const XReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// Whether the program's connection hears of the root window's structure,
// where a tray manager announces itself; added to what Qt already hears.
bool hear_root(xcb_connection_t *connection, xcb_window_t root)
{
    const XReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr));
    if (!attributes)
        return false;
    if (attributes->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)
        return true;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const XReply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask)));
    return !error;
}

} // namespace

// Hears, among the events Qt reads from its connection, the message a tray
// manager sends the root window once it owns the tray's selection. Qt's own
// reader owns the connection, so the events are heard as Qt hands them on,
// and left to Qt.
class XembedWatch : public QAbstractNativeEventFilter {
public:
    XembedWatch(xcb_window_t root, xcb_atom_t manager, xcb_atom_t selection, std::function<void()> came)
        : root_(root), manager_(manager), selection_(selection), came_(std::move(came))
    {
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->window == root_ && client->format == 32 && client->type == manager_ &&
            client->data.data32[1] == selection_)
            ui::guarded(came_);
        return false;
    }

private:
    const xcb_window_t root_;
    const xcb_atom_t manager_;
    const xcb_atom_t selection_;
    const std::function<void()> came_;
};

QString tray_clock(const TrayState &state)
{
    if (!state.timer_running)
        return {};
    if (state.time_left < 60)
        return QStringLiteral("%1s").arg(std::max<std::int64_t>(state.time_left, 0));
    return QString::number((state.time_left + 59) / 60);
}

QString tray_tooltip(const TrayState &state)
{
    QString text;
    if (!state.timer_running)
        text = QStringLiteral(u"Bộ nhắc nghỉ đang dừng");
    else if (state.time_left < 60)
        text = QStringLiteral(u"Nghỉ giải lao sau %1 giây").arg(std::max<std::int64_t>(state.time_left, 0));
    else
        text = QStringLiteral(u"Nghỉ giải lao sau %1 phút").arg((state.time_left + 59) / 60);
    text += QLatin1Char('\n');
    text += state.attention.isEmpty() ? QStringLiteral(u"Không có gói nào cần gia hạn") : state.attention;
    if (state.box_waiting)
        text += QStringLiteral(u"\nCó thông báo đang chờ: mở cửa sổ để xem.");
    return text;
}

QImage tray_image(const QIcon &base, int size, const TrayState &state)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    base.paint(&painter, QRect(0, 0, size, size));

    if (state.attention_fill.isValid()) {
        // The warning line's tint, outlined in its text colour, so that the
        // mark stands out on light and dark panels alike.
        const qreal diameter = size * 0.42;
        const QRectF mark(size - diameter - 0.5, 0.5, diameter, diameter);
        painter.setPen(QPen(state.attention_outline.isValid() ? state.attention_outline : QColor(Qt::black),
                            std::max(1.0, size / 24.0)));
        painter.setBrush(state.attention_fill);
        painter.drawEllipse(mark);
    }

    const QString clock = tray_clock(state);
    if (!clock.isEmpty()) {
        // Light digits on a dark band across the lower part, as large as
        // the width allows.
        const int band_height = std::max(8, size * 11 / 20);
        const QRect band(0, size - band_height, size, band_height);
        QFont font = ui::arial(10, true);
        int pixels = band_height;
        for (; pixels > 6; --pixels) {
            font.setPixelSize(pixels);
            const QFontMetrics metrics(font);
            if (metrics.horizontalAdvance(clock) <= size - 2 && metrics.capHeight() <= band_height - 2)
                break;
        }
        font.setPixelSize(pixels);
        QPainterPath shape;
        shape.addRoundedRect(band, size / 8.0, size / 8.0);
        painter.fillPath(shape, ui::colour(ui::HEADING_COLOUR));
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(band, Qt::AlignCenter, clock);
    }
    return image;
}

TrayIcon::TrayIcon(QObject *parent) : QObject(parent)
{
    build_menu();
    // The bus's questions wait for the event loop, so the window maps first.
    QMetaObject::invokeMethod(this, [this] { ui::guarded([this] { watch_hosts(); }); }, Qt::QueuedConnection);
}

TrayIcon::~TrayIcon()
{
    // The icon goes before its menu.
    delete icon_;
    delete menu_;
}

void TrayIcon::build_menu()
{
    menu_ = new QMenu;
    menu_->setObjectName(QStringLiteral("tray_menu"));
    const auto add = [this](const QString &text, auto signal) {
        QAction *action = menu_->addAction(text);
        connect(action, &QAction::triggered, this, signal);
        return action;
    };
    add(QStringLiteral(u"Mở cửa sổ"), &TrayIcon::open_requested)->setObjectName(QStringLiteral("tray_open"));
    timer_action_ = add(QString(), &TrayIcon::toggle_timer_requested);
    timer_action_->setObjectName(QStringLiteral("tray_timer"));
    pause_menu_ = menu_->addMenu(QStringLiteral(u"Tạm dừng nhắc nghỉ"));
    pause_menu_->setObjectName(QStringLiteral("tray_pause"));
    for (const PauseChoice &choice : PAUSE_CHOICES) {
        QAction *action = pause_menu_->addAction(QString::fromUtf16(choice.text));
        connect(action, &QAction::triggered, this, [this, minutes = choice.minutes] { Q_EMIT pause_requested(minutes); });
    }
    menu_->addSeparator();
    login_action_ = menu_->addAction(QStringLiteral(u"Tự mở khi đăng nhập"));
    login_action_->setObjectName(QStringLiteral("tray_login"));
    login_action_->setCheckable(true);
    connect(login_action_, &QAction::triggered, this, &TrayIcon::login_start_toggled);
    menu_->addSeparator();
    add(QStringLiteral(u"Thoát"), &TrayIcon::quit_requested)->setObjectName(QStringLiteral("tray_quit"));
    update_timer_item();
}

void TrayIcon::update_timer_item()
{
    timer_action_->setText(state_.timer_running ? QStringLiteral(u"Dừng nhắc nghỉ")
                                                : QStringLiteral(u"Bắt đầu nhắc nghỉ"));
    pause_menu_->menuAction()->setEnabled(state_.timer_running && !state_.paused);
}

void TrayIcon::set_login_start(bool on)
{
    login_action_->setChecked(on);
}

void TrayIcon::watch_hosts()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // A host that comes later (the panel starts after the program) or
        // again (the panel restarted) takes over the watcher's name.
        watcher_ = new QDBusServiceWatcher(WATCHER, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &owner) {
                    ui::guarded([this, &owner] {
                        if (!owner.isEmpty())
                            host_appeared();
                    });
                });
        // A watcher may stand before any host has come to it.
        bus.connect(WATCHER, WATCHER_PATH, WATCHER, QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(host_registered()));
        if (bus.interface()->isServiceRegistered(WATCHER)) {
            ask_for_host();
            return;
        }
    }
    // No StatusNotifierItem host: an XEmbed tray serves as well.
    watch_xembed();
    QMetaObject::invokeMethod(this, [this] { ui::guarded([this] { settle(); }); }, Qt::QueuedConnection);
}

void TrayIcon::ask_for_host()
{
    QDBusMessage question = QDBusMessage::createMethodCall(WATCHER, WATCHER_PATH,
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
    question << WATCHER << QStringLiteral("IsStatusNotifierHostRegistered");
    auto *pending = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(question, HOST_QUESTION_TIMEOUT_MS), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        ui::guarded([this, call] {
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (reply.isError())
                ui::trace_failure("the tray's watcher did not answer", qPrintable(reply.error().message()));
            else if (reply.value().variant().toBool())
                host_registered();
            // A watcher with no host to show items: an XEmbed tray serves.
            if (!icon_)
                watch_xembed();
            settle();
        });
    });
}

void TrayIcon::host_registered()
{
    ui::guarded([this] {
        if (!icon_)
            make_icon();
    });
}

void TrayIcon::host_appeared()
{
    // Once made, the icon registers again by itself with a watcher that
    // restarts: Qt follows the watcher's name as well.
    if (!icon_)
        ask_for_host();
}

void TrayIcon::watch_xembed()
{
    if (icon_ || xembed_watch_)
        return;
    xcb_connection_t *connection = x_connection();
    if (!connection)
        return;
    const int screen = screen_number();
    const xcb_window_t root = root_window(connection, screen);
    const xcb_atom_t selection = atom(connection, tray_selection_name(screen), true);
    const xcb_atom_t manager = atom(connection, "MANAGER", true);
    if (root == XCB_WINDOW_NONE || selection == XCB_ATOM_NONE || manager == XCB_ATOM_NONE) {
        ui::trace_failure("no watch for an XEmbed tray", "the X server named no screen or tray selection");
        return;
    }
    // Heard before the owner is asked for, so that a tray that comes in
    // between is not missed.
    if (hear_root(connection, root)) {
        xembed_watch_ = std::make_unique<XembedWatch>(root, manager, selection, [this] {
            // Made after Qt has handled the event, not from inside its handling.
            QMetaObject::invokeMethod(
                this, [this] { ui::guarded([this] { xembed_tray_came(); }); }, Qt::QueuedConnection);
        });
        QCoreApplication::instance()->installNativeEventFilter(xembed_watch_.get());
    } else {
        ui::trace_failure("no watch for an XEmbed tray", "the X server would not tell of the root window's changes");
    }
    if (tray_owned(connection, selection))
        make_icon();
}

void TrayIcon::xembed_tray_came()
{
    if (!icon_)
        make_icon();
}

void TrayIcon::make_icon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        ui::trace_failure("no tray", "the desktop has no tray for the icon");
        return;
    }
    icon_ = new QSystemTrayIcon(this);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT open_requested();
    });
    drawn_ = false;
    update_icon();
    icon_->show();
    // The icon follows its tray from here, as Qt does.
    xembed_watch_.reset();
}

void TrayIcon::settle()
{
    if (settled_)
        return;
    settled_ = true;
    Q_EMIT first_look_done(shown());
}

bool TrayIcon::shown() const
{
    return icon_ && icon_->isVisible();
}

void TrayIcon::set_state(const TrayState &state)
{
    if (state == state_)
        return;
    const bool timer_changed = state.timer_running != state_.timer_running || state.paused != state_.paused;
    state_ = state;
    if (timer_changed)
        update_timer_item();
    update_icon();
}

void TrayIcon::update_icon()
{
    if (!icon_)
        return;
    // Drawn again only when what it shows changes: once a minute while a
    // countdown runs, each second in its last minute.
    const QString tooltip = tray_tooltip(state_);
    if (tooltip != shown_tooltip_) {
        shown_tooltip_ = tooltip;
        icon_->setToolTip(tooltip);
    }
    const QString clock = tray_clock(state_) + QLatin1Char('|') + state_.attention_fill.name();
    if (drawn_ && clock == shown_clock_)
        return;
    drawn_ = true;
    shown_clock_ = clock;
    const QIcon base = QGuiApplication::windowIcon();
    QIcon drawn;
    for (int size : ICON_SIZES)
        drawn.addPixmap(QPixmap::fromImage(tray_image(base, size, state_)));
    icon_->setIcon(drawn);
}

} // namespace oskavin
