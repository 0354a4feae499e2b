#include "app/oskavin_client.h"

#include "agreement/eula_screen.h"
#include "app/desktop_notifications.h"
#include "app/scrolled_screen.h"
#include "logview/logs_tab.h"
#include "product/identity.h"
#include "reminder/timer_tab.h"
#include "store/data_file.h"
#include "subscriptions/attention.h"
#include "subscriptions/subscriptions_tab.h"
#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/look.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace oskavin {

OskavinClient::OskavinClient(QWidget *root_window, ClientOptions options)
    : QObject(root_window), root(root_window),
      store_(std::move(options.data_path), std::move(options.clock)), tick_(options.tick),
      countdown_clock_(std::move(options.countdown_clock))
{
    root->setWindowTitle(QString::fromUtf16(APP_NAME) + QStringLiteral(u" v") + QString::fromUtf16(VERSION));
    root->resize(1020, 720);
    ui::fill_background(root, ui::colour(ui::WINDOW_BACKGROUND));
    if (!root->layout()) {
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    root->installEventFilter(this);
    if (options.desktop_notifications) {
        notifications_ = new DesktopNotifications(this);
        connect(notifications_, &DesktopNotifications::opened, this,
                [this] { ui::guarded([this] { open_subscriptions(); }); });
    }
    store_.set_save_listener([this](const SaveError *error) { told_of_save(error); });
    store_.set_change_listener([this](const std::string &kept_as) { told_of_change(kept_as); });
    // What saves killed before this start left; a save under way in another
    // instance keeps its file open and is left alone.
    remove_stale_temporaries(store_.path(), std::chrono::system_clock::now());
    store_.load_client_data();
    if (store_.forbidden())
        show_later(QStringLiteral(u"Không đọc được"),
                   QStringLiteral(u"Không có quyền đọc tệp dữ liệu oskavin_client_data.json, "
                                  u"nên chương trình sẽ không ghi đè lên tệp này."));
    if (store_.eula_accepted())
        show_main_app();
    else
        show_eula_screen();
}

OskavinClient::~OskavinClient()
{
    // The screen's widgets read the document: they go before it does.
    const auto children = root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        if (!child->isWindow())
            delete child;
}

void OskavinClient::clear_root()
{
    // The old screen leaves the window at once and is destroyed when the
    // handler that switched screens has returned (it may be one of its
    // buttons). Windows of their own, such as break alerts, stay.
    const auto children = root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->isWindow())
            continue;
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
}

QWidget *OskavinClient::new_screen()
{
    clear_root();
    return add_scrolled_screen(root);
}

void OskavinClient::show_eula_screen()
{
    QWidget *screen = new_screen();
    eula_ = new EulaScreen(screen, store_, [this] { show_main_app(); });
    screen->show();
}

void OskavinClient::show_main_app()
{
    QWidget *screen = new_screen();
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(12, 12, 12, 12);
    tabs_ = new QTabWidget(screen);
    layout->addWidget(tabs_);

    const struct {
        const char16_t *title;
        void (OskavinClient::*setup)(QWidget *);
    } pages[] = {
        {u"Quản lý gói số", &OskavinClient::setup_subscriptions_tab},
        {u"Nhắc nghỉ", &OskavinClient::setup_timer_tab},
        {u"Nhật ký", &OskavinClient::setup_logs_tab},
    };
    QWidget *made[std::size(pages)];
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        made[i] = new QWidget;
        ui::fill_background(made[i], ui::colour(ui::PAGE_WHITE));
        tabs_->addTab(made[i], QString::fromUtf16(pages[i].title));
    }
    for (std::size_t i = 0; i < std::size(pages); ++i)
        (this->*pages[i].setup)(made[i]);
    tabs_->setCurrentIndex(0);
    screen->show();
    if (!expiries_told_) {
        expiries_told_ = true;
        tell_of_expiries();
    }
}

void OskavinClient::setup_subscriptions_tab(QWidget *parent)
{
    subscriptions_ = new SubscriptionsTab(parent, store_);
    connect(subscriptions_, &SubscriptionsTab::day_changed, this,
            [this] { ui::guarded([this] { tell_of_expiries(); }); });
}

void OskavinClient::setup_timer_tab(QWidget *parent)
{
    timer_ = new TimerTab(parent, store_, tick_, countdown_clock_);
}

void OskavinClient::setup_logs_tab(QWidget *parent)
{
    oskavin::setup_logs_tab(parent, store_);
}

void OskavinClient::add_subscription()
{
    if (subscriptions_)
        subscriptions_->add_subscription();
}

void OskavinClient::delete_subscription()
{
    if (subscriptions_)
        subscriptions_->delete_subscription();
}

void OskavinClient::refresh_subscriptions()
{
    if (subscriptions_)
        subscriptions_->refresh_subscriptions();
}

void OskavinClient::toggle_timer()
{
    if (timer_)
        timer_->toggle_timer();
}

void OskavinClient::accept_eula()
{
    if (eula_)
        eula_->accept_eula();
}

bool OskavinClient::timer_running() const { return timer_ && timer_->timer_running(); }
std::int64_t OskavinClient::time_left() const { return timer_ ? timer_->time_left() : 0; }
bool OskavinClient::agree_var() const { return eula_ && eula_->agree_var(); }

QLineEdit *OskavinClient::service_entry() const { return subscriptions_ ? subscriptions_->service_entry : nullptr; }
QLineEdit *OskavinClient::expiry_entry() const { return subscriptions_ ? subscriptions_->expiry_entry : nullptr; }
QLineEdit *OskavinClient::note_entry() const { return subscriptions_ ? subscriptions_->note_entry : nullptr; }
QTableView *OskavinClient::subs_tree() const { return subscriptions_ ? subscriptions_->subs_tree : nullptr; }
QLineEdit *OskavinClient::minutes_entry() const { return timer_ ? timer_->minutes_entry : nullptr; }
QLabel *OskavinClient::countdown_label() const { return timer_ ? timer_->countdown_label : nullptr; }
QPushButton *OskavinClient::timer_button() const { return timer_ ? timer_->timer_button : nullptr; }

bool OskavinClient::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != root || event->type() != QEvent::Close || exiting_)
        return false;
    if (save_before_exit())
        return false;
    // The window closes, and the exit status says that a change was lost.
    event->accept();
    QCoreApplication::exit(1);
    return true;
}

void OskavinClient::told_of_save(const SaveError *error)
{
    if (!error) {
        failure_told_ = false;
        return;
    }
    if (failure_told_ || exiting_)
        return;
    failure_told_ = true;
    show_later(QStringLiteral(u"Không lưu được"),
               QStringLiteral(u"Không thể ghi tệp dữ liệu oskavin_client_data.json. "
                              u"Thay đổi vẫn được giữ và sẽ được lưu ở lần lưu tiếp theo."));
}

void OskavinClient::told_of_change(const std::string &kept_as)
{
    if (change_told_ || exiting_)
        return;
    change_told_ = true;
    const QString name = QString::fromStdString(kept_as.substr(kept_as.rfind('/') + 1));
    show_later(QStringLiteral(u"Tệp dữ liệu đã bị thay đổi"),
               QStringLiteral(u"Tệp dữ liệu oskavin_client_data.json đã bị thay đổi bên ngoài chương trình, "
                              u"nên bản đó được giữ lại trong tệp %1 ở cùng thư mục.").arg(name));
}

void OskavinClient::show_later(const QString &title, const QString &message)
{
    // Shown once the action that saved has run to its end (fields cleared,
    // worker started, alert open), so that nothing waits for the box.
    QMetaObject::invokeMethod(
        this, [this, title, message] { ui::guarded([&] { ui::show_warning(root, title, message); }); },
        Qt::QueuedConnection);
}

void OskavinClient::tell_of_expiries()
{
    if (!notifications_)
        return;
    const QList<AttentionItem> items = needing_attention(store_.now().date(), store_.subscriptions());
    if (!items.isEmpty())
        notifications_->show(notification_summary(), notification_body(items));
}

void OskavinClient::open_subscriptions()
{
    if (tabs_)
        tabs_->setCurrentIndex(0);
    if (root->isMinimized())
        root->showNormal();
    else
        root->show();
    root->raise();
    root->activateWindow();
}

bool OskavinClient::save_before_exit()
{
    if (!store_.unsaved())
        return true;
    exiting_ = true;
    bool saved = false;
    for (;;) {
        ui::guarded([this, &saved] { saved = store_.save_client_data(); });
        if (saved || ending_by_signal_)
            break;
        const bool retry = ui::ask_retry(
            root, QStringLiteral(u"Không lưu được"),
            QStringLiteral(u"Không thể ghi tệp dữ liệu oskavin_client_data.json; "
                           u"nếu đóng bây giờ, thay đổi chưa lưu sẽ bị mất."),
            exit_box_);
        // A signal that came while the box was up has closed it: one more try.
        if (!retry && !ending_by_signal_)
            break;
    }
    exiting_ = false;
    return saved;
}

void OskavinClient::end_for_signal()
{
    ending_by_signal_ = true;
    if (exit_box_)
        exit_box_->reject();
    else if (!exiting_)
        root->close();
}

} // namespace oskavin
