/*
 * Drives the client through its own widgets while storage fails, and checks that a failed save
 * keeps every change in memory, leaves the data file as it was, tells the user once per run of
 * failures, and lets the next save that works write everything. The failures are a full tmpfs, a
 * read-only bind mount, a data file bind-mounted on itself, a data folder renamed or moved away,
 * and libfiu failure points. FaultTest is a Qt Test object that also inherits ClientWindow. It
 * uses that base's build, take_down, close_boxes_during and widget finders to start a client on a
 * chosen data file and to collect the message boxes shown during one step. init gives each test
 * function and data row a fresh folder under one temporary parent, and cleanup takes the client
 * down and unmounts any tmpfs the row mounted. A fault set with inject is undone with lift right
 * after the step it targets, so that later saves in the same row work.
 */
#include "app/oskavin_client.h"
#include "reminder/break_alert.h"
#include "store/written_form.h"
#include "support/client_window.h"
#include "support/compare_json.h"
#include "support/system_call.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QTableView>

#include <ctime>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef OSKAVIN_HAVE_FIU
#include <fiu-control.h>
#include <fiu.h>
#endif

using namespace oskavin;
using namespace oskavin::test;

namespace {

// Kinds of failure a save can meet. inject fills a tmpfs for the two full-disk kinds, bind-mounts
// for ReadOnly and RenameFails, and enables a libfiu point for the rest.
enum class Fault { FullDisk, FullDiskSmall, ReadOnly, FsyncFails, RenameFails, CloseFails, WriteFails };

// Title and text expected in the warning box for a save that fails for a reason other than a
// missing folder.
const QString SAVE_FAILED_TITLE = QStringLiteral(u"Không lưu được");
const QString SAVE_FAILED_TEXT = QStringLiteral(
    u"Không thể ghi tệp dữ liệu oskavin_client_data.json. Thay đổi vẫn được giữ và sẽ được lưu ở lần lưu tiếp theo.");

// POSIX calls take paths as bytes in the file system's encoding, so every path passed to mount,
// open or utimensat goes through this.
QByteArray path_bytes(const QString &path) { return QFile::encodeName(path); }

// Reports whether this process can mount a tmpfs, writing the reason into why when it cannot, so
// that callers can skip with that reason. A non-root user is refused without trying. Otherwise a
// 16k tmpfs is really mounted on a throwaway directory and unmounted again, because being root
// alone does not prove that mounting is allowed.
bool can_mount(QString *why)
{
    if (::geteuid() != 0) {
        *why = QStringLiteral("needs root to mount a file system");
        return false;
    }
    QTemporaryDir probe;
    // On failure the text of errno becomes the skip reason, so the test log says why the mount was
    // refused.
    if (::mount("tmpfs", path_bytes(probe.path()).constData(), "tmpfs", 0, "size=16k") != 0) {
        *why = QStringLiteral("cannot mount here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::umount2(path_bytes(probe.path()).constData(), 0);
    return true;
}

// Fills the file system the directory is on, so that no byte more fits.
void fill(const QString &dir)
{
    // Left in place until lift removes it. files_in hides this name, so checks on the folder's
    // contents see only what the client wrote.
    const QByteArray name = path_bytes(dir + QStringLiteral("/filler"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Whole 4096-byte blocks first fill the space quickly. Single bytes then take up whatever is
    // left of the last partial block, so afterwards even a one-byte write fails.
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), block.size()) > 0) {
    }
    while (::write(fd, block.constData(), 1) > 0) {
    }
    ::close(fd);
}

#ifdef OSKAVIN_HAVE_FIU
// Maps the fsync, close and write faults to the libfiu POSIX wrapper points that make those calls
// fail. Every other fault maps to nullptr, since inject and lift handle those with mounts or files
// and never ask for a point.
const char *failure_point(Fault fault)
{
    switch (fault) {
    case Fault::FsyncFails: return "posix/io/sync/fsync";
    case Fault::CloseFails: return "posix/io/oc/close";
    case Fault::WriteFails: return "posix/io/rw/write";
    default: return nullptr;
    }
}
#endif

// Lists regular files including hidden ones, so a dot-named temporary file left by a save shows
// up. The filler that fill writes is dropped, so the list can be compared with just the data
// file's name.
QStringList files_in(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("filler"));
    return names;
}

// Returns the action text of each log entry in document order; tests compare its tail with the
// entries an action should add.
QStringList actions(const Document &doc)
{
    QStringList list;
    for (const auto &entry : doc["logs"])
        list << QString::fromStdString(entry["action"].get<std::string>());
    return list;
}

// A missing table gives an empty list, so the comparison fails instead of the test crashing.
QStringList column_texts(const QTableView *table, int column)
{
    QStringList texts;
    if (!table)
        return texts;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        texts << table->model()->index(row, column).data().toString();
    return texts;
}

// Counts only BreakAlert children that are visible, so an alert that was created and then hidden
// does not count as shown.
QList<BreakAlert *> alerts_up(QWidget *root)
{
    QList<BreakAlert *> shown;
    for (auto *alert : root->findChildren<BreakAlert *>())
        if (alert->isVisible())
            shown << alert;
    return shown;
}

// One thing the user does, through the program's own widgets.
using UserAction = std::function<void(OskavinClient &client, QWidget &root)>;

// Clears the minutes field first so the typed value replaces any earlier one, then presses the
// same button that both starts and stops the timer.
void type_minutes_and_press(OskavinClient &client, const QString &minutes)
{
    minutes_entry(client.root)->clear();
    type_text(minutes_entry(client.root), minutes);
    timer_button(client.root)->click();
}

// Fits the UserAction signature so it can be used directly as a row's action. The client argument
// is not used.
void wait_for_alert(OskavinClient &, QWidget &root)
{
    // Waits up to 20 s for exactly one visible alert. The wait's result is thrown away on purpose,
    // so a timeout does not fail here; the row's later count of shown alerts decides.
    static_cast<void>(QTest::qWaitFor([&root] { return alerts_up(&root).size() == 1; }, 20000));
}

void select_row(OskavinClient &client, int row)
{
    // Selecting a whole row is what the delete and renew actions work on.
    subs_tree(client.root)->selectRow(row);
}

// Agreement accepted and two subscriptions, A expiring 2027-01-01 and B expiring 2027-01-02; the
// rows that use it expect the table to show these names and dates unless the action changes them.
const QByteArray TWO_PACKAGES = R"({"eula_accepted": true, "eula_accepted_at": "2026-12-01 08:00:00",
    "subscriptions": [{"service": "A", "expiry": "2027-01-01", "note": ""},
                      {"service": "B", "expiry": "2027-01-02", "note": "b"}]})";
// Agreement accepted, with no subscriptions and no logs, so the table starts empty.
const QByteArray ACCEPTED = R"({"eula_accepted": true, "eula_accepted_at": "2026-12-01 08:00:00"})";
// Log actions written when a one-minute and a 45-minute break timer start, and when the alert
// appears; the break rows compare the log's newest entries with these.
const QString START_1 = QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: 1 phút");
const QString START_45 = QStringLiteral(u"Bắt đầu bộ đếm nghỉ giải lao: 45 phút");
const QString ALERT = QStringLiteral(u"Hiển thị thông báo nghỉ giải lao");

} // namespace

// Registers UserAction with Qt's meta-type system, so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(UserAction)

class FaultTest : public QObject, ClientWindow {
    Q_OBJECT

    QTemporaryDir parent;
    // Set by init to a folder named after the current test function and data tag, so every row
    // starts with an empty folder.
    QString dir;
    // Folder on which a row mounted a tmpfs. cleanup unmounts it and clears it, even when the row
    // failed before reaching its end.
    QString mounted;
    QString data_path() const { return dir + QStringLiteral("/oskavin_client_data.json"); }

    // Fills the add form (service, expiry 2027-1-1, a note) and clicks the add button. It returns
    // the boxes shown during the click, closed as they came. An empty list means the add was
    // accepted and its save raised no box.
    QList<ShownBox> add(const QString &service)
    {
        service_entry(client->root)->setText(service);
        expiry_entry(client->root)->setText(QStringLiteral("2027-1-1"));
        note_entry(client->root)->setText(QStringLiteral(u"ghi chú"));
        return close_boxes_during([this] { QTest::mouseClick(find_button(root.get(), QStringLiteral(u"Thêm gói")), Qt::LeftButton); });
    }

    // Writes a data file with the agreement accepted and log_entries copies of one 45-minute start
    // entry, then builds and shows a client on it. The count sets the file's size: with 3 entries
    // it stays under 16 KiB, which the small full-disk row checks, and 300 entries make it several
    // times larger.
    void open_client(int log_entries)
    {
        std::string logs;
        for (int i = 0; i < log_entries; ++i)
            logs += std::string(i ? ", " : "") + R"({"time": "2026-12-01 08:00:00", "action": "Bắt đầu bộ đếm nghỉ giải lao: 45 phút"})";
        // The entries are joined with ", " before the first is skipped, so the logs array is valid
        // JSON for any count, including zero.
        const std::string text = R"({"eula_accepted": true, "eula_accepted_at": "2026-12-01 08:00:00", "logs": [)" + logs + "]}";
        QVERIFY(write_file(data_path(), QByteArray::fromStdString(text)));
        Scratch clock_only;
        ClientOptions options = client_options(clock_only);
        options.data_path = data_path().toStdString();
        build(options);
        root->show();
    }

    // Makes the given fault real for the saves that follow; lift must undo it before a save is
    // expected to work again.
    void inject(Fault fault)
    {
        switch (fault) {
        case Fault::FullDisk:
        case Fault::FullDiskSmall:
            fill(dir);
            break;
        case Fault::ReadOnly:
            // Bind-mounting the folder onto itself gives a mount of its own, which the next call
            // can make read-only without touching the file system it sits on. lift's single
            // umount2 then restores write access.
            VERIFY_CALL(::mount(path_bytes(dir).constData(), path_bytes(dir).constData(), nullptr, MS_BIND, nullptr));
            VERIFY_CALL(::mount(nullptr, path_bytes(dir).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));
            break;
        case Fault::RenameFails:
            // A name that is a mount point cannot be renamed over (EBUSY):
            // the new file is written but cannot take the data file's place.
            VERIFY_CALL(::mount(path_bytes(data_path()).constData(), path_bytes(data_path()).constData(), nullptr, MS_BIND,
                                nullptr));
            break;
        default:
#ifdef OSKAVIN_HAVE_FIU
            // Failnum 1 with no extra flags makes the wrapped call fail each time it runs until
            // fiu_disable. Without libfiu nothing is injected here; a_failed_save_loses_nothing
            // has already skipped such rows.
            QVERIFY(fiu_enable(failure_point(fault), 1, nullptr, 0) == 0);
#endif
            break;
        }
    }

    void lift(Fault fault)
    {
        switch (fault) {
        case Fault::FullDisk:
        case Fault::FullDiskSmall:
            // Removing the filler frees space, but the tmpfs stays mounted until cleanup. Later
            // saves in the row therefore still go to the same small file system.
            QVERIFY(QFile::remove(dir + QStringLiteral("/filler")));
            break;
        case Fault::ReadOnly:
            VERIFY_CALL(::umount2(path_bytes(dir).constData(), 0));
            break;
        case Fault::RenameFails:
            VERIFY_CALL(::umount2(path_bytes(data_path()).constData(), 0));
            break;
        default:
#ifdef OSKAVIN_HAVE_FIU
            QVERIFY(fiu_disable(failure_point(fault)) == 0);
#endif
            break;
        }
    }

private Q_SLOTS:
    // libfiu must be initialised once before any point is enabled.
    void initTestCase()
    {
#ifdef OSKAVIN_HAVE_FIU
        fiu_init(0);
#endif
    }

    // The data tag is appended so rows of one function do not share a folder or leave files for
    // each other.
    void init()
    {
        dir = parent.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(dir));
    }

    void cleanup()
    {
        // The client is taken down before the tmpfs is unmounted.
        take_down();
        if (!mounted.isEmpty())
            ::umount2(path_bytes(mounted).constData(), 0);
        mounted.clear();
    }

    // One row per box title, tagged with the title itself in UTF-8.
    void every_box_has_one_button_and_sits_on_its_window_data()
    {
        QTest::addColumn<QString>("title");
        for (const char16_t *title : {u"Thiếu thông tin", u"Sai định dạng", u"Chưa chọn", u"Lỗi", u"Không lưu được",
                                      u"Chưa xác nhận"})
            QTest::newRow(QString::fromUtf16(title).toUtf8().constData()) << QString::fromUtf16(title);
    }

    // Each box the program shows closes with its one button, "Đóng", and
    // comes up on the middle of the main window, wherever that is.
    void every_box_has_one_button_and_sits_on_its_window()
    {
        // The agreement row starts from an empty document so that the agreement screen shows.
        // Every other row starts with it accepted, so the main window and its tabs are there.
        QFETCH(QString, title);
        const bool agreement = title == QStringLiteral(u"Chưa xác nhận");
        QVERIFY(write_file(data_path(), agreement ? QByteArray("{}") : QByteArray(R"({"eula_accepted": true})")));
        Scratch clock_only;
        ClientOptions options = client_options(clock_only);
        options.data_path = data_path().toStdString();
        build(options);
        // The window is moved away from the screen's origin, so the centring check compares
        // against the window rather than the screen.
        root->move(230, 140);
        QVERIFY(show_active());
        const QList<ShownBox> boxes = close_boxes_during([&] {
            if (agreement) {
                // Clicked without ticking the agreement's check boxes, which is what brings up the
                // not-confirmed box.
                find_button(root.get(), QStringLiteral(u"Đồng ý và mở phần mềm"))->click();
            } else if (title == QStringLiteral(u"Chưa chọn")) {
                find_button(root.get(), QStringLiteral(u"Xóa mục chọn"))->click();
            } else if (title == QStringLiteral(u"Lỗi")) {
                // Tab 1 holds the break timer. Non-numeric minutes there bring up the generic
                // error box.
                tabs(client->root)->setCurrentIndex(1);
                minutes_entry(client->root)->setText(QStringLiteral("abc"));
                timer_button(client->root)->click();
            } else {
                // An empty service gives the missing-information box. Month 13 in the expiry gives
                // the format box. Otherwise the fields are valid, and the add reaches its save.
                service_entry(client->root)->setText(title == QStringLiteral(u"Thiếu thông tin") ? QString() : QStringLiteral("A"));
                expiry_entry(client->root)->setText(title == QStringLiteral(u"Sai định dạng") ? QStringLiteral("2026-13-01")
                                                                                          : QStringLiteral("2027-1-1"));
                // A file with no write permission at all is not replaced, by root either.
                if (title == QStringLiteral(u"Không lưu được"))
                    QVERIFY(QFile::setPermissions(data_path(), QFile::ReadOwner));
                find_button(root.get(), QStringLiteral(u"Thêm gói"))->click();
            }
        });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, title);
        QCOMPARE(boxes[0].buttons.value(0), QStringLiteral(u"Đóng"));
        // A failed save's box carries the system's reason, and the toggle
        // that shows it besides its one button.
        if (title == SAVE_FAILED_TITLE) {
            // The second button is the toggle for the details that carry the system's reason.
            QCOMPARE(boxes[0].buttons.size(), 2);
            QVERIFY2(boxes[0].details.endsWith(QStringLiteral(": Permission denied")), qPrintable(boxes[0].details));
        } else {
            QCOMPARE(boxes[0].buttons.size(), 1);
            QVERIFY(boxes[0].details.isEmpty());
        }
        QCOMPARE(boxes[0].window, root.get());
        // The box's centre may be at most 2 pixels away from the window's centre, counted as x
        // plus y.
        QVERIFY2(boxes[0].off_centre.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1, %2").arg(boxes[0].off_centre.x()).arg(boxes[0].off_centre.y())));
    }

    // An outside edit met by a save that then fails: two boxes, the one
    // about the kept copy first, each up alone and on the middle of the
    // window, the second only once the first is closed.
    void boxes_come_one_at_a_time()
    {
        // The first add must save cleanly, so the file then holds what the client last wrote.
        open_client(1);
        root->move(230, 140);
        QVERIFY(show_active());
        QVERIFY(add(QStringLiteral("A")).isEmpty());
        // Rewriting the file by hand makes it differ from what the client last saved. Making it
        // read-only also makes the next save fail, so one add meets both problems.
        QVERIFY(write_file(data_path(), R"({"eula_accepted": true, "note": "sửa bằng tay"})"));
        QVERIFY(QFile::setPermissions(data_path(), QFile::ReadOwner));
        const QList<ShownBox> boxes = add(QStringLiteral("B"));
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, QStringLiteral(u"Tệp dữ liệu đã bị thay đổi"));
        QCOMPARE(boxes[1].title, SAVE_FAILED_TITLE);
        for (const ShownBox &box : boxes) {
            // boxes_up of 1 for each box shows that the second came up only after the first was
            // closed.
            QCOMPARE(box.boxes_up, 1);
            QCOMPARE(box.window, root.get());
            QVERIFY(box.off_centre.manhattanLength() <= 2);
        }
    }

    void a_failed_save_loses_nothing_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("log_entries");
        // The full-disk and write-fault rows use 300 log entries, so the document is larger than
        // the free space a small write could fit into. The other rows use 3 entries.
        QTest::newRow("full disk") << Fault::FullDisk << 300;
        QTest::newRow("full disk, document under 16 KiB") << Fault::FullDiskSmall << 3;
        QTest::newRow("read-only directory") << Fault::ReadOnly << 3;
        QTest::newRow("fsync fails") << Fault::FsyncFails << 3;
        QTest::newRow("rename fails") << Fault::RenameFails << 3;
        QTest::newRow("close fails") << Fault::CloseFails << 3;
        QTest::newRow("write fails") << Fault::WriteFails << 300;
    }

    // The data file stays byte for byte as it was with nothing beside it, the
    // user is told once, the add goes on as if saved (the table stands for
    // the document, the fields are cleared), and the next save that works
    // writes every change. A file-size limit is met by the program in a
    // process of its own (test_endings), where SIGXFSZ is the program's to
    // handle.
    void a_failed_save_loses_nothing()
    {
        QFETCH(Fault, fault);
        QFETCH(int, log_entries);
        QString why;
        // Every mount-based fault needs to be able to mount, so these rows are skipped with the
        // reason can_mount gives.
        if (fault == Fault::FullDisk || fault == Fault::FullDiskSmall || fault == Fault::ReadOnly
            || fault == Fault::RenameFails) {
            if (!can_mount(&why))
                QSKIP(qPrintable(why));
        }
        if (fault == Fault::FullDisk || fault == Fault::FullDiskSmall) {
            // A 256k tmpfs over the row's folder holds the data file, so fill can exhaust it
            // without touching the real disk.
            VERIFY_CALL(::mount("tmpfs", path_bytes(dir).constData(), "tmpfs", 0, "size=256k"));
            mounted = dir;
        }
#ifndef OSKAVIN_HAVE_FIU
        // The enum's order puts FsyncFails, RenameFails, CloseFails and WriteFails from here on.
        // With RenameFails excluded, this skips exactly the three libfiu rows when libfiu is
        // absent.
        if (fault >= Fault::FsyncFails && fault != Fault::RenameFails)
            QSKIP("libfiu is not installed");
#endif
        open_client(log_entries);
        QVERIFY(add(QStringLiteral(u"Gói đầu")).isEmpty());
        // Snapshot after one successful add. The failed save must leave these exact bytes in
        // place.
        const QByteArray before = file_bytes(data_path());
        QVERIFY(!before.isEmpty());
        if (fault == Fault::FullDiskSmall)
            QVERIFY(before.size() < 16 * 1024);

        inject(fault);
        // The fault is active only around this one add, so its single save is the one that fails.
        const QList<ShownBox> boxes = add(QStringLiteral(u"Gói thứ hai"));
        lift(fault);

        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, SAVE_FAILED_TITLE);
        QCOMPARE(boxes[0].text, SAVE_FAILED_TEXT);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(file_bytes(data_path()), before);
        // No temporary file from the failed save may be left beside the data file.
        QCOMPARE(files_in(dir), QStringList{QStringLiteral("oskavin_client_data.json")});
        // unsaved stays true after the failure, which is what makes a later save write the change.
        QVERIFY(client->store().unsaved());
        QCOMPARE(client->data()["subscriptions"].size(), std::size_t(2));
        QCOMPARE(subs_tree(client->root)->model()->rowCount(), 2);
        QCOMPARE(subs_tree(client->root)->model()->index(1, 0).data().toString(), QStringLiteral(u"Gói thứ hai"));
        QVERIFY(service_entry(client->root)->text().isEmpty());
        QVERIFY(expiry_entry(client->root)->text().isEmpty());
        QVERIFY(note_entry(client->root)->text().isEmpty());

        // The fault is lifted, so this add's save must write the second and third adds together.
        QVERIFY(add(QStringLiteral(u"Gói thứ ba")).isEmpty());
        const auto saved = read_client_data(file_bytes(data_path()).toStdString());
        QVERIFY(saved);
        COMPARE_JSON(*saved, client->data());
        QCOMPARE((*saved)["subscriptions"].size(), std::size_t(3));
        // Each of the three adds wrote one log entry: for 3 starting entries that is 6, for 300 it
        // is 303.
        QCOMPARE((*saved)["logs"].size(), std::size_t(log_entries + 3));
        QCOMPARE(files_in(dir), QStringList{QStringLiteral("oskavin_client_data.json")});
    }

#ifdef OSKAVIN_HAVE_FIU
    // Writes that take fewer bytes than asked are carried on, not lost.
    void short_writes_still_save_everything()
    {
        open_client(300);
        // Each write is shortened with probability 0.5. The save must loop over partial writes to
        // finish, with no box and nothing left unsaved.
        QVERIFY(fiu_enable_random("posix/io/rw/write/reduce", 1, nullptr, 0, 0.5f) == 0);
        const QList<ShownBox> boxes = add(QStringLiteral(u"Gói"));
        QVERIFY(fiu_disable("posix/io/rw/write/reduce") == 0);
        QVERIFY(boxes.isEmpty());
        QVERIFY(!client->store().unsaved());
        const auto saved = read_client_data(file_bytes(data_path()).toStdString());
        QVERIFY(saved);
        COMPARE_JSON(*saved, client->data());
    }
#endif

    // A change whose save failed is saved when the main window closes.
    void closing_saves_what_a_failed_save_left()
    {
        open_client(3);
        // Renaming the folder away makes the save fail because its path no longer exists, without
        // needing root.
        const QString away = dir + QStringLiteral("-away");
        QVERIFY(QDir().rename(dir, away));
        QCOMPARE(add(QStringLiteral(u"Gói cuối")).size(), 1);
        QVERIFY(client->store().unsaved());
        QVERIFY(QDir().rename(away, dir));
        // Closing the window must save the change left over from the failed save, now that the
        // folder is back.
        root->close();
        const auto saved = read_client_data(file_bytes(data_path()).toStdString());
        QVERIFY(saved);
        QCOMPARE((*saved)["subscriptions"].size(), std::size_t(1));
        // The last log entry is the failed add's, showing that the closing save wrote it.
        COMPARE_JSON((*saved)["logs"].back()["action"], "Thêm gói số: Gói cuối - hết hạn 2027-1-1");
    }

    // One box for a run of failed saves, whatever fails in it; the first save
    // that works ends the run, and the next failure is told again.
    // Every failed save, told or not, leaves its reason in the trace.
    void a_run_of_failed_saves_is_told_once()
    {
        open_client(3);
        // Static because a capture-less lambda is needed to convert to a QtMessageHandler. It is
        // cleared because a static keeps its contents from any earlier run.
        static QStringList traced;
        traced.clear();
        // Turns on every message of the oskavin logging category, so each failed save's trace line
        // reaches the handler.
        QLoggingCategory::setFilterRules(QStringLiteral("oskavin=true"));
        const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context,
                                                                   const QString &message) {
            if (qstrcmp(context.category, "oskavin") == 0)
                traced << message;
        });
        const QString away = dir + QStringLiteral("-away");
        QVERIFY(QDir().rename(dir, away));
        // First failure of the run: one box. The add of B and the delete that follow fail too but
        // show no box.
        QCOMPARE(add(QStringLiteral("A")).size(), 1);
        // The delete removes row 0, which is A, so A is gone from memory before any save works.
        QVERIFY(add(QStringLiteral("B")).isEmpty());
        subs_tree(client->root)->selectRow(0);
        QVERIFY(close_boxes_during([this] {
            QTest::mouseClick(find_button(root.get(), QStringLiteral(u"Xóa mục chọn")), Qt::LeftButton);
        }).isEmpty());
        // With the folder back, the save for C works and ends the run of failures.
        QVERIFY(QDir().rename(away, dir));
        QVERIFY(add(QStringLiteral("C")).isEmpty());
        // The previous handler and filter rules are restored before the trace is checked.
        qInstallMessageHandler(before);
        QLoggingCategory::setFilterRules(QString());
        // A, B and the delete each failed once, giving three lines. Each line must hold more than
        // the 15-character prefix, that is, a reason.
        QCOMPARE(traced.size(), 3);
        for (const QString &line : std::as_const(traced))
            QVERIFY2(line.startsWith(QStringLiteral("a save failed: ")) && line.size() > 15, qPrintable(line));
        QVERIFY(!client->store().unsaved());
        QVERIFY(QDir().rename(dir, away));
        // A new failure after a working save starts a new run, so it is told again.
        const QList<ShownBox> again = add(QStringLiteral("D"));
        QCOMPARE(again.size(), 1);
        QCOMPARE(again[0].title, SAVE_FAILED_TITLE);
        QVERIFY(QDir().rename(away, dir));

        // Each record once: nothing made the user add one again.
        const auto saved = read_client_data(file_bytes(data_path()).toStdString());
        QVERIFY(saved);
        QCOMPARE((*saved)["subscriptions"].size(), std::size_t(2));
        COMPARE_JSON((*saved)["subscriptions"][0]["service"], "B");
        COMPARE_JSON((*saved)["subscriptions"][1]["service"], "C");
    }

    // What killed saves left beside the data file goes at the next start;
    // a temporary file whose lock a save holds, one newer than the start,
    // and names not of the writer's own form (a person's own backup among
    // them) stay.
    void stale_temporary_files_are_removed_at_start()
    {
        // Writes a half-finished JSON file and sets both its access and modification times
        // age_seconds in the past. A negative age puts them in the future, after the client's
        // start.
        const auto make = [this](const QString &name, qint64 age_seconds) {
            const QString path = dir + u'/' + name;
            QVERIFY(write_file(path, "{\"half\": "));
            const timespec when[2] = {{std::time(nullptr) - age_seconds, 0}, {std::time(nullptr) - age_seconds, 0}};
            VERIFY_CALL(::utimensat(AT_FDCWD, path_bytes(path).constData(), when, 0));
        };
        const QString temporary = QStringLiteral(".oskavin_client_data.json.saving-");
        const QString digits = QStringLiteral("0123456789abcdef0123456789abcdef");
        // A 32-digit lowercase hex name an hour old: stale, so removed at start.
        make(temporary + digits, 3600);
        // Only a minute old, but still older than the start, so it is removed as well.
        make(temporary + QStringLiteral("fedcba9876543210fedcba9876543210"), 60);
        // Old, but the lock taken below keeps it.
        make(temporary + QStringLiteral("00000000000000000000000000000000"), 3600);
        // Dated an hour ahead, so it counts as newer than the start and stays.
        make(temporary + QStringLiteral("11111111111111111111111111111111"), -3600);
        // These names, the hand-made backups and the other data file's temporary do not match the
        // 32-digit lowercase form and stay whatever their age.
        make(temporary + QStringLiteral("short"), 3600);
        make(temporary + QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), 3600);
        make(QStringLiteral(".oskavin_client_data.json.tmp-backup"), 3600);
        make(QStringLiteral(".oskavin_client_data.json.tmp-Ab12Cd"), 3600);
        make(QStringLiteral(".other.json.saving-") + digits, 3600);
        // A save under way holds a lock on its file.
        const int held = ::open(path_bytes(dir + u'/' + temporary + QStringLiteral("00000000000000000000000000000000")).constData(), O_RDWR);
        QVERIFY(held >= 0);
        // Zero start and length with whence SEEK_SET lock the whole file. An open-file-description
        // lock is held by this open file itself, not by the process.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        VERIFY_CALL(::fcntl(held, F_OFD_SETLK, &lock));

        // The lock is held while the client starts and is released only after, so the start-up
        // cleanup meets it as a save in progress.
        open_client(3);
        ::close(held);
        // Everything stays except the two unlocked, lowercase, older-than-start temporaries.
        QCOMPARE(files_in(dir), (QStringList{QStringLiteral(".oskavin_client_data.json.saving-00000000000000000000000000000000"),
                                            QStringLiteral(".oskavin_client_data.json.saving-0123456789ABCDEF0123456789ABCDEF"),
                                            QStringLiteral(".oskavin_client_data.json.saving-11111111111111111111111111111111"),
                                            QStringLiteral(".oskavin_client_data.json.saving-short"),
                                            QStringLiteral(".oskavin_client_data.json.tmp-Ab12Cd"),
                                            QStringLiteral(".oskavin_client_data.json.tmp-backup"),
                                            QStringLiteral(".other.json.saving-0123456789abcdef0123456789abcdef"),
                                            QStringLiteral("oskavin_client_data.json")}));
    }

    void every_action_goes_on_when_its_save_fails_data()
    {
        QTest::addColumn<QByteArray>("document");
        // Done while saves still work, and then while they fail.
        QTest::addColumn<UserAction>("before");
        QTest::addColumn<UserAction>("action");
        // What the table shows after, its names and its dates.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("dates");
        // The log's newest entries after, in memory and in the log tab.
        QTest::addColumn<QStringList>("logged");
        // The rest of what the action leaves.
        QTest::addColumn<QString>("then");
        // Rows that need no earlier step use this, so before shows no box and changes nothing.
        const UserAction nothing = [](OskavinClient &, QWidget &) {};
        const QStringList both{QStringLiteral("A"), QStringLiteral("B")};
        const QStringList both_dates{QStringLiteral("2027-01-01"), QStringLiteral("2027-01-02")};

        // Add with valid fields. The table shows the expiry as typed, and the form must be cleared
        // as after a save.
        QTest::newRow("add") << ACCEPTED << nothing << UserAction([](OskavinClient &client, QWidget &root) {
            service_entry(client.root)->setText(QStringLiteral(u"Gói"));
            expiry_entry(client.root)->setText(QStringLiteral("2027-1-1"));
            note_entry(client.root)->setText(QStringLiteral(u"ghi chú"));
            QTest::mouseClick(find_button(&root, QStringLiteral(u"Thêm gói")), Qt::LeftButton);
        }) << QStringList{QStringLiteral(u"Gói")} << QStringList{QStringLiteral("2027-1-1")}
                             << QStringList{QStringLiteral(u"Thêm gói số: Gói - hết hạn 2027-1-1")}
                             << QStringLiteral("form cleared");
        // Deleting row 0 removes A and leaves B with its date.
        QTest::newRow("delete") << TWO_PACKAGES << nothing << UserAction([](OskavinClient &client, QWidget &root) {
            select_row(client, 0);
            QTest::mouseClick(find_button(&root, QStringLiteral(u"Xóa mục chọn")), Qt::LeftButton);
        }) << QStringList{QStringLiteral("B")} << QStringList{QStringLiteral("2027-01-02")}
                                << QStringList{QStringLiteral(u"Xóa gói số: A")} << QString();
        QTest::newRow("renew") << TWO_PACKAGES << nothing << UserAction([](OskavinClient &client, QWidget &root) {
            select_row(client, 0);
            // Every menu action with this text is triggered, wherever its menu is. Adding one year
            // moves A from 2027-01-01 to 2028-01-01.
            for (QMenu *menu : root.findChildren<QMenu *>())
                for (QAction *period : menu->actions())
                    if (period->text() == QStringLiteral(u"Thêm 1 năm"))
                        period->trigger();
        }) << both << QStringList{QStringLiteral("2028-01-01"), QStringLiteral("2027-01-02")}
                               << QStringList{QStringLiteral(u"Gia hạn gói số: A - hết hạn 2028-01-01")} << QString();
        // F2 on row 1, column 0 opens an in-place editor. If no line edit takes focus the lambda
        // returns, and the row's comparisons fail.
        QTest::newRow("edit") << TWO_PACKAGES << nothing << UserAction([](OskavinClient &client, QWidget &) {
            QTableView *table = subs_tree(client.root);
            table->setFocus();
            table->setCurrentIndex(table->model()->index(1, 0));
            QTest::keyClick(table, Qt::Key_F2);
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            if (!editor)
                return;
            editor->selectAll();
            type_text(editor, QStringLiteral("B2"));
            QTest::keyClick(editor, Qt::Key_Return);
        }) << QStringList{QStringLiteral("A"), QStringLiteral("B2")} << both_dates
                              << QStringList{QStringLiteral(u"Đổi tên gói số: B → B2")} << QString();
        // The delete's save fails, and so does the undo's: one box for both.
        QTest::newRow("delete, then undo") << TWO_PACKAGES << nothing << UserAction([](OskavinClient &client, QWidget &) {
            // Delete, then Ctrl+Z, on the focused table, while saves keep failing. Both are
            // logged, A is back, and only one box is shown.
            QTableView *table = subs_tree(client.root);
            table->setFocus();
            select_row(client, 0);
            QTest::keyClick(table, Qt::Key_Delete);
            QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
        }) << both << both_dates
                                           << QStringList{QStringLiteral(u"Xóa gói số: A"), QStringLiteral(u"Khôi phục gói số: A")}
                                           << QString();
        // The reminder does not depend on its log: the run counts and
        // alerts, and the start and the alert are told once.
        QTest::newRow("break start, and its alert") << ACCEPTED << nothing
            << UserAction([](OskavinClient &client, QWidget &root) {
                   // One minute is entered, and the alert is awaited, all with saves failing.
                   type_minutes_and_press(client, QStringLiteral("1"));
                   wait_for_alert(client, root);
               })
            << QStringList() << QStringList() << QStringList{START_1, ALERT} << QStringLiteral("alert");
        // The 45-minute timer starts in before, while saves work. The action then only stops it,
        // so only the stop's save fails.
        QTest::newRow("break stop") << ACCEPTED
            << UserAction([](OskavinClient &client, QWidget &) { type_minutes_and_press(client, QStringLiteral("45")); })
            << UserAction([](OskavinClient &client, QWidget &) { timer_button(client.root)->click(); })
            << QStringList() << QStringList() << QStringList{START_45, QStringLiteral(u"Dừng bộ đếm nghỉ giải lao")}
            << QStringLiteral("idle");
        // The alert opens although its entry could not be saved.
        QTest::newRow("break alert") << ACCEPTED
            << UserAction([](OskavinClient &client, QWidget &) { type_minutes_and_press(client, QStringLiteral("1")); })
            << UserAction(wait_for_alert) << QStringList() << QStringList() << QStringList{START_1, ALERT}
            << QStringLiteral("alert");
        // The acceptance stays in memory, and the main screen opens as after a save.
        QTest::newRow("accepting the agreement") << QByteArray("{}") << nothing
            << UserAction([](OskavinClient &, QWidget &root) {
                   // Every check box on the agreement screen is ticked before accepting, so the
                   // accept is not refused.
                   for (auto *box : root.findChildren<QCheckBox *>())
                       box->setChecked(true);
                   QTest::mouseClick(find_button(&root, QStringLiteral(u"Đồng ý và mở phần mềm")), Qt::LeftButton);
               })
            << QStringList() << QStringList() << QStringList{QStringLiteral(u"Người dùng đã chấp nhận EULA")}
            << QStringLiteral("main screen");
    }

    // The data file's folder goes away while the user acts, so every save
    // fails: the user is told once, the action takes effect as if saved, the
    // file is left as it was, and the next save that works writes it all.
    void every_action_goes_on_when_its_save_fails()
    {
        QFETCH(QByteArray, document);
        QFETCH(UserAction, before);
        QFETCH(UserAction, action);
        QFETCH(QStringList, names);
        QFETCH(QStringList, dates);
        QFETCH(QStringList, logged);
        QFETCH(QString, then);
        Scratch scratch;
        // Both the live and the away path come from this object. The failure here is the data
        // folder being missing, which gives the box a text of its own naming the folder.
        const MovableDataFolder folder;
        build(client_options(folder, scratch, document, std::chrono::milliseconds(2)));
        QVERIFY(show_active());
        // The preparing step runs while saves work and must raise no box.
        QVERIFY(close_boxes_during([&] { before(*client, *root); }).isEmpty());
        const QByteArray saved_before = file_bytes(folder.data_path());

        // Every save from here on fails because the folder is gone.
        QVERIFY(folder.move_away());
        const QList<ShownBox> boxes = close_boxes_during([&] { action(*client, *root); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, SAVE_FAILED_TITLE);
        QCOMPARE(boxes[0].text, QStringLiteral(u"Không thể ghi tệp dữ liệu oskavin_client_data.json vì không còn thư mục "
                                               u"%1. Thay đổi vẫn được giữ và sẽ được lưu ở lần lưu tiếp theo, khi "
                                               u"thư mục đó có lại.").arg(folder.live));
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        // The file moved away with the folder must be exactly as before the action.
        QCOMPARE(file_bytes(folder.away_data_path()), saved_before);
        QVERIFY(client->store().unsaved());
        QVERIFY(tabs(client->root));
        QCOMPARE(column_texts(subs_tree(client->root), 0), names);
        QCOMPARE(column_texts(subs_tree(client->root), 1), dates);
        const QStringList in_memory = actions(client->data());
        // Only the newest entries are compared, as many as the row lists, so earlier log entries
        // do not matter.
        QCOMPARE(in_memory.mid(in_memory.size() - logged.size()), logged);
        // An entry whose save failed is in the log all the same.
        const QString log_text = tab_page(client->root, 2)->findChild<QPlainTextEdit *>()->toPlainText();
        QVERIFY2(log_text.endsWith(logged.last() + u'\n'), qPrintable(log_text));
        if (then == QStringLiteral("form cleared")) {
            QVERIFY(service_entry(client->root)->text().isEmpty());
            QVERIFY(expiry_entry(client->root)->text().isEmpty());
            QVERIFY(note_entry(client->root)->text().isEmpty());
        } else if (then == QStringLiteral("alert") || then == QStringLiteral("idle")) {
            // After an alert or a stop the timer is idle: not running, button back to start,
            // minutes editable, countdown at zero.
            QCOMPARE(alerts_up(root.get()).size(), then == QStringLiteral("alert") ? 1 : 0);
            QVERIFY(!timer_running(client->root));
            QCOMPARE(timer_button(client->root)->text(), QStringLiteral(u"Bắt đầu"));
            QVERIFY(minutes_entry(client->root)->isEnabled());
            QCOMPARE(countdown_label(client->root)->text(), QStringLiteral("00:00:00"));
        } else if (then == QStringLiteral("main screen")) {
            COMPARE_JSON(client->data().at("eula_accepted"), Document(true));
            // The acceptance time must equal this fixed stamp.
            COMPARE_JSON(client->data().at("eula_accepted_at"), Document("2026-12-15 10:15:00"));
        }

        // With the folder back, one explicit save must write everything done while saves failed,
        // and clear the unsaved state.
        QVERIFY(folder.bring_back());
        QVERIFY(client->store().save_client_data());
        const auto written = read_client_data(file_bytes(folder.data_path()).toStdString());
        QVERIFY(written);
        COMPARE_JSON(*written, client->data());
        QVERIFY(!client->store().unsaved());
    }

    void closing_writes_nothing_when_everything_is_saved()
    {
        open_client(3);
        const QDateTime before = QFileInfo(data_path()).lastModified();
        const QByteArray bytes = file_bytes(data_path());
        // The pause lets a rewrite on close show up as a later modification time.
        QTest::qWait(20);
        root->close();
        // Closing with nothing unsaved must leave both the bytes and the modification time as they
        // were.
        QCOMPARE(file_bytes(data_path()), bytes);
        QCOMPARE(QFileInfo(data_path()).lastModified(), before);
    }
};

OSKAVIN_TEST_MAIN(FaultTest)
#include "test_faults.moc"
