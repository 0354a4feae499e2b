#include "app/oskavin_client.h"

#include "agreement/eula_screen.h"
#include "app/desktop/desktop_notifications.h"
#include "app/desktop/login_start.h"
#include "app/desktop/screen_fit.h"
#include "app/login_choice.h"
#include "app/save_reports.h"
#include "app/scrolled_screen.h"
#include "app/tray_icon.h"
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
#include "ui/box_queue.h"
#include "ui/boxes.h"
#include "ui/descriptor_reserve.h"
#include "ui/guarded.h"
#include "ui/look.h"
#include "ui/trace.h"

#include <QApplication>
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

OskavinClient::OskavinClient(QWidget *root_window, ClientOptions options)
    : root(root_window),
      store_(std::make_unique<ClientStore>(std::move(options.data_path), std::move(options.clock))),
      tick_(options.tick),
      countdown_clock_(std::move(options.countdown_clock)),
      break_desktop_(std::move(options.break_desktop)),
      tray_wanted_(options.tray),
      quiet_(options.quiet),
      // The folder the program starts in names its data file; a login start
      // must start there to open the same one.
      login_choice_(new LoginChoice(
          root, login_start_entry_path(options.autostart_dir),
          options.program_path.isEmpty() ? QCoreApplication::applicationFilePath() : options.program_path,
          QFileInfo(QFile::decodeName(QByteArray::fromStdString(store_->path()))).absolutePath(), this))
{
    login_choice_->bring_to_front = [this] { bring_to_front(); };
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
        connect(notifications_, &DesktopNotifications::opened, this, [this] {
            ui::guarded([this] {
                if (!box_in_the_way())
                    open_subscriptions();
            });
        });
    }
    boxes_ = std::make_unique<ui::BoxQueue>(root);
    connect(boxes_.get(), &ui::BoxQueue::waiting_changed, this, [this] { ui::guarded([this] { update_tray(); }); });
    reports_ = std::make_unique<SaveReports>(*store_, *boxes_);
    // What saves killed before this start left; a save under way in another
    // instance keeps its file open and is left alone.
    const StaleTemporaries stale = remove_stale_temporaries(
        store_->path(), std::chrono::system_clock::now(),
        store_->now().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString(),
        [](const std::string &bytes) { return read_client_data(bytes).has_value(); });
    store_->load_client_data();
    if (store_->forbidden())
        return;
    reports_->tell_earlier_runs(stale);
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
    tabs_->setCornerWidget(login_choice_->make_box(), Qt::TopRightCorner);
    tabs_->setCurrentIndex(0);
    screen->show();
    if (tray_wanted_ && !tray_)
        make_tray();
    update_tray();
    login_choice_->show();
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
    // The pages behind the first are made when they are first shown, or
    // when the tray starts a countdown.
    auto *tab = new TimerTab(*store_, tick_, countdown_clock_, nullptr, ui::PageBuild::when_shown);
    tab->use_desktop(break_desktop_);
    timer_tab_ = tab;
    connect(tab, &TimerTab::clock_shown, this, [this] { ui::guarded([this] { update_tray(); }); });
    return tab;
}

void OskavinClient::make_tray()
{
    tray_ = new TrayIcon(this);
    // Each choice runs as a handler of its own, once no box stands in its way.
    const auto chosen = [this](auto handler) {
        return [this, handler](auto... arguments) {
            ui::guarded([&] {
                if (!box_in_the_way())
                    handler(arguments...);
            });
        };
    };
    connect(tray_, &TrayIcon::open_requested, this, chosen([this] { bring_to_front(); }));
    connect(tray_, &TrayIcon::toggle_timer_requested, this, chosen([this] { toggle_timer_from_tray(); }));
    connect(tray_, &TrayIcon::pause_requested, this, chosen([this](int minutes) {
                if (timer_tab_)
                    timer_tab_->pause_for(minutes);
            }));
    connect(tray_, &TrayIcon::login_start_toggled, this, [this](bool on) {
        ui::guarded([this, on] {
            // The item has ticked or unticked itself; a dropped choice shows
            // again what the entry says.
            if (box_in_the_way())
                login_choice_->show();
            else
                login_choice_->set(on);
        });
    });
    login_choice_->show_in_tray(tray_);
    // The window's own close, with its last save and its boxes.
    connect(tray_, &TrayIcon::quit_requested, this, chosen([this] { root->close(); }));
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
    state.box_waiting = !boxes_->empty();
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
    auto *tab = new LogsTab(*store_, nullptr, ui::PageBuild::when_shown);
    // The list's exports and import stand beside the data file's name too.
    if (auto *subscriptions = tabs_ ? tabs_->findChild<SubscriptionsTab *>() : nullptr)
        tab->offer_file_actions(subscriptions->transfer_actions());
    return tab;
}

bool OskavinClient::eventFilter(QObject *watched, QEvent *event)
{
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
    // What the user must know and has not been shown yet comes before the
    // end; a signal meanwhile closes the box up, not the window again.
    exiting_ = true;
    ui::guarded([this] { boxes_->show_before_end(ending_by_signal_, exit_box_); });
    exiting_ = false;
    event->accept();
    if (kept)
        QCoreApplication::quit();
    else
        QCoreApplication::exit(1);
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
    oskavin::bring_to_front(root);
}

bool OskavinClient::box_in_the_way()
{
    QWidget *box = QApplication::activeModalWidget();
    if (!box)
        return false;
    ui::trace_failure("a choice from outside the window was dropped", "a box is open");
    // A box of the window's comes up with it, wherever the window was.
    if (box->parentWidget() && box->parentWidget()->window() == root)
        bring_to_front();
    box->raise();
    box->activateWindow();
    return true;
}

bool OskavinClient::commit_open_edit()
{
    auto *tab = screen_ ? screen_->findChild<SubscriptionsTab *>() : nullptr;
    if (!tab)
        return true;
    // The edit's own save counts as the exit's: a failure or an outside
    // change it meets is told by the exit's boxes, not by boxes of a run.
    set_exiting(true);
    bool committed = true;
    ui::guarded([this, tab, &committed] { committed = tab->commit_open_edit(!ending_by_signal_); });
    set_exiting(false);
    return committed;
}

bool OskavinClient::save_before_exit()
{
    if (!store_->unsaved()) {
        // The copies kept by the save of an edit committed at the close.
        ui::guarded([this] { reports_->tell_copies_made_at_exit(root, ending_by_signal_, exit_box_); });
        return true;
    }
    set_exiting(true);
    bool saved = false;
    for (;;) {
        ui::guarded([this, &saved] { saved = store_->save_client_data(); });
        ui::guarded([this] { reports_->tell_copies_made_at_exit(root, ending_by_signal_, exit_box_); });
        if (saved || ending_by_signal_)
            break;
        const bool retry = ui::ask_retry(
            root, QStringLiteral(u"Không lưu được"),
            QStringLiteral(u"Không thể ghi tệp dữ liệu oskavin_client_data.json; "
                           u"nếu đóng bây giờ, thay đổi chưa lưu sẽ bị mất."),
            exit_box_, reports_->last_error());
        // A signal that came while the box was up has closed it: one more try.
        if (!retry && !ending_by_signal_)
            break;
    }
    set_exiting(false);
    return saved;
}

void OskavinClient::set_exiting(bool exiting)
{
    exiting_ = exiting;
    reports_->set_exiting(exiting);
    boxes_->hold(exiting);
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
