#include "app/oskavin_client.h"

#include "agreement/eula_screen.h"
#include "app/desktop_notifications.h"
#include "app/login_start.h"
#include "app/screen_fit.h"
#include "app/scrolled_screen.h"
#include "app/tray_icon.h"
#include "store/kept_copies.h"
#include "logview/logs_tab.h"
#include "product/identity.h"
#include "reminder/timer_tab.h"
#include "store/client_store.h"
#include "store/data_file.h"
#include "store/document.h"
#include "store/written_form.h"
#include "subscriptions/attention.h"
#include "subscriptions/attention_line.h"
#include "subscriptions/subscriptions_tab.h"
#include "ui/boxes.h"
#include "ui/descriptor_reserve.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "ui/trace.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QEvent>
#include <QLayout>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>


namespace oskavin {

namespace {

const QString CHANGED_TITLE = QStringLiteral(u"Tệp dữ liệu đã bị thay đổi");

QString changed_message(const std::string &kept_as)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(kept_as.substr(kept_as.rfind('/') + 1)));
    return QStringLiteral(u"Tệp dữ liệu oskavin_client_data.json đã bị thay đổi bên ngoài phần mềm, "
                          u"nên bản đó được giữ lại trong tệp %1 ở cùng thư mục.")
        .arg(name);
}

QString file_name_of(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.substr(path.rfind('/') + 1)));
}

// A write in place that was cut short, and what the start did about it.
QString recovered_message(const ClientStore::Recovery &recovery)
{
    QString message = QStringLiteral(u"Lần lưu trước vào tệp dữ liệu oskavin_client_data.json bị ngắt giữa chừng, "
                                     u"nên phần mềm đã đưa lại nội dung đã lưu từ tệp %1")
                          .arg(file_name_of(recovery.restored_from));
    if (!recovery.torn_kept_as.empty())
        message += QStringLiteral(u"; phần ghi dở được giữ lại trong tệp %1 ở cùng thư mục")
                       .arg(file_name_of(recovery.torn_kept_as));
    return message + u'.';
}

} // namespace

OskavinClient::OskavinClient(QWidget *root_window, ClientOptions options)
    : root(root_window),
      store_(std::make_unique<ClientStore>(std::move(options.data_path), std::move(options.clock))),
      tick_(options.tick),
      countdown_clock_(std::move(options.countdown_clock)),
      break_desktop_(std::move(options.break_desktop)),
      tray_wanted_(options.tray),
      quiet_(options.quiet),
      autostart_entry_(login_start_entry_path(options.autostart_dir)),
      program_path_(options.program_path.isEmpty() ? QCoreApplication::applicationFilePath() : options.program_path)
{
    root->setWindowTitle(QString::fromUtf16(APP_NAME) + QStringLiteral(u" v") + QString::fromUtf16(VERSION));
    open_within_screen(root, QSize(1020, 720));
    ui::fill_background(root, ui::colour(ui::WINDOW_BACKGROUND));
    if (!root->layout()) {
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    root->installEventFilter(this);
    // Whatever takes the descriptors later, the last save and its box get these.
    ui::hold_descriptor_reserve();
    if (options.desktop_notifications) {
        notifications_ = new DesktopNotifications(this);
        connect(notifications_, &DesktopNotifications::opened, this,
                [this] { ui::guarded([this] { open_subscriptions(); }); });
    }
    connect(store_.get(), &ClientStore::save_finished, this,
            [this](const SaveError *error) { told_of_save(error); });
    connect(store_.get(), &ClientStore::outside_version_kept, this,
            [this](const std::string &kept_as) { told_of_change(kept_as); });
    connect(store_.get(), &ClientStore::folder_replaced, this,
            [this](const std::string &folder) { told_of_new_folder(folder); });
    // What saves killed before this start left; a save under way in another
    // instance keeps its file open and is left alone.
    const StaleTemporaries stale = remove_stale_temporaries(
        store_->path(), std::chrono::system_clock::now(),
        store_->now().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString(),
        [](const std::string &bytes) { return read_client_data(bytes).has_value(); });
    store_->load_client_data();
    if (store_->forbidden())
        return;
    // An editor's version that a killed save had swapped out.
    for (const std::string &copy : stale.kept)
        show_later(CHANGED_TITLE, changed_message(copy));
    if (store_->recovered().happened())
        show_later(QStringLiteral(u"Đã khôi phục tệp dữ liệu"), recovered_message(store_->recovered()));
    // Copies the last run kept aside as it ended on a signal, with nobody to tell.
    for (const std::string &copy : take_untold_copies(store_->path()))
        show_later(CHANGED_TITLE, changed_message(copy));
    if (store_->eula_accepted())
        show_main_app();
    else
        show_eula_screen();
}

// The screen goes with its members, before the store they read.
OskavinClient::~OskavinClient() = default;

Document OskavinClient::data() const
{
    return store_->document();
}

bool OskavinClient::cannot_read() const
{
    return store_->forbidden();
}

void OskavinClient::clear_root()
{
    // The old screen leaves the window at once and is destroyed when the
    // handler that switched screens has returned (it may be one of its
    // buttons). Windows of their own, such as break alerts, stay.
    if (QWidget *old = screen_.release()) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
}

QWidget *OskavinClient::new_screen(QWidget *screen)
{
    clear_root();
    screen_.reset(add_scrolled_screen(root, screen));
    return screen;
}

void OskavinClient::show_eula_screen()
{
    new_screen(new EulaScreen(*store_, [this] { show_main_app(); }))->show();
}

void OskavinClient::show_main_app()
{
    QWidget *screen = new_screen(new QWidget);
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(12, 12, 12, 12);
    tabs_ = new QTabWidget(screen);
    tabs_->setObjectName(QStringLiteral("tabs"));
    // The program fixes no colour of the tabs themselves: they are drawn
    // all in the desktop's colours, text and fill alike, not in its text
    // colour on the window's fixed background.
    tabs_->tabBar()->setPalette(QApplication::palette());
    layout->addWidget(tabs_);

    // Each tab is its page.
    const struct {
        const char16_t *title;
        QWidget *(OskavinClient::*setup)();
    } pages[] = {
        {u"Quản lý gói số", &OskavinClient::setup_subscriptions_tab},
        {u"Nhắc nghỉ", &OskavinClient::setup_timer_tab},
        {u"Nhật ký", &OskavinClient::setup_logs_tab},
    };
    for (const auto &page : pages) {
        QWidget *tab = (this->*page.setup)();
        ui::fill_background(tab, ui::colour(ui::PAGE_WHITE));
        tabs_->addTab(tab, QString::fromUtf16(page.title));
    }
    // The choice belongs to the whole program, not to a tab: it stands at
    // the right end of the tabs' row, where it moves nothing.
    login_box_ = new QCheckBox(QStringLiteral(u"Tự mở khi đăng nhập"));
    login_box_->setObjectName(QStringLiteral("login_box"));
    login_box_->setAccessibleName(login_box_->text());
    login_box_->setFont(ui::arial(10));
    login_box_->setBackgroundRole(QPalette::Window);
    ui::fill_background(login_box_, ui::colour(ui::WINDOW_BACKGROUND));
    tabs_->setCornerWidget(login_box_, Qt::TopRightCorner);
    // A click has toggled the box already; what it shows is the entry's.
    connect(login_box_, &QCheckBox::clicked, this, [this](bool on) { ui::guarded([this, on] { set_login_start(on); }); });
    tabs_->setCurrentIndex(0);
    screen->show();
    if (tray_wanted_ && !tray_)
        make_tray();
    update_tray();
    show_login_start();
    if (!expiries_told_) {
        expiries_told_ = true;
        tell_of_expiries();
    }
    // The keyboard starts in the first field, after an acceptance as at a start.
    if (auto *subscriptions = screen->findChild<SubscriptionsTab *>())
        subscriptions->first_field()->setFocus();
}

QWidget *OskavinClient::setup_subscriptions_tab()
{
    auto *tab = new SubscriptionsTab(*store_);
    connect(tab, &SubscriptionsTab::day_changed, this, [this] { ui::guarded([this] { tell_of_expiries(); }); });
    attention_line_ = tab->findChild<AttentionLine *>();
    if (attention_line_)
        connect(attention_line_, &AttentionLine::updated, this, [this] { ui::guarded([this] { update_tray(); }); });
    return tab;
}

QWidget *OskavinClient::setup_timer_tab()
{
    auto *tab = new TimerTab(*store_, tick_, countdown_clock_);
    tab->use_desktop(break_desktop_);
    timer_tab_ = tab;
    connect(tab, &TimerTab::clock_shown, this, [this] { ui::guarded([this] { update_tray(); }); });
    return tab;
}

void OskavinClient::make_tray()
{
    tray_ = new TrayIcon(this);
    connect(tray_, &TrayIcon::open_requested, this, [this] { ui::guarded([this] { bring_to_front(); }); });
    connect(tray_, &TrayIcon::toggle_timer_requested, this,
            [this] { ui::guarded([this] { toggle_timer_from_tray(); }); });
    connect(tray_, &TrayIcon::pause_requested, this, [this](int minutes) {
        ui::guarded([this, minutes] {
            if (timer_tab_)
                timer_tab_->pause_for(minutes);
        });
    });
    connect(tray_, &TrayIcon::login_start_toggled, this, [this](bool on) { ui::guarded([this, on] { set_login_start(on); }); });
    // The window's own close, with its last save and its boxes.
    connect(tray_, &TrayIcon::quit_requested, this, [this] { ui::guarded([this] { root->close(); }); });
}

void OskavinClient::update_tray()
{
    if (!tray_)
        return;
    TrayState state;
    if (timer_tab_) {
        state.timer_running = timer_tab_->timer_running();
        state.paused = timer_tab_->paused();
        state.time_left = timer_tab_->time_left();
    }
    if (attention_line_ && attention_line_->counts().any()) {
        state.attention = attention_line_->text();
        const CellColours colours = nearness_colours(attention_line_->counts().most_urgent());
        state.attention_fill = colours.background;
        state.attention_outline = colours.text;
    }
    state.box_waiting = !waiting_boxes_.empty();
    tray_->set_state(state);
}

void OskavinClient::toggle_timer_from_tray()
{
    if (!timer_tab_)
        return;
    if (timer_tab_->start_refused())
        bring_to_front();
    timer_tab_->toggle_timer();
}

QString OskavinClient::data_folder() const
{
    // The folder the program starts in names its data file; a login start
    // must start there to open the same one.
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(store_->path()))).absolutePath();
}

void OskavinClient::show_login_start()
{
    const LoginStart start = read_login_start(autostart_entry_, data_folder());
    const bool here = start.kind == LoginStart::Here;
    if (login_box_) {
        login_box_->setChecked(here);
        login_box_->setToolTip(start.kind == LoginStart::Elsewhere
                                   ? QStringLiteral(u"Đang tự mở với tệp dữ liệu trong %1")
                                         .arg(QDir::toNativeSeparators(start.folder))
                                   : QString());
    }
    if (tray_)
        tray_->set_login_start(here);
}

void OskavinClient::set_login_start(bool on)
{
    std::optional<QString> failure;
    if (on && read_login_start(autostart_entry_, data_folder()).kind == LoginStart::Foreign) {
        // The user's own entry is theirs to change.
        failure = QStringLiteral(u"Đã có mục tự mở khi đăng nhập do người dùng viết: %1")
                      .arg(QDir::toNativeSeparators(autostart_entry_));
    } else {
        failure = on ? write_login_start(autostart_entry_, program_path_, data_folder())
                     : remove_login_start(autostart_entry_);
    }
    show_login_start();
    if (!failure)
        return;
    ui::trace_failure("the start at login was not changed", failure->toLocal8Bit().constData());
    // A choice made from the tray's menu is told over the window.
    bring_to_front();
    ui::Box box(QMessageBox::Critical, on ? QStringLiteral(u"Không bật được") : QStringLiteral(u"Không tắt được"),
                on ? QStringLiteral(u"Không ghi được mục tự mở khi đăng nhập.")
                   : QStringLiteral(u"Không xóa được mục tự mở khi đăng nhập."),
                root);
    ui::add_close_button(box);
    ui::set_details(box, *failure);
    box.exec();
}

void OskavinClient::show_at_start()
{
    if (!quiet_ || !tabs_) {
        root->show();
        return;
    }
    const auto settled = [this](bool in_tray) {
        if (in_tray)
            return;
        // Under some window managers a window minimised before it was
        // ever shown opens normally: it is shown, then minimised.
        root->show();
        root->showMinimized();
    };
    if (!tray_ || tray_->settled()) {
        settled(tray_ && tray_->shown());
        return;
    }
    connect(tray_, &TrayIcon::first_look_done, this, [settled](bool shown) { ui::guarded([&] { settled(shown); }); },
            Qt::SingleShotConnection);
}

QWidget *OskavinClient::setup_logs_tab()
{
    auto *tab = new LogsTab(*store_);
    // The list's exports and import stand beside the data file's name too.
    if (auto *subscriptions = tabs_ ? tabs_->findChild<SubscriptionsTab *>() : nullptr)
        tab->offer_file_actions(subscriptions->transfer_actions());
    return tab;
}

bool OskavinClient::eventFilter(QObject *watched, QEvent *event)
{
    // A box waiting for the window to be up, or for another modal window to go.
    if ((watched == root && event->type() == QEvent::Show)
        || (watched == waited_for_ && watched != root && event->type() == QEvent::Hide)) {
        if (watched != root) {
            watched->removeEventFilter(this);
            waited_for_ = nullptr;
        }
        QMetaObject::invokeMethod(this, &OskavinClient::show_next_box, Qt::QueuedConnection);
        return false;
    }
    if (watched != root || event->type() != QEvent::Close || exiting_)
        return false;
    close_main_window(static_cast<QCloseEvent *>(event));
    return true;
}

void OskavinClient::close_main_window(QCloseEvent *event)
{
    ui::free_descriptor_reserve();
    // An edit still open in a cell is kept first, as leaving the cell would
    // keep it; a refused one keeps the window open, with its box, for the
    // user to correct. At a signal nobody can, and it is dropped.
    if (!commit_open_edit()) {
        event->ignore();
        ui::hold_descriptor_reserve();
        return;
    }
    // The main window closes whatever other windows are open, and the
    // program ends with it; its status says whether a change was lost.
    const bool kept = save_before_exit();
    event->accept();
    if (kept)
        QCoreApplication::quit();
    else
        QCoreApplication::exit(1);
}

void OskavinClient::told_of_save(const SaveError *error)
{
    if (!error) {
        failure_told_ = false;
        return;
    }
    ui::trace_failure("a save failed", error->what());
    // The system's words, such as "rename: No space left on device".
    last_save_error_ = QString::fromLocal8Bit(error->what());
    if (failure_told_ || exiting_)
        return;
    failure_told_ = true;
    // A folder deleted under the program is named: the next save goes into
    // the folder made again at its path.
    const QString message = error->missing_folder.empty()
        ? QStringLiteral(u"Không thể ghi tệp dữ liệu oskavin_client_data.json. "
                         u"Thay đổi vẫn được giữ và sẽ được lưu ở lần lưu tiếp theo.")
        : QStringLiteral(u"Không thể ghi tệp dữ liệu oskavin_client_data.json vì không còn thư mục %1. "
                         u"Thay đổi vẫn được giữ và sẽ được lưu ở lần lưu tiếp theo, khi thư mục đó có lại.")
              .arg(QFile::decodeName(QByteArray::fromStdString(error->missing_folder)));
    show_later(QStringLiteral(u"Không lưu được"), message, last_save_error_);
}

void OskavinClient::told_of_new_folder(const std::string &folder)
{
    // Nothing is lost: a file found there is kept and told as any outside
    // version, and the failed save before it named the folder.
    ui::trace_failure("the data file's folder was made again; the save goes into the new one", folder.c_str());
}

void OskavinClient::told_of_change(const std::string &kept_as)
{
    if (exiting_) {
        copies_at_exit_.push_back(kept_as);
        return;
    }
    if (change_told_)
        return;
    change_told_ = true;
    show_later(CHANGED_TITLE, changed_message(kept_as));
}

void OskavinClient::tell_copies_made_at_exit()
{
    const std::vector<std::string> copies = std::exchange(copies_at_exit_, {});
    for (const std::string &copy : copies) {
        if (!ending_by_signal_)
            ui::show_box(root, QMessageBox::Warning, CHANGED_TITLE, changed_message(copy), &exit_box_);
        // No one is there to read it, or a signal closed the box: the next start tells it.
        if (ending_by_signal_)
            mark_untold(copy, store_->path());
    }
}

void OskavinClient::tell_cannot_read()
{
    const QString path = QFileInfo(QFile::decodeName(QByteArray::fromStdString(store_->path()))).absoluteFilePath();
    // A folder (or a link to one) under the name is no file to be given
    // permissions: it has to go out of the way.
    const QString message = store_->not_a_file()
        ? QStringLiteral(u"Tại đường dẫn của tệp dữ liệu %1 là một thư mục hoặc một tệp đặc biệt, không phải một "
                         u"tệp thông thường, nên phần mềm không đọc và không thay đổi nó; hãy chuyển nó đi hoặc "
                         u"đổi tên rồi mở lại phần mềm.")
        : QStringLiteral(u"Không có quyền đọc tệp dữ liệu %1, nên phần mềm không thay đổi tệp này; "
                         u"hãy cấp lại quyền đọc và ghi tệp này rồi mở lại phần mềm.");
    ui::show_box(nullptr, QMessageBox::Warning, QStringLiteral(u"Không đọc được"), message.arg(path));
}

void OskavinClient::show_later(const QString &title, const QString &message, const QString &details)
{
    // Shown once the action that saved has run to its end (fields cleared,
    // worker started, alert open), so that nothing waits for the box.
    waiting_boxes_.push_back({title, message, details});
    update_tray();
    QMetaObject::invokeMethod(this, &OskavinClient::show_next_box, Qt::QueuedConnection);
}

void OskavinClient::show_next_box()
{
    ui::guarded([this] {
        if (box_up_ || exiting_)
            return;
        while (!waiting_boxes_.empty()) {
            // A box is centred on its window: it waits for the window to be
            // up (the eventFilter sees it shown), and for any other modal
            // window to close.
            if (!root->isVisible())
                return;
            if (QWidget *modal = QApplication::activeModalWidget()) {
                if (modal != waited_for_) {
                    waited_for_ = modal;
                    modal->installEventFilter(this);
                }
                return;
            }
            const Pending next = waiting_boxes_.front();
            waiting_boxes_.pop_front();
            update_tray();
            box_up_ = true;
            ui::show_box(root, QMessageBox::Warning, next.title, next.message, nullptr, next.details);
            box_up_ = false;
            if (exiting_)
                return;
        }
    });
}

void OskavinClient::tell_of_expiries()
{
    if (!notifications_)
        return;
    const QList<AttentionItem> items = needing_attention(store_->now().date(), store_->subscriptions());
    if (!items.isEmpty())
        notifications_->show(notification_summary(), notification_body(items));
}

void OskavinClient::open_subscriptions()
{
    if (tabs_)
        tabs_->setCurrentIndex(0);
    bring_to_front();
}

void OskavinClient::bring_to_front()
{
    if (root->isMinimized())
        root->showNormal();
    else
        root->show();
    root->raise();
    root->activateWindow();
}

bool OskavinClient::commit_open_edit()
{
    auto *tab = screen_ ? screen_->findChild<SubscriptionsTab *>() : nullptr;
    if (!tab)
        return true;
    // The edit's own save counts as the exit's: a failure or an outside
    // change it meets is told by the exit's boxes, not by boxes of a run.
    exiting_ = true;
    bool committed = true;
    ui::guarded([this, tab, &committed] { committed = tab->commit_open_edit(!ending_by_signal_); });
    exiting_ = false;
    return committed;
}

bool OskavinClient::save_before_exit()
{
    if (!store_->unsaved()) {
        // The copies kept by the save of an edit committed at the close.
        ui::guarded([this] { tell_copies_made_at_exit(); });
        return true;
    }
    exiting_ = true;
    bool saved = false;
    for (;;) {
        ui::guarded([this, &saved] { saved = store_->save_client_data(); });
        ui::guarded([this] { tell_copies_made_at_exit(); });
        if (saved || ending_by_signal_)
            break;
        const bool retry = ui::ask_retry(
            root, QStringLiteral(u"Không lưu được"),
            QStringLiteral(u"Không thể ghi tệp dữ liệu oskavin_client_data.json; "
                           u"nếu đóng bây giờ, thay đổi chưa lưu sẽ bị mất."),
            exit_box_, last_save_error_);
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
