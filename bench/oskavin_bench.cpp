// Times the program's costly operations against the physical floor of the
// same work, measured in the same run with the two alternated, and prints
// their ratios. Absolute times vary with the machine; the ratios are what
// to watch.

#include "app/main_window.h"
#include "app/oskavin_client.h"
#include "logview/logs_tab.h"
#include "store/client_store.h"
#include "store/data_file.h"
#include "store/written_form.h"
#include "subscriptions/subscriptions_tab.h"
#include "support/widgets.h"
#include "text/text.h"

#include <QApplication>
#include <QCollator>
#include <QLocale>
#include <QDir>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace oskavin;
using oskavin::test::expiry_entry;
using oskavin::test::note_entry;
using oskavin::test::service_entry;
using oskavin::test::subs_tree;
using Clock = std::chrono::steady_clock;

namespace {

const char *const SERVICES[] = {"Netflix Gia đình 4K", "Spotify Premium Duo", "Google One 2TB",
                                "YouTube Premium", "VieON VIP", "FPT Play Max", "Zing MP3 Plus",
                                "Microsoft 365 Family", "iCloud+ 200GB", "Galaxy Play Cao cấp"};

std::string action_text(std::size_t i)
{
    switch (i % 4) {
    case 0:
        return std::string("Thêm gói số: ") + SERVICES[i % 10] + " - hết hạn 2026-08-15";
    case 1:
        return "Bắt đầu bộ đếm nghỉ giải lao: 45 phút";
    case 2:
        return "Hiển thị thông báo nghỉ giải lao";
    default:
        return std::string("Xóa gói số: ") + SERVICES[(i + 3) % 10];
    }
}

Document make_document(std::size_t entries, std::size_t subscriptions)
{
    Document doc = DEFAULT_CLIENT_DATA();
    doc["eula_accepted"] = true;
    doc["eula_accepted_at"] = "2024-01-06 08:00:00";
    for (std::size_t i = 0; i < subscriptions; ++i)
        doc["subscriptions"].push_back(Document{{"service", std::string(SERVICES[i % 10]) + " #" + std::to_string(i)},
                                                {"expiry", "2026-" + std::to_string(1 + i % 12) + "-" + std::to_string(1 + i % 28)},
                                                {"note", "Thanh toán qua thẻ, nhắc trước 3 ngày"}});
    for (std::size_t i = 0; i < entries; ++i)
        doc["logs"].push_back(Document{{"time", "2026-12-15 10:15:00"}, {"action", action_text(i)}});
    return doc;
}

// The same document with a price and a cycle on every package: most
// monthly in đồng, some yearly in dollars, some renewing by themselves, a
// few with a lead time of their own.
Document priced(Document doc)
{
    std::size_t i = 0;
    for (Document &record : doc["subscriptions"]) {
        const bool dollars = i % 5 == 0;
        record["price"] = dollars ? std::to_string(10 + i % 90) + ".99" : std::to_string(26000 + 1000 * (i % 300));
        if (dollars)
            record["currency"] = "USD";
        record["cycle"] = dollars ? "yearly" : i % 7 == 0 ? "weekly" : "monthly";
        if (i % 2 == 0)
            record["auto_renew"] = true;
        if (i % 9 == 0)
            record["remind_days"] = 30;
        ++i;
    }
    return doc;
}

void write_document(const std::string &path, const Document &doc)
{
    replace_file(path, write_client_data(doc));
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the operation and its floor in turn, `rounds` times each, and prints
// the medians and their ratio.
// `prepare`, untimed, readies what the floor needs after each operation.
void compare(const std::string &name, int rounds, const std::function<void()> &operation,
             const std::function<void()> &floor, const std::function<void()> &prepare = {})
{
    std::vector<double> op_times, floor_times;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        operation();
        op_times.push_back(seconds(Clock::now() - t0));
        if (prepare)
            prepare();
        auto t1 = Clock::now();
        floor();
        floor_times.push_back(seconds(Clock::now() - t1));
    }
    const double op = median(op_times), fl = median(floor_times);
    std::printf("%-46s %10.2f ms %10.2f ms %7.2f\n", name.c_str(), op * 1e3, fl * 1e3, op / fl);
    std::fflush(stdout);
}

// The floor of a save: the same bytes, written durably the same way.
void durable_write(const std::string &dir, const std::string &bytes)
{
    const std::string temp = dir + "/floor.tmp";
    const std::string target = dir + "/floor.json";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dfd);
    ::close(dfd);
}

// Waits, untimed, until the file system has written out what came before,
// so that a timed step does not pay for the one before it: on a file system
// mounted with `discard`, the blocks a replaced file leaves are trimmed as
// the journal commits, and whatever needs the journal next waits for that.
void sync_file_system(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(fd);
    ::close(fd);
}

void bench_save(const std::string &dir)
{
    for (std::size_t entries : {10000u, 100000u, 1000000u}) {
        const std::string path = dir + "/oskavin_client_data.json";
        write_document(path, make_document(entries, 20));
        ClientStore store(path);
        store.load_client_data();
        store.save_client_data();
        int rounds = entries >= 1000000 ? 5 : 15;
        std::string bytes;
        compare("save, " + std::to_string(entries) + " log entries", rounds,
                [&] { store.add_log(QStringLiteral(u"Dừng bộ đếm nghỉ giải lao")); },
                [&] { durable_write(dir, bytes); },
                [&] { bytes = write_client_data(store.document()); });
    }
}

// One round of a first-after-start case: the operation took `op` seconds;
// the floor is a durable write of the bytes it left. Those bytes are copied
// into one buffer kept from round to round, as a save writes from buffers
// the program has held for a while: on a virtual machine a write() from
// memory just allocated costs many times one from memory used before, which
// would make the floor dearer than what a save costs.
void time_durable_write(const std::string &dir, const std::string &text, std::vector<double> &floor_times)
{
    static std::string bytes;
    bytes.assign(text.data(), text.size());
    sync_file_system(dir);
    const auto t0 = Clock::now();
    durable_write(dir, bytes);
    floor_times.push_back(seconds(Clock::now() - t0));
}

void time_floor_of(const std::string &dir, const Document &after, double op, std::vector<double> &op_times,
                   std::vector<double> &floor_times)
{
    op_times.push_back(op);
    time_durable_write(dir, write_client_data(after), floor_times);
}

void print_medians(const char *name, const std::vector<double> &op_times, const std::vector<double> &floor_times)
{
    const double op = median(op_times), fl = median(floor_times);
    std::printf("%-46s %10.2f ms %10.2f ms %7.2f\n", name, op * 1e3, fl * 1e3, op / fl);
    std::fflush(stdout);
}

// The first save after a start: the load is not timed, the save is.
void bench_first_save(const std::string &dir)
{
    const std::string path = dir + "/oskavin_client_data.json";
    const Document doc = make_document(100000, 20);
    std::vector<double> op_times, floor_times;
    for (int round = 0; round < 9; ++round) {
        write_document(path, doc);
        ClientStore store(path);
        store.load_client_data();
        sync_file_system(dir);
        const auto t0 = Clock::now();
        store.add_log(QStringLiteral(u"Dừng bộ đếm nghỉ giải lao"));
        // Read before the document is built for the floor: the order in
        // which a call's arguments are worked out is the compiler's.
        const double op = seconds(Clock::now() - t0);
        time_floor_of(dir, store.document(), op, op_times, floor_times);
    }
    print_medians("first save after start, 100000 entries", op_times, floor_times);
}

void bench_load(const std::string &dir)
{
    for (std::size_t entries : {100000u, 1000000u}) {
        const std::string path = dir + "/oskavin_client_data.json";
        write_document(path, make_document(entries, 20));
        compare("load, " + std::to_string(entries) + " log entries", entries >= 1000000 ? 3 : 9,
                [&] {
                    ClientStore store(path);
                    store.load_client_data();
                },
                [&] { (void)read_whole_file(path); });
    }
}

// Loading a file in any form against reading its bytes and parsing them
// once with nlohmann, no callback: a compact log and a subscriptions list,
// neither in the program's own form.
void bench_load_any_form(const std::string &dir)
{
    const std::string path = dir + "/oskavin_client_data.json";
    for (std::size_t entries : {100000u, 1000000u}) {
        const struct {
            const char *name;
            Document doc;
            int indent;
        } forms[] = {{"compact log", make_document(entries, 20), -1},
                     {"subscriptions", make_document(20, entries), -1},
                     {"subscriptions, indented 4", make_document(20, entries), 4}};
        for (const auto &form : forms) {
            replace_file(path, form.doc.dump(form.indent, ' ', false));
            compare("load, " + std::to_string(entries) + " " + form.name, entries >= 1000000 ? 3 : 7,
                    [&] {
                        ClientStore store(path);
                        store.load_client_data();
                    },
                    [&] {
                        const FileContent file = read_whole_file(path);
                        const Document parsed = Document::parse(file.bytes.begin(), file.bytes.end());
                        (void)parsed;
                    });
        }
    }
}

QPushButton *button(QWidget *root, const QString &text)
{
    for (auto *b : root->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// An edit in place of row 5000's cell in `column`, as F2, the text and
// Return make it.
void edit_in_place(QTableView *table, int column, const QString &text)
{
    table->setFocus();
    table->setCurrentIndex(table->model()->index(5000, column));
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(table, &f2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor)
        return;
    editor->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QApplication::processEvents();
}

// The program's window on a data file of `doc` in `dir`, shown.
struct BenchWindow {
    QWidget root;
    std::unique_ptr<OskavinClient> client;
    BenchWindow(const std::string &dir, const Document &doc)
    {
        const std::string path = dir + "/oskavin_client_data.json";
        write_document(path, doc);
        ClientOptions options;
        options.data_path = path;
        client = std::make_unique<OskavinClient>(&root, options);
        root.show();
        QApplication::processEvents();
    }
};

void bench_handlers(const std::string &dir)
{
    BenchWindow window(dir, make_document(100000, 10000));
    QWidget &root = window.root;
    OskavinClient &client = *window.client;
    std::string bytes;
    auto floor = [&] { durable_write(dir, bytes); };
    auto prepare = [&] { bytes = write_client_data(client.data()); };
    compare("add_subscription, 10000 subs, 100000 entries", 9,
            [&] {
                service_entry(client.root)->setText(QStringLiteral(u"Gói thử nghiệm"));
                expiry_entry(client.root)->setText(QStringLiteral("2027-01-01"));
                note_entry(client.root)->setText(QStringLiteral(u"ghi chú"));
                button(&root, QStringLiteral(u"Thêm gói"))->click();
                QApplication::processEvents();
            },
            floor, prepare);
    int round = 0;
    compare("edit note, 10000 subs, 100000 entries", 9,
            [&] { edit_in_place(subs_tree(client.root), 3, QStringLiteral(u"ghi chú %1").arg(++round)); }, floor,
            prepare);
    compare("delete_subscription, 10000 subs, 100000 entries", 9,
            [&] {
                subs_tree(client.root)->selectRow(5000);
                button(&root, QStringLiteral(u"Xóa mục chọn"))->click();
                QApplication::processEvents();
            },
            floor, prepare);
}

// The same handlers among packages that all have a price and a cycle (the
// totals line and the warnings count every one of them after each action):
// an add with a price and a cycle, and an edit of a price in place.
void bench_priced_handlers(const std::string &dir)
{
    BenchWindow window(dir, priced(make_document(100000, 10000)));
    QWidget &root = window.root;
    OskavinClient &client = *window.client;
    std::string bytes;
    auto floor = [&] { durable_write(dir, bytes); };
    auto prepare = [&] { bytes = write_client_data(client.data()); };
    auto *price = client.root->findChild<QLineEdit *>(QStringLiteral("price_entry"));
    auto *cycle = client.root->findChild<QComboBox *>(QStringLiteral("cycle_entry"));
    compare("add priced, 10000 priced subs, 100000 entries", 9,
            [&] {
                service_entry(client.root)->setText(QStringLiteral(u"Gói thử nghiệm"));
                expiry_entry(client.root)->setText(QStringLiteral("2027-01-01"));
                price->setText(QStringLiteral("79.000"));
                cycle->setCurrentIndex(2);
                button(&root, QStringLiteral(u"Thêm gói"))->click();
                QApplication::processEvents();
            },
            floor, prepare);
    int round = 0;
    compare("edit price, 10000 priced subs, 100000 entries", 9,
            [&] { edit_in_place(subs_tree(client.root), 4, QString::number(50000 + 1000 * ++round)); }, floor,
            prepare);
}

// The first add after a start, timed from the press of "Thêm gói" to the end
// of its handler: the save that grows a log read from the file.
void bench_first_add(const std::string &dir)
{
    const Document doc = make_document(100000, 20);
    std::vector<double> op_times, floor_times;
    for (int round = 0; round < 7; ++round) {
        BenchWindow window(dir, doc);
        QWidget &root = window.root;
        OskavinClient &client = *window.client;
        service_entry(client.root)->setText(QStringLiteral(u"Gói thử nghiệm"));
        expiry_entry(client.root)->setText(QStringLiteral("2027-01-01"));
        note_entry(client.root)->setText(QStringLiteral(u"ghi chú"));
        QPushButton *add = button(&root, QStringLiteral(u"Thêm gói"));
        sync_file_system(dir);
        const auto t0 = Clock::now();
        add->click();
        const double op = seconds(Clock::now() - t0); // before the document is built, as above
        time_floor_of(dir, client.data(), op, op_times, floor_times);
    }
    print_medians("first add after start, 20 subs, 100000 entries", op_times, floor_times);
}

void bench_log_tab()
{
    const Document doc = make_document(1000000, 0);
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        auto t0 = Clock::now();
        LogsTab page(doc);
        times.push_back(seconds(Clock::now() - t0));
    }
    std::printf("%-46s %10.2f ms %10s    %s\n", "log tab, 1000000 entries", median(times) * 1e3, "16.00 ms",
                median(times) < 0.016 ? "under one frame" : "OVER one frame");
    std::fflush(stdout);
}

// From the choice of a 100,000-row CSV file to its preview on the screen,
// against the 2 s a user waits for it, with 10,000 packages in the list;
// and against a floor of the same reading: the file's bytes and one plain
// parse of the same packages written as a JSON list.
void bench_import(const std::string &dir)
{
    const QString csv_path = QString::fromStdString(dir + "/import.csv");
    std::string csv = "\xEF\xBB\xBFGói/Nền tảng,Ngày hết hạn,Ghi chú\r\n";
    Document same = Document::array();
    for (int i = 0; i < 100000; ++i) {
        const std::string service = std::string(SERVICES[i % 10]) + " " + std::to_string(i);
        const std::string expiry = "2027-" + std::to_string(i % 12 + 1) + "-" + std::to_string(i % 28 + 1);
        csv += service + "," + expiry + ",ghi chú của gói\r\n";
        same.push_back(Document{{"service", service}, {"expiry", expiry}, {"note", "ghi chú của gói"}});
    }
    {
        QFile file(csv_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(csv.data(), qint64(csv.size())) != qint64(csv.size()))
            return;
    }
    const std::string json_path = dir + "/same.json";
    write_document(json_path, same);
    BenchWindow window(dir, make_document(1000, 10000));
    auto *tab = window.root.findChild<SubscriptionsTab *>();
    std::vector<double> op_times;
    auto preview = [&] {
        bool shown = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && box->isVisible()) {
                shown = true;
                box->reject();
            }
        });
        poll.start();
        tab->import_file(csv_path);
        while (!shown)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    compare("import preview, 100000 rows, 10000 subscriptions", 5,
            [&] {
                const auto t0 = Clock::now();
                preview();
                op_times.push_back(seconds(Clock::now() - t0));
            },
            [&] {
                const FileContent file = read_whole_file(json_path);
                const Document parsed = Document::parse(file.bytes.begin(), file.bytes.end());
                (void)parsed;
            });
    std::printf("%-46s %10.2f ms %10s    %s\n", "import preview, 100000 rows (budget 2 s)", median(op_times) * 1e3,
                "2000.00 ms", median(op_times) < 2.0 ? "within budget" : "OVER budget");
    std::fflush(stdout);
}

// A heading's sort of a million records, from the click to the rows in
// their new order, against its budget, and against its floor: the same keys
// made from the records and a stable sort of the rows by them, with no view.
void bench_sort_million(const std::string &dir)
{
    BenchWindow window(dir, make_document(20, 1000000));
    QHeaderView *header = subs_tree(window.client->root)->horizontalHeader();
    const Document records = window.client->store().subscriptions()->documents();
    const QCollator collator(QLocale(QLocale::Vietnamese, QLocale::Vietnam));
    const auto floor_by_name = [&] {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(records.size());
        for (const Document &record : records)
            keys.push_back(collator.sortKey(QString::fromStdString(record["service"].get<std::string>())));
        std::vector<int> rows(records.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    };
    const auto floor_by_expiry = [&] {
        std::vector<qint64> days;
        days.reserve(records.size());
        for (const Document &record : records)
            days.push_back(parse_date(QString::fromStdString(record["expiry"].get<std::string>())).toJulianDay());
        std::vector<int> rows(records.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return days[a] < days[b]; });
    };
    const struct {
        const char *name;
        int column;
        std::function<void()> floor;
    } columns[] = {{"sort by name, 1000000 subscriptions", 0, floor_by_name},
                   {"sort by expiry, 1000000 subscriptions", 1, floor_by_expiry}};
    for (const auto &sorted_by : columns) {
        const int column = sorted_by.column;
        std::vector<double> times;
        compare(sorted_by.name, 3,
                [&] {
                    const auto t0 = Clock::now();
                    header->setSortIndicator(column, Qt::AscendingOrder);
                    QApplication::processEvents();
                    times.push_back(seconds(Clock::now() - t0));
                },
                sorted_by.floor,
                [&] {
                    header->setSortIndicator(-1, Qt::AscendingOrder);
                    QApplication::processEvents();
                });
        std::printf("%-46s %10.2f ms %10s    %s\n", "  the same against its budget", median(times) * 1e3, "1500.00 ms",
                    median(times) < 1.5 ? "within budget" : "OVER budget");
        std::fflush(stdout);
    }
}

long resident_kib(const std::string &status = "/proc/self/status")
{
    FILE *f = std::fopen(status.c_str(), "r");
    char line[256];
    long kib = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    if (f)
        std::fclose(f);
    return kib;
}

// Child mode: builds the window, and at its first paint prints the resident
// memory and quits.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, [] {
                std::printf("%ld\n", resident_kib());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool done_ = false;
};

// Child mode for the wake-up cases: the window as a user leaves it, then
// "ready" on the output; the bench counts its wake-ups from outside.
// countdown: a 45-minute countdown running on the shown timer tab; caret:
// the focus in the service field of the subscriptions screen. Bare: a plain
// Qt window doing the same, its clock a label of a fixed size.
int idle_child(int argc, char **argv, const std::string &mode)
{
    QApplication app(argc, argv);
    const auto ready = [] {
        std::printf("ready\n");
        std::fflush(stdout);
    };
    if (mode == "--countdown-bare" || mode == "--caret-bare") {
        QWidget root;
        root.resize(1020, 720);
        auto *line = new QLineEdit(&root);
        auto *clock = new QLabel(QStringLiteral("00:45:00"), &root);
        clock->move(0, 100);
        QFont font(QStringLiteral("Consolas"), 56);
        font.setBold(true);
        clock->setFont(font);
        clock->setFixedSize(clock->sizeHint());
        QTimer tick;
        int left = 45 * 60;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            --left;
            clock->setText(QStringLiteral("00:%1:%2").arg(left / 60, 2, 10, QLatin1Char('0')).arg(left % 60, 2, 10, QLatin1Char('0')));
        });
        if (mode == "--countdown-bare")
            tick.start(1000);
        root.show();
        root.activateWindow();
        if (mode == "--caret-bare")
            line->setFocus();
        ready();
        return app.exec();
    }
    MainWindow root;
    OskavinClient client(&root);
    root.show();
    root.activateWindow();
    QApplication::processEvents();
    if (mode == "--countdown") {
        QTabWidget *pages = test::tabs(&root);
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(test::timer_button(&root)))
                pages->setCurrentIndex(i);
        test::timer_button(&root)->click();
    } else {
        test::service_entry(&root)->setFocus();
    }
    ready();
    return app.exec();
}

// The wake-ups a second of every thread of process `pid`: the times they
// went to sleep of their own accord, counted by the kernel.
long voluntary_switches(qint64 pid)
{
    long total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLong();
    }
    return total;
}

// Starts the child in `mode`, waits for it to be ready and then `settle`,
// and counts its wake-ups a second over `span`.
double wake_ups_per_second(const QString &self, const QString &dir, const char *mode, std::chrono::milliseconds settle,
                           std::chrono::milliseconds span)
{
    QProcess child;
    child.setWorkingDirectory(dir);
    child.start(self, {QString::fromLatin1(mode)});
    QByteArray out;
    while (!out.contains("ready") && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    QThread::msleep(static_cast<unsigned long>(settle.count()));
    const long before = voluntary_switches(child.processId());
    QThread::msleep(static_cast<unsigned long>(span.count()));
    const long after = voluntary_switches(child.processId());
    child.kill();
    child.waitForFinished(10000);
    return double(after - before) / (double(span.count()) / 1000.0);
}

int startup_child(int argc, char **argv, bool bare, bool save_first = false)
{
    QApplication app(argc, argv);
    FirstPaint watcher;
    if (save_first) {
        // The window up and its first save made, as after the first action.
        MainWindow root;
        OskavinClient client(&root);
        root.show();
        QApplication::processEvents();
        client.store().add_log(QStringLiteral(u"Dừng bộ đếm nghỉ giải lao"));
        QApplication::processEvents();
        std::printf("%ld\n", resident_kib());
        return 0;
    }
    if (bare) {
        QWidget root;
        root.resize(1020, 720);
        auto *tabs = new QTabWidget(&root);
        tabs->addTab(new QWidget, QStringLiteral("1"));
        app.installEventFilter(&watcher);
        root.show();
        return app.exec();
    }
    MainWindow root;
    OskavinClient client(&root);
    // The first paint of any of the window's widgets: the screen covers the
    // window itself.
    app.installEventFilter(&watcher);
    root.show();
    return app.exec();
}

struct Start {
    double seconds;
    long kib;
};

Start start_child(const QString &self, const QString &dir, const char *mode)
{
    QProcess child;
    child.setWorkingDirectory(dir);
    auto t0 = Clock::now();
    child.start(self, {QString::fromLatin1(mode)});
    child.waitForFinished(60000);
    const double s = seconds(Clock::now() - t0);
    return {s, child.readAllStandardOutput().trimmed().toLong()};
}

// A folder holding a data file with nothing but the accepted agreement.
void write_accepted_empty(const QString &folder)
{
    QDir().mkpath(folder);
    Document empty = DEFAULT_CLIENT_DATA();
    empty["eula_accepted"] = true;
    write_document(folder.toStdString() + "/oskavin_client_data.json", empty);
}

void bench_startup(const QString &self, const std::string &dir)
{
    const QString empty_dir = QString::fromStdString(dir + "/empty");
    const QString full_dir = QString::fromStdString(dir + "/full");
    QDir().mkpath(full_dir);
    write_accepted_empty(empty_dir);
    write_document(full_dir.toStdString() + "/oskavin_client_data.json", make_document(100000, 20));
    const long file_kib = static_cast<long>(read_whole_file(full_dir.toStdString() + "/oskavin_client_data.json").bytes.size() / 1024);

    std::vector<double> t_bare, t_empty, t_full;
    std::vector<double> m_bare, m_empty, m_full;
    for (int i = 0; i < 7; ++i) {
        Start b = start_child(self, empty_dir, "--startup-bare");
        Start e = start_child(self, empty_dir, "--startup");
        Start f = start_child(self, full_dir, "--startup");
        t_bare.push_back(b.seconds), t_empty.push_back(e.seconds), t_full.push_back(f.seconds);
        m_bare.push_back(double(b.kib)), m_empty.push_back(double(e.kib)), m_full.push_back(double(f.kib));
    }
    std::printf("%-46s %10.2f ms %10.2f ms %7.2f\n", "start-up to first paint, 100000 entries / empty",
                median(t_full) * 1e3, median(t_empty) * 1e3, median(t_full) / median(t_empty));
    std::printf("%-46s %10.2f ms %10.2f ms %7.2f\n", "start-up, empty / bare window", median(t_empty) * 1e3,
                median(t_bare) * 1e3, median(t_empty) / median(t_bare));
    std::printf("%-46s %9.0f KiB %9.0f KiB %7.2f\n", "resident memory, empty / bare window", median(m_empty),
                median(m_bare), median(m_empty) / median(m_bare));
    std::printf("%-46s %9.0f KiB %9ld KiB %7.2f\n", "memory growth, 100000 entries / file size",
                median(m_full) - median(m_empty), file_kib, (median(m_full) - median(m_empty)) / double(file_kib));
}

// A start with 10000 packages that have prices and cycles against one with
// as many plain packages: the statuses, the warnings and the totals read
// every record's members.
void bench_startup_priced(const QString &self, const std::string &dir)
{
    const QString plain_dir = QString::fromStdString(dir + "/plain");
    const QString priced_dir = QString::fromStdString(dir + "/priced");
    QDir().mkpath(plain_dir);
    QDir().mkpath(priced_dir);
    const Document plain = make_document(20, 10000);
    write_document(plain_dir.toStdString() + "/oskavin_client_data.json", plain);
    write_document(priced_dir.toStdString() + "/oskavin_client_data.json", priced(plain));
    std::vector<double> t_plain, t_priced;
    for (int i = 0; i < 7; ++i) {
        t_plain.push_back(start_child(self, plain_dir, "--startup").seconds);
        t_priced.push_back(start_child(self, priced_dir, "--startup").seconds);
    }
    std::printf("%-46s %10.2f ms %10.2f ms %7.2f\n", "start-up, 10000 priced / 10000 plain subs", median(t_priced) * 1e3,
                median(t_plain) * 1e3, median(t_priced) / median(t_plain));
    std::fflush(stdout);
}

// What a user's program does while they look at it and do nothing: the
// wake-ups a second with a countdown running on its tab, and with the focus
// in a text field once about ten seconds have gone without input, each
// against a plain Qt window doing the same.
void bench_wake_ups(const QString &self, const std::string &dir)
{
    const QString folder = QString::fromStdString(dir + "/idle");
    write_accepted_empty(folder);
    using namespace std::chrono_literals;
    const struct {
        const char *name;
        const char *mode;
        const char *bare;
        std::chrono::milliseconds settle;
    } cases[] = {{"wake-ups/s, countdown running / bare clock", "--countdown", "--countdown-bare", 2s},
                 {"wake-ups/s, caret 12 s idle / bare field", "--caret", "--caret-bare", 12s}};
    for (const auto &c : cases) {
        std::vector<double> program, bare;
        for (int round = 0; round < 3; ++round) {
            program.push_back(wake_ups_per_second(self, folder, c.mode, c.settle, 5s));
            bare.push_back(wake_ups_per_second(self, folder, c.bare, c.settle, 5s));
        }
        std::printf("%-46s %10.1f /s %10.1f /s %7.2f\n", c.name, median(program), median(bare),
                    median(program) / std::max(median(bare), 0.1));
        std::fflush(stdout);
    }
}

// A window for a file of a million subscriptions, in no form of the
// program's own, against one for an empty file.
void bench_startup_million(const QString &self, const std::string &dir)
{
    const QString empty_dir = QString::fromStdString(dir + "/empty");
    const QString full_dir = QString::fromStdString(dir + "/million");
    QDir().mkpath(full_dir);
    write_accepted_empty(empty_dir);
    replace_file(full_dir.toStdString() + "/oskavin_client_data.json", make_document(20, 1000000).dump(-1, ' ', false));
    std::vector<double> t_empty, t_full;
    for (int i = 0; i < 3; ++i) {
        t_empty.push_back(start_child(self, empty_dir, "--startup").seconds);
        t_full.push_back(start_child(self, full_dir, "--startup").seconds);
    }
    std::printf("%-46s %10.2f ms %10.2f ms %7.2f\n", "start-up, 1000000 subscriptions / empty", median(t_full) * 1e3,
                median(t_empty) * 1e3, median(t_full) / median(t_empty));
}

// Resident memory of a window on a million subscriptions after its first
// save, over that of one on an empty document, against the file's size.
void bench_memory_million(const QString &self, const std::string &dir)
{
    const QString empty_dir = QString::fromStdString(dir + "/empty");
    const QString full_dir = QString::fromStdString(dir + "/million-saved");
    QDir().mkpath(full_dir);
    write_accepted_empty(empty_dir);
    const std::string path = full_dir.toStdString() + "/oskavin_client_data.json";
    replace_file(path, write_client_data(make_document(20, 1000000)));
    const long file_kib = static_cast<long>(read_whole_file(path).bytes.size() / 1024);
    std::vector<double> empty, full;
    for (int i = 0; i < 3; ++i) {
        empty.push_back(double(start_child(self, empty_dir, "--saved").kib));
        full.push_back(double(start_child(self, full_dir, "--saved").kib));
    }
    const double growth = median(full) - median(empty);
    std::printf("%-46s %9.0f KiB %9ld KiB %7.2f %s\n", "memory after a save, 1000000 subs / file size", growth,
                file_kib, growth / double(file_kib), growth / double(file_kib) <= 2 ? "within 2x" : "OVER 2x");
    // Where the growth goes: the records' texts and their index as the store
    // holds them, and the rest (the table's facts, the sort's days, the
    // view's mapping, the heap's own).
    ClientStore store(path);
    store.load_client_data();
    const RecordTexts *records = store.subscriptions();
    const double texts = records ? double(records->block_bytes()) / 1024 : 0;
    const double index = records ? double(records->index_bytes()) / 1024 : 0;
    std::printf("  of which: record texts %.0f KiB, their index %.0f KiB, the rest %.0f KiB\n", texts, index,
                growth - texts - index);
}

// The window cases: the program itself and a bare Qt window, each started
// as a user starts it, on a desktop of its own (an X server and a window
// manager), watched and typed into through the X server.

// A top-level window's coming up, and a keyboard pressed as a user's is.
class Desktop {
public:
    Desktop() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_setup_t *setup = xcb_get_setup(connection_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        // A window manager's frames and, with none, the windows themselves
        // are the root's children.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
        if (map) {
            const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(map);
            for (int i = count - 1; i >= 0; --i)
                keycodes_[keysyms[i * map->keysyms_per_keycode]] = static_cast<xcb_keycode_t>(setup->min_keycode + i);
            std::free(map);
        }
        xcb_flush(connection_);
    }
    ~Desktop() { xcb_disconnect(connection_); }
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    bool usable() const { return !xcb_connection_has_error(connection_) && root_ != XCB_NONE; }

    void forget_events()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_))
            std::free(event);
    }

    // When the next top-level window was mapped, or nothing by `deadline`.
    std::optional<Clock::time_point> wait_mapped(Clock::time_point deadline)
    {
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY
                    && !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
                std::free(event);
                if (mapped)
                    return Clock::now();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(connection_))
                return std::nullopt;
            pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left.count()));
        }
    }

    // Presses and releases the key of `keysym` (a Latin-1 character's code
    // is its keysym), without a modifier.
    bool press(xcb_keysym_t keysym)
    {
        const auto code = keycodes_.find(keysym);
        if (code == keycodes_.end())
            return false;
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, code->second, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code->second, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
        return true;
    }

    bool type(std::string_view text)
    {
        return std::all_of(text.begin(), text.end(), [this](char c) { return press(static_cast<unsigned char>(c)); });
    }

private:
    xcb_connection_t *connection_;
    xcb_window_t root_ = XCB_NONE;
    std::map<xcb_keysym_t, xcb_keycode_t> keycodes_;
};

constexpr xcb_keysym_t KEY_TAB = 0xff09;
constexpr xcb_keysym_t KEY_RETURN = 0xff0d;

std::string read_text(const std::string &path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The main thread of a process: its time on a processor so far, and
// whether it waits in its event loop's poll. A thread that has gone reads
// as never waiting.
struct MainThread {
    long long ran_ns = -1;
    bool waiting = false;
};

MainThread main_thread(qint64 pid)
{
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    MainThread thread;
    std::istringstream(read_text(task + "/schedstat")) >> thread.ran_ns;
    std::string call;
    std::istringstream(read_text(task + "/syscall")) >> call;
    thread.waiting = call == "7" || call == "271"; // poll, ppoll
    return thread;
}

// Waits until the main thread of `pid` has waited in its event loop, with
// no time on a processor, for `quiet`, once `ready` holds. Returns when that
// wait was first seen, that is when what came before it ended, or nothing
// by `deadline`.
std::optional<Clock::time_point> wait_idle(qint64 pid, std::chrono::milliseconds quiet, Clock::time_point deadline,
                                           const std::function<bool()> &ready = {})
{
    MainThread last = main_thread(pid);
    Clock::time_point since = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const MainThread now = main_thread(pid);
        const auto at = Clock::now();
        if (!now.waiting || now.ran_ns != last.ran_ns || (ready && !ready()))
            since = at;
        else if (at - since >= quiet)
            return since;
        last = now;
    }
    return std::nullopt;
}

void end_child(QProcess &child)
{
    child.terminate();
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(10000);
    }
}

void start_quietly(QProcess &child, const QString &program, const QString &folder)
{
    child.setWorkingDirectory(folder);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(program, {});
}

struct WindowStart {
    double to_mapped = -1;
    long kib = -1;
};

// `program` started in `folder`, timed from its start to its window's
// mapping, and its resident memory once it has settled.
WindowStart start_window(Desktop &desktop, const QString &program, const QString &folder)
{
    using namespace std::chrono_literals;
    WindowStart start;
    desktop.forget_events();
    QProcess child;
    const auto t0 = Clock::now();
    start_quietly(child, program, folder);
    if (const auto mapped = desktop.wait_mapped(t0 + 30s)) {
        start.to_mapped = seconds(*mapped - t0);
        if (wait_idle(child.processId(), 200ms, Clock::now() + 30s))
            start.kib = resident_kib(QStringLiteral("/proc/%1/status").arg(child.processId()).toStdString());
    }
    end_child(child);
    return start;
}

// Start-up to a mapped window and the resident memory of a settled one, on
// an empty document, against a bare Qt window started the same way.
void window_start(Desktop &desktop, const std::string &dir)
{
    const QString folder = QString::fromStdString(dir + "/window-empty");
    write_accepted_empty(folder);
    std::vector<double> t_program, t_bare, m_program, m_bare;
    for (int round = 0; round < 15; ++round) {
        const WindowStart bare = start_window(desktop, QStringLiteral(OSKAVIN_BARE_WINDOW), folder);
        const WindowStart program = start_window(desktop, QStringLiteral(OSKAVIN_PROGRAM), folder);
        if (bare.kib < 0 || program.kib < 0) {
            std::printf("%-46s a window did not come up or settle\n", "window start-up");
            return;
        }
        t_bare.push_back(bare.to_mapped), t_program.push_back(program.to_mapped);
        m_bare.push_back(double(bare.kib)), m_program.push_back(double(program.kib));
    }
    print_medians("window mapped, empty / bare window", t_program, t_bare);
    std::printf("%-46s %9.0f KiB %9.0f KiB %7.2f\n", "window resident memory, empty / bare window",
                median(m_program), median(m_bare), median(m_program) / median(m_bare));
    std::fflush(stdout);
}

// One first add after a start: the program started on `folder`'s file, the
// name and date typed, then the time from the press of Return to the end of
// all it set going (the save, the table and the paint). Negative when the
// window did not come up or the add was not made.
double first_add_by_keys(Desktop &desktop, const QString &folder, const std::string &path, std::size_t subs)
{
    using namespace std::chrono_literals;
    desktop.forget_events();
    QProcess child;
    start_quietly(child, QStringLiteral(OSKAVIN_PROGRAM), folder);
    const qint64 pid = child.processId();
    double took = -1;
    if (desktop.wait_mapped(Clock::now() + 30s) && wait_idle(pid, 200ms, Clock::now() + 30s)
        && desktop.type("netflix") && desktop.press(KEY_TAB) && desktop.type("2027-01-01")
        && wait_idle(pid, 200ms, Clock::now() + 30s)) {
        struct stat before {};
        ::stat(path.c_str(), &before);
        const auto replaced = [&] {
            struct stat now {};
            return ::stat(path.c_str(), &now) == 0 && now.st_ino != before.st_ino;
        };
        const auto t0 = Clock::now();
        desktop.press(KEY_RETURN);
        if (const auto done = wait_idle(pid, 50ms, t0 + 30s, replaced))
            took = seconds(*done - t0);
    }
    end_child(child);
    const std::optional<Document> after = read_client_data(read_text(path));
    if (!after || (*after)["subscriptions"].size() != subs + 1 || (*after)["subscriptions"].back()["service"] != "netflix")
        return -1;
    return took;
}

// The first add after a start, as a user makes it, against a durable
// write of the bytes it left.
void window_first_add(Desktop &desktop, const std::string &dir)
{
    const std::string folder = dir + "/window-log";
    QDir().mkpath(QString::fromStdString(folder));
    const std::string path = folder + "/oskavin_client_data.json";
    const Document doc = make_document(50000, 20);
    std::vector<double> op_times, floor_times;
    for (int round = 0; round < 7; ++round) {
        write_document(path, doc);
        sync_file_system(folder);
        const double op = first_add_by_keys(desktop, QString::fromStdString(folder), path, 20);
        if (op < 0) {
            std::printf("%-46s the add was not made\n", "window first add");
            return;
        }
        op_times.push_back(op);
        time_durable_write(folder, read_text(path), floor_times);
    }
    print_medians("first add by keys after start, 50000 entries", op_times, floor_times);
}

// In the bench started again on a desktop of its own: the window cases.
int on_desktop(const std::string &dir, const std::string &which)
{
    Desktop desktop;
    if (!desktop.usable()) {
        std::printf("%-46s no X server\n", which.c_str());
        return 1;
    }
    // A session's runtime folder is in memory (a tmpfs), where a lock's
    // sync costs nothing; the scratch desktop's is on the disk.
    QTemporaryDir runtime(QStringLiteral("/dev/shm/oskavin-bench-XXXXXX"));
    if (runtime.isValid() && QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    if (which == "window-start")
        window_start(desktop, dir);
    else if (which == "window-first-add")
        window_first_add(desktop, dir);
    return 0;
}

// Starts the bench again on a scratch desktop for the window case `which`.
void bench_on_desktop(const QString &self, const std::string &dir, const char *which)
{
    std::fflush(stdout);
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QStringLiteral(OSKAVIN_WITH_DESKTOP),
              {self, QStringLiteral("--on-desktop"), QString::fromStdString(dir), QString::fromLatin1(which)});
    if (!run.waitForFinished(-1) || run.exitCode() == 77)
        std::printf("%-46s skipped: no scratch desktop\n", which);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--on-desktop" && argc > 3) {
        QCoreApplication app(argc, argv);
        return on_desktop(argv[2], argv[3]);
    }
    if (mode == "--startup" || mode == "--startup-bare" || mode == "--saved")
        return startup_child(1, argv, mode == "--startup-bare", mode == "--saved");
    if (mode == "--countdown" || mode == "--countdown-bare" || mode == "--caret" || mode == "--caret-bare")
        return idle_child(1, argv, mode);

    QApplication app(argc, argv);
    QTemporaryDir temp(QDir::currentPath() + QStringLiteral("/bench-XXXXXX"));
    const std::string dir = temp.path().toStdString();
    std::printf("%-46s %13s %13s %7s\n", "case", "operation", "floor", "ratio");
    // The cases named as arguments, or all of them.
    const QString self = QCoreApplication::applicationFilePath();
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"save", [&] { bench_save(dir); }},
        {"first-save", [&] { bench_first_save(dir); }},
        {"handlers", [&] { bench_handlers(dir); }},
        {"first-add", [&] { bench_first_add(dir); }},
        {"priced-handlers", [&] { bench_priced_handlers(dir); }},
        {"load", [&] { bench_load(dir); }},
        {"load-any-form", [&] { bench_load_any_form(dir); }},
        {"log-tab", [] { bench_log_tab(); }},
        {"import", [&] { bench_import(dir); }},
        {"startup", [&] { bench_startup(self, dir); }},
        {"startup-million", [&] { bench_startup_million(self, dir); }},
        {"startup-priced", [&] { bench_startup_priced(self, dir); }},
        {"sort-million", [&] { bench_sort_million(dir); }},
        {"memory-million", [&] { bench_memory_million(self, dir); }},
        {"wake-ups", [&] { bench_wake_ups(self, dir); }},
        {"window-start", [&] { bench_on_desktop(self, dir, "window-start"); }},
        {"window-first-add", [&] { bench_on_desktop(self, dir, "window-first-add"); }},
    };
    const QStringList wanted = QCoreApplication::arguments().mid(1);
    for (const auto &[name, run] : cases)
        if (wanted.isEmpty() || wanted.contains(QLatin1String(name)))
            run();
    return 0;
}
