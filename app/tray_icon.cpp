#include "app/tray_icon.h"

#include "reminder/timer_tab.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "ui/trace.h"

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

namespace oskavin {

namespace {

const QString WATCHER = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WATCHER_PATH = QStringLiteral("/StatusNotifierWatcher");
// A panel that does not answer leaves the start without a tray, not waiting.
constexpr int HOST_QUESTION_TIMEOUT_MS = 3000;

// The icon sizes panels ask for; each is drawn for its size, so that the
// clock stays legible in a small panel.
constexpr int ICON_SIZES[] = {16, 22, 24, 32, 48, 64};

// Whether an XEmbed tray manager owns the screen's tray selection. Asked of
// the X server directly: asking Qt would settle its choice of protocol for
// the rest of the run.
bool xembed_tray_present()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *connection = x11->connection();
    int screen = 0;
    if (const char *display = std::getenv("DISPLAY")) {
        const QByteArray name(display);
        const qsizetype dot = name.lastIndexOf('.');
        if (dot > name.lastIndexOf(':'))
            screen = name.mid(dot + 1).toInt();
    }
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(selection.size()), selection.constData()),
        nullptr);
    if (!atom)
        return false;
    const xcb_atom_t tray_atom = atom->atom;
    std::free(atom);
    if (tray_atom == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, tray_atom), nullptr);
    if (!owner)
        return false;
    const bool present = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return present;
}

} // namespace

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
    // No StatusNotifierItem host: an XEmbed tray serves as well, and Qt
    // then follows its restarts itself.
    if (xembed_tray_present())
        make_icon();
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
