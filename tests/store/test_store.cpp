/*
 * Qt Test cases for ClientStore and the reading, writing, record-text and hashing helpers around
 * it. Each test works on one data file in a temporary folder, which init empties before every test
 * and data row. The stores read time from a fixed clock, so log times read 2026-12-15 10:15:00 and
 * set-aside copies end in -20261215-101500. Most cases drive the store through load_client_data,
 * the edits and add_log (which saves), then compare the file's bytes with write_client_data
 * applied to a plainly read, equally changed document. The stat, lstat and fstat definitions below
 * pass each call to the C library and can make file times look coarse for one test.
 */
#include "store/client_store.h"
#include "store/data_file.h"
#include "store/record_texts.h"
#include "store/temporary_names.h"
#include "store/written_form.h"
#include "store/written_record.h"
#include "support/compare_json.h"
#include "support/system_call.h"

#include "allocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oskavin;

namespace {

QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, just as an empty file does. Tests that
    // must tell the two apart check for the file's existence separately.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed check here is recorded and returns from this helper only; the calling test goes on
    // after it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Each golden case is a pair of files in this folder: name.input.json and name.expected.json.
QString data_dir() { return QStringLiteral(OSKAVIN_TEST_DATA "/written-form/"); }

// While on, every regular file's times are seen as a file system with coarse
// ones (FAT, exFAT) gives them: the change time is the modification time, in
// whole seconds.
bool coarse_times = false;

// Sets the flag for one scope. The destructor always clears it rather than restoring an earlier
// value, so guards must not nest; copying is disabled so that only one object resets it.
struct CoarseTimes {
    explicit CoarseTimes(bool on) { coarse_times = on; }
    ~CoarseTimes() { coarse_times = false; }
    Q_DISABLE_COPY_MOVE(CoarseTimes)
};

int coarsened(int result, struct stat *info)
{
    if (result == 0 && coarse_times && S_ISREG(info->st_mode)) {
        info->st_mtim.tv_nsec = 0;
        info->st_ctim = info->st_mtim;
    }
    return result;
}

// The clock every store here uses. It is why log entries read 2026-12-15 10:15:00 and set-aside
// names end in -20261215-101500.
QDateTime fixed_time() { return QDateTime(QDate(2026, 12, 15), QTime(10, 15, 0)); }

} // namespace

// The store's look at a file's times, through the C library's calls.
extern "C" int stat(const char *path, struct stat *info) noexcept
{
    // Each wrapper looks up the next definition of its own name once, on its first call, and
    // passes the result through coarsened. With the flag off, it returns exactly what the C
    // library returns.
    static const auto real = reinterpret_cast<int (*)(const char *, struct stat *)>(::dlsym(RTLD_NEXT, "stat"));
    return coarsened(real(path, info), info);
}

extern "C" int lstat(const char *path, struct stat *info) noexcept
{
    static const auto real = reinterpret_cast<int (*)(const char *, struct stat *)>(::dlsym(RTLD_NEXT, "lstat"));
    return coarsened(real(path, info), info);
}

extern "C" int fstat(int fd, struct stat *info) noexcept
{
    static const auto real = reinterpret_cast<int (*)(int, struct stat *)>(::dlsym(RTLD_NEXT, "fstat"));
    return coarsened(real(fd, info), info);
}

// One temporary folder serves every test of the object. init empties it before each test function
// and data row, so no test sees another's files.
class StoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("oskavin_client_data.json")); }
    // Every store made here uses the same data file path and the fixed clock.
    ClientStore make_store() const { return ClientStore(path().toStdString(), fixed_time); }
    QStringList other_files() const
    {
        // Only files count, hidden ones included, so set-aside copies and leftover temporary files
        // show up here, while folders such as Sync do not.
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("oskavin_client_data.json"));
        return names;
    }

private Q_SLOTS:
    void init()
    {
        for (const QFileInfo &entry :
             QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // A link to a folder is removed as a link and not followed, so the folder it points to
            // keeps its contents.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }

    void written_form_matches_golden_files_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"default", "unknown-keys-kept-in-place", "vietnamese-and-escapes"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // The check for an expected file that is not empty matters because read_bytes gives empty
    // bytes for a missing file. Without it, a missing golden file could match an empty result. The
    // last line shows that neither loading nor saving left a temporary or set-aside file.
    void written_form_matches_golden_files()
    {
        QFETCH(QString, name);
        write_bytes(path(), read_bytes(data_dir() + name + QStringLiteral(".input.json")));
        ClientStore store = make_store();
        store.load_client_data();
        store.save_client_data();
        const QByteArray expected = read_bytes(data_dir() + name + QStringLiteral(".expected.json"));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(read_bytes(path()), expected);
        // Saving again changes nothing, and reading it back gives the same document.
        store.save_client_data();
        QCOMPARE(read_bytes(path()), expected);
        COMPARE_JSON(read_client_data(expected.toStdString()).value_or(Document()), store.document());
        QVERIFY(other_files().isEmpty());
    }

    void missing_keys_are_appended_in_default_order()
    {
        const auto doc = read_client_data(R"({"logs": [], "x": {"a": 1}, "eula_accepted_at": 5})");
        QVERIFY(doc);
        QStringList keys;
        for (auto &[key, value] : doc->items())
            keys << QString::fromStdString(key);
        // Keys already present keep their order, unknown ones such as x included. The missing
        // eula_accepted and subscriptions follow them, and eula_accepted_at keeps its value even
        // though that value is a number.
        QCOMPARE(keys, (QStringList{QStringLiteral("logs"), QStringLiteral("x"), QStringLiteral("eula_accepted_at"), QStringLiteral("eula_accepted"), QStringLiteral("subscriptions")}));
        COMPARE_JSON((*doc)["eula_accepted_at"], Document(5));
        COMPARE_JSON((*doc)["subscriptions"], Document::array());
    }

    void unreadable_files_give_the_default_document_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("string") << QByteArray("\"text\"");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"eula_accepted\": true}");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"eula_accepted\": true, \"x\": \"\xC3\x28\"}");
        QTest::newRow("truncated") << QByteArray("{\"eula_accepted\": true, \"logs\": [");
        QTest::newRow("trailing garbage") << QByteArray("{\"eula_accepted\": true} x");
        // The explicit length of 26 keeps the NUL and the two bytes after it. Built from the
        // string alone, the array would end at the NUL and hold only the 23-byte object.
        QTest::newRow("garbage after a NUL") << QByteArray("{\"eula_accepted\": true}\0 x", 26);
        QTest::newRow("number too large") << QByteArray("{\"eula_accepted\": true, \"n\": 1e400}");
        QTest::newRow("NaN") << QByteArray("{\"eula_accepted\": true, \"n\": NaN}");
        QTest::newRow("comment") << QByteArray("{\"eula_accepted\": true /* c */}");
        // 100000 opening brackets nest far deeper than the reader accepts, whereas the 100 levels
        // in a later test are read.
        QTest::newRow("nested too deep")
            << QByteArray("{\"eula_accepted\": true, \"x\": ") + QByteArray(100000, '[')
                + QByteArray(100000, ']') + QByteArray("}");
    }

    // The default document, nothing written at load, and the original kept
    // byte for byte beside the first save, under a name that is new.
    void unreadable_files_give_the_default_document()
    {
        QFETCH(QByteArray, bytes);
        write_bytes(path(), bytes);
        // A file is created under the first set-aside name beforehand, so the store must choose
        // the next free name, the one ending in -2.
        const QString stamp_name = path() + QStringLiteral(".unreadable-20261215-101500");
        write_bytes(stamp_name, "earlier");
        ClientStore store = make_store();
        store.load_client_data();
        COMPARE_JSON(store.document(), DEFAULT_CLIENT_DATA());
        // Loading wrote nothing: the unreadable bytes are still in place, and the only other file
        // is the one made above.
        QCOMPARE(read_bytes(path()), bytes);
        QCOMPARE(other_files().size(), 1);

        store.add_log(QStringLiteral(u"Thêm gói số: A - hết hạn 2026-1-1"));
        QCOMPARE(QString::fromStdString(store.set_aside_name()), stamp_name + QStringLiteral("-2"));
        QCOMPARE(read_bytes(stamp_name + QStringLiteral("-2")), bytes);
        QCOMPARE(read_bytes(stamp_name), QByteArray("earlier"));
        COMPARE_JSON(read_client_data(read_bytes(path()).toStdString()).value_or(Document()), store.document());
        // Only the first save sets the old file aside.
        store.save_client_data();
        // The two other files are the one made above and the -2 copy; the second save added none.
        QCOMPARE(other_files().size(), 2);
    }

    // A file that loads but would not be written back as it reads keeps its
    // original beside the first save; one that would be, does not.
    void what_cannot_be_written_back_is_kept_aside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a key twice") << QByteArray(R"({"eula_accepted": true, "x": 1, "x": 2})") << true;
        QTest::newRow("a log key twice")
            << QByteArray::fromStdString(write_client_data(*read_client_data(R"({"logs": [{"time": "t", "action": "a"}]})")))
                   .replace("\n}", ",\n  \"logs\": []\n}") << true;
        QTest::newRow("integer beyond 64 bits") << QByteArray(R"({"n": 123456789012345678901234567890})") << true;
        QTest::newRow("negative beyond 64 bits") << QByteArray(R"({"n": -9223372036854775809})") << true;
        QTest::newRow("more digits than a double") << QByteArray(R"({"n": 0.1234567890123456789})") << true;
        // These are exactly the largest unsigned and the smallest signed 64-bit integers, which
        // still fit, so nothing is set aside.
        QTest::newRow("largest integers") << QByteArray(R"({"n": [18446744073709551615, -9223372036854775808]})") << false;
        QTest::newRow("ordinary numbers") << QByteArray(R"({"n": [1.5, -0.25, 1e300, 0, 12345678901234567]})") << false;
        QTest::newRow("digits inside text") << QByteArray(R"({"n": "123456789012345678901234567890"})") << false;
        // A number whose written text has another exact value keeps the
        // original; a respelling of the same value does not.
        QTest::newRow("below the smallest double") << QByteArray(R"({"n": 1e-400})") << true;
        // 2.5e-324 reads as the smallest double, 5e-324, whose exact value is another number, so
        // the original is kept. The row with 5e-324 itself, further down, is not kept.
        QTest::newRow("rounded to the smallest double") << QByteArray(R"({"n": 2.5e-324})") << true;
        QTest::newRow("1e23, written 9.999999999999999e+22") << QByteArray(R"({"n": 1e23})") << true;
        QTest::newRow("1e23 in full") << QByteArray(R"({"n": 100000000000000000000000.0})") << true;
        QTest::newRow("17 digits that round") << QByteArray(R"({"n": 0.10000000000000001})") << true;
        QTest::newRow("in a member of a record") << QByteArray(R"({"subscriptions": [{"price": 1e-400}]})") << true;
        QTest::newRow("1E5 as 100000.0") << QByteArray(R"({"n": 1E5})") << false;
        QTest::newRow("respellings") << QByteArray(R"({"n": [1.50, -0.0, 0e99, 5e-324, 1e+300, 25E-1, 0.000001]})") << false;
    }

    void what_cannot_be_written_back_is_kept_aside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, kept);
        write_bytes(path(), bytes);
        ClientStore store = make_store();
        store.load_client_data();
        // Loading gives the same document the plain reading does; the copy is made only at the
        // first save, which add_log performs.
        COMPARE_JSON(store.document(), *read_client_data(bytes.toStdString()));
        store.add_log(QStringLiteral("x"));
        QCOMPARE(other_files().size(), kept ? 1 : 0);
        if (kept)
            QCOMPARE(read_bytes(QString::fromStdString(store.set_aside_name())), bytes);
    }

    void readable_values_are_kept_as_the_reader_gives_them()
    {
        // Duplicate keys: the last value wins at the first place; big integers become doubles.
        const auto doc = read_client_data(R"({"a": 1, "b": 2, "a": 3, "big": 18446744073709551616})");
        QVERIFY(doc);
        QCOMPARE(doc->begin().key(), std::string("a"));
        COMPARE_JSON((*doc)["a"], Document(3));
        QVERIFY((*doc)["big"].is_number_float());
        // Nesting the document may well hold is fine.
        std::string nested = "{\"x\": " + std::string(100, '[') + std::string(100, ']') + "}";
        QVERIFY(read_client_data(nested));
        // Brackets inside strings are text, not nesting.
        QVERIFY(read_client_data("{\"x\": \"" + std::string(1000, '[') + "\"}"));
    }

    // The reading tells where each top-level member's name ends, whatever
    // comes before it (a number the parser reads one character past, text
    // with escapes, deeper members), and no deeper name.
    void the_reading_tells_where_top_level_names_end()
    {
        // A number ends each of the first two values, so a reader that takes one character past a
        // number is tested. CR LF sits between "d" and its colon, and the names "c" and "f" are
        // nested and must not appear.
        const std::string text = "{\"a\": 1,\"b\\\"\": [2, {\"c\": 3}], \"d\"\r\n:-1.5e3, \"\\u00e9\" : {\"f\": {}},"
                                 "\n  \"logs\": \"x\"}";
        ReadNotes notes;
        QVERIFY(read_client_data(text, &notes));
        std::vector<std::size_t> expected;
        std::size_t from = 0;
        for (const std::string name : {"\"a\"", "\"b\\\"\"", "\"d\"", "\"\\u00e9\"", "\"logs\""}) {
            // Each expected offset is the position just past the closing quote of a name, searched
            // from the previous one. For example, the text opens with {"a", so the first expected
            // offset is 4.
            from = text.find(name, from) + name.size();
            expected.push_back(from);
        }
        QCOMPARE(notes.member_name_ends, expected);
    }

    // A hand-edited list of the wrong type is replaced when something must be
    // added to it, and the file that held it is kept first.
    void a_list_of_the_wrong_type_is_replaced_and_kept_aside()
    {
        const QByteArray original = R"({"eula_accepted": true, "logs": "x", "subscriptions": {"a": 1}})";
        write_bytes(path(), original);
        ClientStore store = make_store();
        store.load_client_data();
        // Loading keeps a list of the wrong type as it is; only an addition replaces it.
        COMPARE_JSON(store.document()["logs"], "x");
        store.add_log(QStringLiteral("first"));
        // add_log replaced the text of logs with a list of one entry, but first set the original
        // file aside.
        QCOMPARE(read_bytes(QString::fromStdString(store.set_aside_name())), original);
        const auto saved = read_client_data(read_bytes(path()).toStdString());
        QVERIFY(saved);
        COMPARE_JSON(*saved, store.document());
        QCOMPARE((*saved)["logs"].size(), std::size_t(1));
        // The subscriptions object was left alone, because the log change did not touch it.
        COMPARE_JSON((*saved)["subscriptions"], Document::parse(R"({"a": 1})"));

        store.append_subscription("s");
        store.save_client_data();
        // Two other files remain after the second replacement, where the first replacement left
        // one.
        QCOMPARE(other_files().size(), 2);
        COMPARE_JSON(read_client_data(read_bytes(path()).toStdString())->at("subscriptions"), Document::parse(R"(["s"])"));
        QCOMPARE(read_client_data(read_bytes(path()).toStdString())->at("logs").size(), std::size_t(1));
    }

    // Something that is no file under the name (a folder, a link to one, a
    // FIFO) is not read, and no save moves it or keeps an empty "copy" of
    // it; nor one that takes the name in the very moment of a save.
    void what_is_no_file_is_never_moved_data()
    {
        // In the FIFO row the folder Sync stays where it is, so the checks on its notes.txt cover
        // the other rows only.
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << QStringLiteral("folder");
        QTest::newRow("a link to a folder") << QStringLiteral("link");
        QTest::newRow("a FIFO") << QStringLiteral("fifo");
        QTest::newRow("a folder put there during the save") << QStringLiteral("during");
    }

    void what_is_no_file_is_never_moved()
    {
        QFETCH(QString, kind);
        const QString synced = dir.filePath(QStringLiteral("Sync"));
        QVERIFY(QDir().mkdir(synced));
        // notes.txt inside the folder shows whether a save moved, emptied or replaced the folder.
        write_bytes(synced + QStringLiteral("/notes.txt"), "giữ");
        const QByteArray name = QFile::encodeName(path());
        if (kind == QStringLiteral("folder"))
            QVERIFY(QDir().rename(synced, path()));
        else if (kind == QStringLiteral("link"))
            QVERIFY(QFile::link(synced, path()));
        else if (kind == QStringLiteral("fifo"))
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        else
            write_bytes(path(), R"({"eula_accepted": true})");
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        ClientStore store = make_store();
        // Opening a FIFO for reading waits for a writer, so a load that opened it would hang here.
        store.load_client_data(); // must not wait for a writer
        const bool during = kind == QStringLiteral("during");
        // In the during row a regular file is there at load, so neither flag is set yet; the
        // folder only takes the name in the hook.
        QCOMPARE(store.not_a_file(), !during);
        QCOMPARE(store.forbidden(), !during);
        if (during) {
            // The hook runs just before the store's swap: it removes the file and renames Sync
            // onto the data file's name.
            store.set_before_swap([&] {
                QVERIFY(QFile::remove(path()));
                QVERIFY(QDir().rename(synced, path()));
            });
        } else {
            COMPARE_JSON(store.document(), DEFAULT_CLIENT_DATA());
        }
        QString error;
        QObject::connect(&store, &ClientStore::save_finished,
                         [&error](const SaveError *e) { error = e ? QString::fromUtf8(e->what()) : QString(); });
        store.add_log(QStringLiteral("x"));
        QVERIFY(store.unsaved());
        QVERIFY2(!error.isEmpty(), "the save must fail");

        struct stat info {};
        QVERIFY(::lstat(name.constData(), &info) == 0);
        if (kind == QStringLiteral("fifo")) {
            QVERIFY(S_ISFIFO(info.st_mode));
        } else {
            QCOMPARE(QFileInfo(path()).isSymLink(), kind == QStringLiteral("link"));
            QCOMPARE(read_bytes(path() + QStringLiteral("/notes.txt")), QByteArray("giữ"));
        }
        QStringList now = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // In the during row Sync now sits under the data file's name. Adding Sync back makes the
        // two listings comparable.
        if (during)
            now << QStringLiteral("Sync");
        QCOMPARE(now, before);
    }

    void a_missing_file_is_not_created_by_loading()
    {
        ClientStore store = make_store();
        store.load_client_data();
        COMPARE_JSON(store.document(), DEFAULT_CLIENT_DATA());
        QVERIFY(!QFile::exists(path()));
        QVERIFY(other_files().isEmpty());
    }

    void add_log_appends_entry_with_time_and_saves()
    {
        ClientStore store = make_store();
        store.load_client_data();
        store.add_log(QStringLiteral(u"Dừng bộ đếm nghỉ giải lao"));
        const QByteArray bytes = read_bytes(path());
        // The saved file does not end with a newline; the written form ends at its closing brace.
        QVERIFY(!bytes.endsWith('\n'));
        const auto doc = read_client_data(bytes.toStdString());
        QVERIFY(doc);
        QCOMPARE((*doc)["logs"].size(), std::size_t(1));
        // The entry holds the time first and the action second, with the time from the fixed
        // clock.
        QCOMPARE((*doc)["logs"][0].dump(), std::string(
            R"({"time":"2026-12-15 10:15:00","action":"Dừng bộ đếm nghỉ giải lao"})"));
    }

    // A save that cannot be made leaves the file as it was and nothing beside
    // it; the change stays in memory and the next save that works writes it.
    void a_failed_save_changes_nothing_on_disk()
    {
        // The data folder gets a parent of its own, so it can be renamed away and back while the
        // store keeps its path.
        QTemporaryDir inner_parent;
        const QString inner = inner_parent.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkdir(inner));
        const QString file = inner + QStringLiteral("/oskavin_client_data.json");
        ClientStore store(file.toStdString(), fixed_time);
        // Every attempt reaches the listener: the error, or null for a save that worked.
        QStringList heard;
        QObject::connect(&store, &ClientStore::save_finished, [&heard](const SaveError *error) {
            heard << (error ? QStringLiteral("failed") : QStringLiteral("saved"));
        });
        store.load_client_data();
        store.add_log(QStringLiteral("first"));
        // The first add_log saved, and these bytes are what the later checks expect to be
        // unchanged.
        const QByteArray before = read_bytes(file);

        const QString moved = inner_parent.filePath(QStringLiteral("moved"));
        // A directory that is not there stops every writer, root too.
        QVERIFY(QDir().rename(inner, moved));
        store.add_log(QStringLiteral("second"));
        QVERIFY(store.unsaved());
        QVERIFY(!store.save_client_data());
        // The failed save kept both log entries in memory, and the flag shows they still await a
        // save.
        QCOMPARE(store.document()["logs"].size(), std::size_t(2));

        QVERIFY(QDir().rename(moved, inner));
        QCOMPARE(read_bytes(file), before);
        // The failed attempts left no temporary file beside the data file.
        QCOMPARE(QDir(inner).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("oskavin_client_data.json")});
        QVERIFY(store.save_client_data());
        QVERIFY(!store.unsaved());
        // Trace: the first add_log saved, the second add_log and the explicit save both failed,
        // and the save after the folder came back worked. That makes four reports in this order.
        QCOMPARE(heard, (QStringList{QStringLiteral("saved"), QStringLiteral("failed"), QStringLiteral("failed"), QStringLiteral("saved")}));
        QCOMPARE(read_client_data(read_bytes(file).toStdString())->at("logs").size(), std::size_t(2));
    }

    void a_symlinked_file_is_replaced_at_its_target()
    {
        const QString target = dir.filePath(QStringLiteral("real.json"));
        write_bytes(target, R"({"eula_accepted": true})");
        QVERIFY(QFile::link(target, path()));
        ClientStore store = make_store();
        store.load_client_data();
        COMPARE_JSON(store.document()["eula_accepted"], Document(true));
        store.add_log(QStringLiteral("x"));
        // The save replaced the file the link points to, and the link itself stayed a link.
        QVERIFY(QFileInfo(path()).isSymLink());
        QVERIFY(read_bytes(target).contains("\"action\": \"x\""));
    }

    void saves_keep_the_file_mode()
    {
        write_bytes(path(), "{}");
        VERIFY_CALL(::chmod(path().toLocal8Bit().constData(), 0640));
        ClientStore store = make_store();
        store.load_client_data();
        store.save_client_data();
        // Qt's permission flags use one hex digit per class, and the user flags repeat the owner's
        // for the current user. 0640 therefore reads as owner and user read/write plus group read,
        // and the mask 0x7777 drops nothing else.
        QCOMPARE(QFileInfo(path()).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    }

    // What a save may replace and how: a file nobody may write stays, for
    // root too; another owner's file stays theirs; a new file gets the mode
    // a new file gets.
    void saves_honour_the_file_protections()
    {
        write_bytes(path(), "{}");
        VERIFY_CALL(::chmod(path().toLocal8Bit().constData(), 0444));
        ClientStore store = make_store();
        store.load_client_data();
        // The file is read-only for everyone, so the save is refused and the bytes stay {}.
        QVERIFY(!store.save_client_data());
        QCOMPARE(read_bytes(path()), QByteArray("{}"));

        VERIFY_CALL(::chmod(path().toLocal8Bit().constData(), 0644));
        const passwd *nobody = ::getpwnam("nobody");
        // Changing a file's owner needs root, so this part runs only as root and only where a
        // nobody account exists.
        if (::geteuid() == 0 && nobody) {
            VERIFY_CALL(::chown(path().toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid));
            QVERIFY(store.save_client_data());
            struct stat info {};
            VERIFY_CALL(::stat(path().toLocal8Bit().constData(), &info));
            QCOMPARE(info.st_uid, nobody->pw_uid);
            QCOMPARE(info.st_gid, nobody->pw_gid);
        }

        // Where nothing is, the new file gets a new file's mode.
        QVERIFY(QFile::remove(path()));
        store.load_client_data();
        QVERIFY(store.save_client_data());
        // umask can only be read by setting it, so it is set to 0 and put back at once. With a
        // umask of 022 the new file's mode is 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat info {};
        VERIFY_CALL(::stat(path().toLocal8Bit().constData(), &info));
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_mode & 07777, 0666 & ~mask);
    }

    // Another program's version of the file, written since this one last
    // read or wrote it, is kept aside before the save, and told.
    void an_outside_change_is_kept_aside_before_the_save()
    {
        ClientStore store = make_store();
        QStringList told;
        QObject::connect(&store, &ClientStore::outside_version_kept,
                         [&told](const std::string &name) { told << QString::fromStdString(name); });
        store.load_client_data();
        QVERIFY(store.save_client_data());
        QVERIFY(store.save_client_data());
        // Two saves in a row by the store itself are no outside change: nothing is told and
        // nothing is copied.
        QVERIFY(told.isEmpty());
        QVERIFY(other_files().isEmpty());

        write_bytes(path(), "{\"by\": \"another program\"}");
        store.add_log(QStringLiteral("x"));
        // The other program's bytes go to the .changed copy, named with the fixed time, and the
        // data file then holds the store's document.
        QCOMPARE(told, QStringList{path() + QStringLiteral(".changed-20261215-101500")});
        QCOMPARE(read_bytes(told.first()), QByteArray("{\"by\": \"another program\"}"));
        COMPARE_JSON(*read_client_data(read_bytes(path()).toStdString()), store.document());
        store.add_log(QStringLiteral("y"));
        // The next save finds the store's own file and tells nothing more.
        QCOMPARE(told.size(), 1);
    }

    // An edit in place of the same size whose modification time was put
    // back is still an outside change; a change of the file's attributes
    // alone (its mode, a second name) is none.
    void an_edit_with_its_time_put_back_is_seen_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("coarse");
        QTest::newRow("same size, time put back") << true << false;
        QTest::newRow("mode changed and back") << false << false;
        // With coarse times, neither row differs from the store's last save in any time the file
        // shows.
        QTest::newRow("same size, time put back, coarse times") << true << true;
        QTest::newRow("mode changed and back, coarse times") << false << true;
    }

    void an_edit_with_its_time_put_back_is_seen()
    {
        QFETCH(bool, edit);
        QFETCH(bool, coarse);
        const CoarseTimes times_as_on_fat(coarse);
        ClientStore store = make_store();
        QStringList told;
        QObject::connect(&store, &ClientStore::outside_version_kept,
                         [&told](const std::string &name) { told << QString::fromStdString(name); });
        store.load_client_data();
        store.add_log(QStringLiteral("x"));
        const QByteArray ours = read_bytes(path());
        const QByteArray path_bytes = QFile::encodeName(path());
        struct stat before {};
        VERIFY_CALL(::stat(path_bytes.constData(), &before));
        QByteArray theirs = ours;
        // The two actions have the same length, so the other version is exactly as long as the
        // store's.
        theirs.replace("\"x\"", "\"y\"");
        if (edit) {
            QFile file(path());
            // Opened without truncation, the file is overwritten from its start; since the size is
            // the same, no old byte is left at the end.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(theirs), theirs.size());
            file.close();
        } else {
            VERIFY_CALL(::chmod(path_bytes.constData(), 0600));
            VERIFY_CALL(::chmod(path_bytes.constData(), before.st_mode & 07777));
        }
        const timespec times[2] = {before.st_atim, before.st_mtim};
        // Access and modification times are put back to their values before the change, so size
        // and modification time both match the store's last save.
        VERIFY_CALL(::utimensat(AT_FDCWD, path_bytes.constData(), times, 0));

        store.add_log(QStringLiteral("z"));
        // Only the edit of the bytes is told and copied; a mode changed and set back is not.
        QCOMPARE(told.size(), edit ? 1 : 0);
        QCOMPARE(other_files().size(), edit ? 1 : 0);
        if (edit)
            QCOMPARE(read_bytes(told.first()), theirs);
        COMPARE_JSON(*read_client_data(read_bytes(path()).toStdString()), store.document());
    }

    // An editor's version saved in the moment between a save's look at the
    // file and its taking the name comes out of the swap and is kept, and
    // told; nothing else comes out, and nothing is left.
    void an_edit_during_the_save_is_kept_data()
    {
        QTest::addColumn<bool>("file_before");
        QTest::addColumn<QByteArray>("edit");
        QTest::newRow("renamed over the file") << true << QByteArray(R"({"by": "an editor"})");
        QTest::newRow("where there was no file") << false << QByteArray(R"({"by": "an editor"})");
        QTest::newRow("no edit") << true << QByteArray();
    }

    void an_edit_during_the_save_is_kept()
    {
        QFETCH(bool, file_before);
        QFETCH(QByteArray, edit);
        if (file_before)
            write_bytes(path(), "{}");
        ClientStore store = make_store();
        QStringList told;
        QObject::connect(&store, &ClientStore::outside_version_kept,
                         [&told](const std::string &name) { told << QString::fromStdString(name); });
        store.load_client_data();
        int swaps = 0;
        // Only the first save's hook acts, so the next save in this test runs undisturbed; the
        // no-edit row never acts.
        store.set_before_swap([&] {
            if (swaps++ > 0 || edit.isEmpty())
                return;
            const QString theirs = dir.filePath(QStringLiteral("editor.tmp"));
            write_bytes(theirs, edit);
            // The editor writes its own temporary file and renames it onto the name, so the data
            // file's name is never left without a file.
            VERIFY_CALL(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(path()).constData()));
        });
        store.add_log(QStringLiteral("x"));
        QVERIFY(!store.unsaved());
        COMPARE_JSON(*read_client_data(read_bytes(path()).toStdString()), store.document());
        if (edit.isEmpty()) {
            QVERIFY(told.isEmpty());
            QVERIFY(other_files().isEmpty());
        } else {
            QCOMPARE(told, QStringList{path() + QStringLiteral(".changed-20261215-101500")});
            QCOMPARE(read_bytes(told.first()), edit);
            // The editor's version is the only other file, and no temporary file of the store is
            // left.
            QCOMPARE(other_files(), QStringList{QStringLiteral("oskavin_client_data.json.changed-20261215-101500")});
        }
        // The next save finds its own file.
        store.add_log(QStringLiteral("y"));
        QCOMPARE(told.size(), edit.isEmpty() ? 0 : 1);
    }

    // A copy is made per version, not per attempt: saves that keep failing,
    // or starts that meet the same damaged file, make no second copy of the
    // same bytes; other bytes get one.
    void one_copy_per_distinct_content_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("outside_edit");
        QTest::addColumn<QString>("kind");
        QTest::newRow("changed, six failed saves") << QByteArray("{}") << true << QStringLiteral("changed");
        QTest::newRow("unreadable, four starts") << QByteArray("{ damaged") << false << QStringLiteral("unreadable");
        QTest::newRow("original, four starts") << QByteArray(R"({"n": 1e-400})") << false << QStringLiteral("original");
    }

    void one_copy_per_distinct_content()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, outside_edit);
        QFETCH(QString, kind);
        const QByteArray path_bytes = QFile::encodeName(path());
        write_bytes(path(), file);
        const auto copies = [&] {
            return QDir(dir.path()).entryList({QStringLiteral("oskavin_client_data.json.") + kind + QStringLiteral("-*")},
                                              QDir::Files);
        };
        for (const QByteArray &version : {QByteArray("1"), QByteArray("2")}) {
            std::optional<ClientStore> store;
            for (int attempt = 0; attempt < 6; ++attempt) {
                // In the changed row one store lives through all six attempts. In the other rows a
                // new store is made for each attempt, which is a start that meets the same file
                // again.
                if (!store || !outside_edit) {
                    store.emplace(path().toStdString(), fixed_time);
                    store->load_client_data();
                }
                if (outside_edit && attempt == 0) {
                    VERIFY_CALL(::chmod(path_bytes.constData(), 0644));
                    // Spaces are appended after the store has loaded, giving an outside change:
                    // one space for the first version and two for the second.
                    write_bytes(path(), file + QByteArray(version.toInt(), ' '));
                }
                // A read-only file: every save fails after keeping its copy.
                VERIFY_CALL(::chmod(path_bytes.constData(), 0444));
                store->add_log(QStringLiteral("x"));
                QVERIFY(store->unsaved());
            }
            // Trace: six attempts on the first version leave one copy. After the file becomes
            // other bytes, the second version adds exactly one more, for two.
            QCOMPARE(copies().size(), version == "1" ? 1 : 2);
            // The copies sort by name, so the last one is the newest, and it must hold the file's
            // present bytes.
            QCOMPARE(read_bytes(dir.filePath(copies().last())), read_bytes(path()));
            VERIFY_CALL(::chmod(path_bytes.constData(), 0644));
            // The file is made writable and given new bytes: the original plus three newlines
            // after the first version, plus four after the second. An unreadable file stays
            // unreadable, and a file kept as an original stays one.
            write_bytes(path(), file + QByteArray(version.toInt() + 2, '\n'));
        }
    }

    // Reading a file not in the program's own form grows linearly with its
    // lists: a check of member names that went through each list at the end
    // of each of its elements made a start quadratic in the list's length.
    // The work is counted, not timed: four times the entries take four times
    // the allocations and their bytes, where a quadratic reading that copies
    // or rebuilds what it has read takes sixteen. (The bench times the load
    // against one plain parse.)
    void loading_grows_linearly_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::newRow("compact log") << QByteArray(R"("logs": [)") + QByteArray(R"({"time": "2026-12-01 08:00:00", "action": "a"})");
        QTest::newRow("subscriptions") << QByteArray(R"("subscriptions": [)") + QByteArray(R"({"service": "s", "expiry": "2027-1-1", "note": ""})");
        QTest::newRow("indented subscriptions") << QByteArray("\"subscriptions\": [\n    ")
                + QByteArray("{\n        \"service\": \"s\",\n        \"expiry\": \"2027-1-1\",\n        \"note\": \"\"\n    }");
    }

    void loading_grows_linearly()
    {
        QFETCH(QByteArray, member);
        const qsizetype open = member.indexOf('[') + 1;
        const QByteArray element = member.mid(open);
        const auto load_work = [&](int entries) {
            // The member text is split at its opening bracket: the part up to and including it
            // opens the list, and the rest is one element, repeated with commas between.
            QByteArray bytes = "{\"eula_accepted\": true, " + member.left(open);
            for (int i = 0; i < entries; ++i)
                bytes += (i ? "," : "") + element;
            bytes += "]}";
            write_bytes(path(), bytes);
            allocations::start();
            std::size_t read = 0;
            {
                ClientStore store = make_store();
                // Counting covers the store's construction, its load and its destruction, since
                // the counter stops only after the inner scope ends.
                store.load_client_data();
                // The other list is absent or empty, so the sum equals the number of entries only
                // when every entry was read.
                read = store.log_size() + store.subscriptions()->size();
            }
            const allocations::Count work = allocations::stop();
            return std::pair(read == std::size_t(entries), work);
        };
        const auto [small_read, small] = load_work(5000);
        const auto [large_read, large] = load_work(20000);
        QVERIFY(small_read && large_read);
        const QString figures = QStringLiteral("5000 entries: %1 allocations of %2 bytes; 20000 entries: %3 of %4")
                                    .arg(small.calls).arg(small.bytes).arg(large.calls).arg(large.bytes);
        // Both figures must be strictly between three and five times the smaller run's. For
        // example, 60000 calls for 5000 entries allow 180001 to 299999 calls for 20000.
        QVERIFY2(large.calls > 3 * small.calls && large.calls < 5 * small.calls, qPrintable(figures));
        QVERIFY2(large.bytes > 3 * small.bytes && large.bytes < 5 * small.bytes, qPrintable(figures));
    }

    // Whatever happens to the document, the file holds exactly what the
    // whole document, read plainly and changed the same way, writes.
    void saves_equal_a_whole_dump_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("default") << QByteArray(R"({"eula_accepted": false, "eula_accepted_at": "", "subscriptions": [], "logs": []})");
        QTest::newRow("nested logs and odd entries")
            << QByteArray("{\"zeta\": {\"logs\": [1, {\"logs\": []}]}, \"logs\": [{\"time\": 1}, 7, [], {}],"
                          " \"note\": \"\\\"logs\\\": []\", \"eula_accepted\": true}");
        QTest::newRow("wrong types") << QByteArray(R"({"logs": "not a list", "subscriptions": 5, "x": null})");
        QTest::newRow("odd records, the list after the log")
            << QByteArray("{\"logs\": [], \"x\": {\"subscriptions\": []}, \"subscriptions\": [7, \"text\", null, [], {},"
                          " {\"service\": \"\\\"subscriptions\\\": []\", \"deep\": {\"a\": [1.5, {\"b\": []}]}}], \"z\": []}");
        QTest::newRow("records with members of their own")
            << QByteArray("{\"subscriptions\": [{\"service\": \"A\", \"expiry\": \"2026-1-1\", \"note\": \"\", \"price\": \"9.99\","
                          " \"currency\": \"usd\", \"cycle\": 5, \"own\": {\"x\": [1, 2.5]}, \"remind_days\": -3},"
                          " {\"price\": 79000, \"auto_renew\": \"yes\", \"billing_day\": 31}], \"logs\": []}");
        QTest::newRow("written form") << QByteArray::fromStdString(write_client_data(
            *read_client_data(R"({"logs": [{"time": "2026-01-01 00:00:00", "action": "Dừng bộ đếm"}], "subscriptions": {}})")));

        // Hand-edited files: one line with tabs and CRLF, members in any
        // order, names with escapes or beyond ASCII, a name that begins
        // another, texts that look like the written form's lines, numbers
        // the writer gives otherwise, a long text, deep nesting, the list twice.
        QTest::newRow("hand-edited records")
            << (QByteArray("{\"logs\": [],\r\n\t\"subscriptions\": [\t{\"note\": \"a\\n      \\\"expiry\\\": \\\"2020-1-1\\\"\","
                           " \"expiry\": \"2027-1-1\", \"price_note\": \"x\", \"price\": \"5\", \"service\": \"A\"},\r\n"
                           " {\"t\\u00ean g\\u00f3i\": \"\xc4\x91\", \"a\\\"b\": {\"\\n    }\": [\"\\n      ]\"]}, \"n\": [1e-400, -0, -0.0,"
                           " 18446744073709551616, 18446744073709551615, -9223372036854775808, 1E2, 0.1]},"
                           " 7, \"text\", [[], {}], {\"long\": \"")
                + QByteArray(100000, 'x') + "\", \"deep\": " + QByteArray(500, '[') + QByteArray(500, ']')
                + "}], \"eula_accepted\": true}\r\n");
        QTest::newRow("list given twice")
            << QByteArray(R"({"subscriptions": [{"service": "gone"}], "logs": [], "subscriptions": [{"b": 1, "a": 2}, {"service": "kept"}]})");
    }

    void saves_equal_a_whole_dump()
    {
        QFETCH(QByteArray, start);
        write_bytes(path(), start);
        // A fixed seed makes the 200 steps the same on every run, so a failure can be reproduced.
        std::mt19937 random(20261215);
        std::optional<ClientStore> started;
        ClientStore &store = started.emplace(path().toStdString(), fixed_time);
        store.load_client_data();
        Document reference = *read_client_data(start.toStdString());
        // The reference turns a value of the wrong type into an empty list before adding to it, as
        // the store does with a list it must replace.
        const auto as_list = [](Document &value) -> Document & {
            if (!value.is_array())
                value = Document::array();
            return value;
        };
        // A store that has no usable list counts as having no records, so removals and edits are
        // skipped then.
        const auto records = [&store] { return store.subscriptions() ? store.subscriptions()->size() : 0; };
        for (int step = 0; step < 200; ++step) {
            const std::string name = "S" + std::to_string(step);
            switch (random() % 10) {
            // Values 0 and 1 change nothing but the log written at the end of the step.
            case 0: case 1:
                break;
            case 2: {
                const Document record = {{"service", name}, {"expiry", "2026-1-1"}, {"note", ""}};
                store.append_subscription(record);
                as_list(reference["subscriptions"]).push_back(record);
                break;
            }
            case 3:
            case 4:
                if (records() > 0) {
                    const std::size_t index = random() % records();
                    store.remove_subscription(index);
                    reference["subscriptions"].erase(index);
                }
                break;
            case 5:
                // The reference sets both fields, the second to the fixed clock's time, the way
                // accept_eula is expected to leave them.
                store.accept_eula();
                reference["eula_accepted"] = true;
                reference["eula_accepted_at"] = "2026-12-15 10:15:00";
                break;
            case 6:
                // A renewal or an edit: a member changed in place or added at the end.
                if (records() > 0) {
                    const std::size_t index = random() % records();
                    const std::string key = random() % 2 ? "expiry" : "added " + name;
                    try {
                        store.set_subscription_member(index, key, name);
                        reference["subscriptions"][index][key] = name;
                    } catch (const std::invalid_argument &) {
                        QVERIFY(!reference["subscriptions"][index].is_object());
                    }
                }
                break;
            case 9:
                // What a package costs and when it renews: a member set, in
                // its place or at the end, or taken off.
                if (records() > 0) {
                    const std::size_t index = random() % records();
                    const char *const keys[] = {"price", "currency", "cycle", "auto_renew", "remind_days", "billing_day"};
                    const Document values[] = {"79000", "USD", "monthly", true, 30, 31};
                    const std::size_t which = random() % std::size(keys);
                    const bool remove = random() % 3 == 0;
                    try {
                        if (remove)
                            store.remove_subscription_member(index, keys[which]);
                        else
                            store.set_subscription_member(index, keys[which], values[which]);
                        if (remove)
                            reference["subscriptions"][index].erase(keys[which]);
                        else
                            reference["subscriptions"][index][keys[which]] = values[which];
                    } catch (const std::invalid_argument &) {
                        QVERIFY(!reference["subscriptions"][index].is_object());
                    }
                }
                break;
            default: {
                // An undone delete, anywhere in the list or past its end.
                const std::size_t index = random() % (records() + 2);
                const Document record = {{"service", name}, {"nested", {{"list", {1, "two", Document::object()}}}}};
                store.insert_subscription(index, record);
                Document &list = as_list(reference["subscriptions"]);
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), record);
                break;
            }
            }
            // The action holds a quote, a slash and a control character, so every step's save
            // exercises escaping.
            const std::string action = "Thêm gói số: Gói \"4K\" / \u0001 - hết hạn " + std::to_string(step);
            store.add_log(QString::fromStdString(action));
            as_list(reference["logs"]).push_back(Document{{"time", "2026-12-15 10:15:00"}, {"action", action}});
            // After every step, the file must be exactly what writing the whole reference gives.
            QCOMPARE(read_bytes(path()), QByteArray::fromStdString(write_client_data(reference)));
            if (step % 50 == 49) { // as after a restart
                // The store is rebuilt in the same optional and reloaded after steps 49, 99, 149
                // and 199. The store reference then names the new object.
                started.emplace(path().toStdString(), fixed_time);
                store.load_client_data();
            }
        }
    }

    // A file in the written form keeps its log as text until the log is
    // needed; every file reads, shows and writes as it does read plainly.
    void a_log_kept_as_text_reads_and_writes_as_json_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        Document doc = DEFAULT_CLIENT_DATA();
        doc["eula_accepted"] = true;
        doc["zeta"] = Document::parse(R"({"logs": [{"time": "x", "action": "nested"}], "n": [1.5, -2]})");
        for (int i = 0; i < 50; ++i)
            doc["logs"].push_back(Document{{"time", "2026-12-15 10:15:0" + std::to_string(i % 10)},
                                           {"action", "Thêm gói số: \"Gói\" \\ / \u0001\u001f\u007f\t\n - " + std::to_string(i)}});
        // An entry with a member of its own beyond time and action, which the later rows edit.
        doc["logs"].push_back(Document{{"time", "t"}, {"action", "a"}, {"extra", "kept"}});
        const QByteArray written = QByteArray::fromStdString(write_client_data(doc));
        QTest::newRow("written form") << written;
        Document last = doc;
        last.erase("logs");
        last["logs"] = doc["logs"];
        last["after"] = "the log is not last";
        QTest::newRow("log not last") << QByteArray::fromStdString(write_client_data(last));
        QByteArray twice = written;
        // The written form ends with a newline and a brace; cutting both lets a second logs member
        // be appended before the document is closed again.
        twice.chop(2); // "\n}"
        QTest::newRow("a second log member wins")
            << twice + QByteArray(",\n  \"logs\": []\n}");
        QByteArray duplicate_key = written;
        duplicate_key.replace("\"action\": \"a\"", "\"action\": \"a\",\n      \"time\": \"again\"");
        QTest::newRow("a key twice in an entry") << duplicate_key;
        QByteArray number = written;
        number.replace("\"extra\": \"kept\"", "\"extra\": 7");
        QTest::newRow("a number in an entry") << number;
        QByteArray solidus = written;
        solidus.replace(" / ", " \\/ ");
        QTest::newRow("an escaped solidus") << solidus;
        QByteArray upper = written;
        upper.replace("\\u001f", "\\u001F");
        QTest::newRow("an upper-case escape") << upper;
        QByteArray crlf = written;
        crlf.replace("\n", "\r\n");
        QTest::newRow("CR LF") << crlf;
        QByteArray broken = written;
        broken.replace("\"action\": \"a\"", "\"action\": \"a\xC3\x28\"");
        QTest::newRow("invalid UTF-8 in the log") << broken;
        QByteArray bad_rest = written;
        // Damage outside the log makes the whole file unreadable, so this row expects the default
        // document.
        bad_rest.replace("\"eula_accepted\": true", "\"eula_accepted\": tru");
        QTest::newRow("broken outside the log") << bad_rest;
        QByteArray empty_log = QByteArray::fromStdString(write_client_data(DEFAULT_CLIENT_DATA()));
        QTest::newRow("empty log") << empty_log;
        // A deeper "logs" that looks like the top-level one, before it or after it.
        const QByteArray nested_entry = "[\n    {\n      \"time\": \"t\",\n      \"action\": \"nested\"\n    }\n  ]";
        QTest::newRow("a nested log indented as the top-level one")
            << "{\n  \"x\": {\n  \"logs\": " + nested_entry + "\n  },\n  \"logs\": [\n    {\n      \"time\": \"t\",\n"
               "      \"action\": \"top\"\n    }\n  ]\n}";
        QTest::newRow("a nested log after a compact top-level one")
            << "{\"logs\": [], \"x\": {\n  \"logs\": " + nested_entry + "\n}}";
    }

    void a_log_kept_as_text_reads_and_writes_as_json()
    {
        QFETCH(QByteArray, bytes);
        const std::optional<Document> plain = read_client_data(bytes.toStdString());
        // A file that does not read plainly is expected to load as the default document.
        const Document expected = plain ? *plain : DEFAULT_CLIENT_DATA();
        write_bytes(path(), bytes);

        // Reading only the shown entries, then saving unchanged.
        ClientStore store = make_store();
        store.load_client_data();
        const std::size_t size = expected["logs"].is_array() ? expected["logs"].size() : 0;
        QCOMPARE(store.log_size(), size);
        for (std::size_t i = 0; i < size; ++i)
            COMPARE_JSON(store.log_entry(i), expected["logs"][i]);
        store.add_log(QStringLiteral(u"Dừng bộ đếm nghỉ giải lao"));
        store.add_log(QStringLiteral(u"Hiển thị thông báo nghỉ giải lao"));
        QCOMPARE(store.log_size(), size + 2);
        COMPARE_JSON(store.log_entry(size + 1)["action"], "Hiển thị thông báo nghỉ giải lao");
        const QByteArray saved = read_bytes(path());

        // The same steps on the document read plainly give the same bytes.
        Document reference = expected;
        reference["logs"].push_back(Document{{"time", "2026-12-15 10:15:00"}, {"action", "Dừng bộ đếm nghỉ giải lao"}});
        reference["logs"].push_back(Document{{"time", "2026-12-15 10:15:00"}, {"action", "Hiển thị thông báo nghỉ giải lao"}});
        QCOMPARE(saved, QByteArray::fromStdString(write_client_data(reference)));
        COMPARE_JSON(store.document(), reference);
        store.save_client_data();
        // A second save with no change writes the same bytes.
        QCOMPARE(read_bytes(path()), saved);
    }

    // A record's members read from its written text are what parsing the
    // whole text gives, of the same type, and absent where it has none.
    void written_records_read_as_parsed_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("plain") << QByteArray(R"({"service": "Netflix 1", "expiry": "2026-1-1", "note": "Thanh toán qua thẻ"})");
        QTest::newRow("escapes") << QByteArray("{\"service\": \"Gói \\\"4K\\\", \\\\ / \\u0001\\t\\n\", \"note\": \"a,\\nb\", \"expiry\": \"x\\\"y\"}");
        QTest::newRow("escaped names") << QByteArray("{\"exp\\\"iry\": 1, \"expiry\\n\": 2, \"\\u00e9\": 3, \"\": 4, \"expiry\": \"2026-1-1\"}");
        QTest::newRow("non-ASCII") << QByteArray("{\"service\": \"Thẻ 𝄞 \\ud834\\udd1e\", \"note\": \"\xE2\x82\xAB\"}");
        QTest::newRow("nested members") << QByteArray(
            R"({"own": {"x": [1, 2.5, {"y": {}}], "z": {"expiry": "inner"}}, "list": [[], [1, ["a"]], {}], "expiry": "2026-2-2", "empty": {}, "none": []})");
        QTest::newRow("non-string values") << QByteArray(
            R"({"price": 79000, "remind_days": -3, "billing_day": 31, "auto_renew": true, "off": false, "gone": null, "big": 18446744073709551615, "neg": -9223372036854775808, "f": 1.5, "e": 1e300, "zero": -0.0, "long": 12345678901234567890})");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("many members") << QByteArray(
            R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "h": 8, "i": 9, "j": 10, "k": 11, "l": 12, "m": 13, "n": {"o": [14]}, "expiry": "2026-3-3", "p": "16"})");
        QTest::newRow("a number") << QByteArray("7");
        QTest::newRow("a text") << QByteArray("\"{\\\"expiry\\\": 1}\"");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("a list") << QByteArray(R"(["expiry", {"expiry": "x"}])");
        QTest::newRow("an empty list") << QByteArray("[]");
    }

    void written_records_read_as_parsed()
    {
        QFETCH(QByteArray, record);
        const Document parsed = Document::parse(record.toStdString());
        // The record is written as a list element, the way the list's records appear in the
        // written form, and then read back from that text.
        const std::string text = write_list_element(parsed);
        const RecordView view = RecordView::written(text);
        QCOMPARE(view.is_object(), parsed.is_object());
        COMPARE_JSON(view.document(), parsed);
        // The keys include near misses (expir, expiryy), nested names (inner, x) and a word found
        // only inside a text value, and none of these may be found at the top level.
        std::vector<std::string> keys = {"expiry", "service", "missing", "inner", "x", "expir", "expiryy", "4K"};
        if (parsed.is_object())
            for (const auto &[key, value] : parsed.items())
                keys.push_back(key);
        for (const std::string &key : keys) {
            const Member read = view.member(key);
            const bool has = parsed.is_object() && parsed.contains(key);
            QVERIFY2(bool(read) == has, key.c_str());
            if (!has)
                continue;
            const Document &expected = parsed.at(key);
            QVERIFY2(read->type() == expected.type(), key.c_str());
            QCOMPARE(read->dump(), expected.dump());
            // The same reading from a document, as the readers of members get it.
            const Member from_document = RecordView(parsed).member(key);
            // Reading from a document gives the document's own value at its address, not a copy of
            // it.
            QVERIFY(from_document && &*from_document == &expected);
        }
    }

    // JSON strings are decoded as the parser decodes them, and refused where it refuses them.
    void json_strings_decode_as_parsed_data()
    {
        QTest::addColumn<QByteArray>("literal");
        for (const char *literal : {"\"\"", "\"plain\"", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"",
                                    "\"\\u0041\\u00e9\\u00E9\\u20ac\"", "\"\\ud834\\udd1e\"", "\"\\uD834\\uDD1E tail\"",
                                    "\"\\ud834\"", "\"\\udd1e\"", "\"\\ud834\\u0041\"", "\"\\ud834x\"", "\"\\u12\"",
                                    "\"\\u12g4\"", "\"\\x\"", "\"\\\"", "\"a\"b\"", "\"tab\there\"", "\"line\nbreak\"",
                                    "\"Thẻ 𝄞\"", "\"\xC3\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
                                    "\"\xE2\x82\"", "\"\x7F\"", "no quotes", "\""})
            QTest::newRow(literal) << QByteArray(literal);
    }

    void json_strings_decode_as_parsed()
    {
        QFETCH(QByteArray, literal);
        const std::string text = literal.toStdString();
        // The expectation stays empty where the parser throws, or where it reads something other
        // than a string.
        std::optional<std::string> expected;
        try {
            const Document parsed = Document::parse(text);
            if (parsed.is_string())
                expected = parsed.get<std::string>();
        } catch (const nlohmann::json::exception &) {
        }
        QCOMPARE(decode_json_string(text), expected);
    }

    // Reading the list's records as their texts, each as soon as it is read,
    // gives the document, the notes and the texts of the plain reading.
    void records_read_as_texts_equal_the_plain_reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("written form") << QByteArray::fromStdString(write_client_data(Document::parse(
            R"({"eula_accepted": true, "subscriptions": [{"service": "A", "expiry": "2026-1-1"}, 7, "t", null, [1, [2]], {}, {"own": {"a": [{"b": 1}]}}], "logs": []})")));
        QTest::newRow("compact, the list first") << QByteArray("{\"subscriptions\":[{\"service\":\"B\",\"note\":\"x\\u0001\"},[],{\"d\":{\"e\":[]}}],\"x\":{\"subscriptions\":[1,2]}}");
        QTest::newRow("no list") << QByteArray(R"({"subscriptions": {"a": [1]}, "logs": []})");
        QTest::newRow("list given twice") << QByteArray(R"({"subscriptions": [{"a": 1}, 2], "x": 1, "subscriptions": [{"b": 2}]})");
        QTest::newRow("list, then another value") << QByteArray(R"({"subscriptions": [{"a": 1}], "subscriptions": "gone"})");
        QTest::newRow("inexact number in a record") << QByteArray(R"({"subscriptions": [{"price": 1e-400}, {"n": 123456789012345678901234567890}]})");
        QTest::newRow("duplicate member in a record") << QByteArray(R"({"subscriptions": [{"a": 1, "a": 2}]})");
        QTest::newRow("no subscriptions") << QByteArray(R"({"logs": [{"time": "t", "action": "a"}]})");
        QTest::newRow("damaged in a record") << QByteArray(R"({"subscriptions": [{"a": 1}, {"b": ]})");
        QTest::newRow("nested too deep in a record")
            << (QByteArray(R"({"subscriptions": [{"a": )") + QByteArray(600, '[') + QByteArray(600, ']') + "}]}");
        QTest::newRow("not an object") << QByteArray(R"([{"subscriptions": []}])");
    }

    void records_read_as_texts_equal_the_plain_reading()
    {
        QFETCH(QByteArray, bytes);
        const std::string text = bytes.toStdString();
        ReadNotes plain_notes;
        const std::optional<Document> plain = read_client_data(text, &plain_notes);
        ReadNotes notes;
        RecordTexts records;
        // The list is given a text beforehand; the reading must clear it before it adds the
        // records' texts.
        records.push_back("    1"); // what came before is not kept
        const std::optional<Document> read = read_client_data(text, &notes, &records);
        QCOMPARE(read.has_value(), plain.has_value());
        QCOMPARE(notes.problem.empty(), plain_notes.problem.empty());
        if (!plain)
            return;
        QCOMPARE(notes.duplicate_keys, plain_notes.duplicate_keys);
        QCOMPARE(notes.inexact_numbers, plain_notes.inexact_numbers);
        QCOMPARE(notes.member_name_ends, plain_notes.member_name_ends);
        Document expected = *plain;
        std::vector<std::string> texts;
        // The texts stand apart from the document: the expected document has an empty list where
        // the plain one has records, and each record's written text is compared in order. Without
        // a list, no text is expected.
        if (Document &list = expected["subscriptions"]; list.is_array()) {
            for (const Document &record : list)
                texts.push_back(write_list_element(record));
            list = Document::array();
        }
        COMPARE_JSON(*read, expected);
        QCOMPARE(records.size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i)
            QCOMPARE(records.text(i), std::string_view(texts[i]));
    }

    // The texts stay each record's own through changes anywhere in the list,
    // and through the moves that free the bytes of replaced ones.
    void record_texts_follow_their_changes()
    {
        std::mt19937 random(20261218);
        RecordTexts texts;
        std::vector<std::string> reference;
        for (int step = 0; step < 20000; ++step) {
            // Each text is 6 to 705 bytes long: four spaces and two quotes around up to 699
            // repeats of one letter.
            const std::string text = "    \"" + std::string(random() % 700, char('a' + step % 26)) + "\"";
            const std::size_t at = reference.empty() ? 0 : random() % reference.size();
            // While the list is empty, the only step possible is an append at position 0.
            switch (reference.empty() ? 0 : random() % 4) {
            case 0:
                texts.push_back(text);
                reference.push_back(text);
                break;
            case 1:
                texts.insert(at, text);
                reference.insert(reference.begin() + static_cast<std::ptrdiff_t>(at), text);
                break;
            case 2:
                texts.replace(at, text);
                reference[at] = text;
                break;
            default:
                texts.erase(at);
                reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        QCOMPARE(texts.size(), reference.size());
        std::size_t held = 0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            QCOMPARE(texts.text(i), std::string_view(reference[i]));
            held += reference[i].size();
        }
        // Replaced texts do not pile up.
        QVERIFY2(texts.block_bytes() < 2 * held + (std::size_t(8) << 20), qPrintable(QString::number(texts.block_bytes())));
        // Asking for the text one past the last record throws out_of_range.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, texts.text(reference.size()));
    }

    // The hash names a save's temporary file and tells a changed file from
    // one that was only touched: whatever pieces the bytes come in, it is the
    // same, and a byte changed anywhere, or one more, changes it.
    void the_content_hash_is_the_same_however_the_bytes_are_split_data()
    {
        QTest::addColumn<int>("size");
        // The sizes sit on both sides of 8, 32 and 64 bytes, and one is much larger.
        for (int size : {0, 1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 200, 4099})
            QTest::addRow("%d bytes", size) << size;
    }

    void the_content_hash_is_the_same_however_the_bytes_are_split()
    {
        QFETCH(int, size);
        std::mt19937 random(static_cast<unsigned>(size));
        std::string bytes(static_cast<std::size_t>(size), '\0');
        for (char &byte : bytes)
            byte = static_cast<char>(random());
        ContentHash whole;
        whole.add(bytes);
        const auto split_at = [&](const std::vector<std::size_t> &cuts) {
            ContentHash pieces;
            std::size_t from = 0;
            for (std::size_t cut : cuts) {
                pieces.add(std::string_view(bytes).substr(from, cut - from));
                from = cut;
            }
            pieces.add(std::string_view(bytes).substr(from));
            return pieces.value();
        };
        // Every single cut from 0 to the full size gives two pieces, one of which may be empty.
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
            QCOMPARE(split_at({cut}), whole.value());
        for (int round = 0; round < 50; ++round) {
            std::vector<std::size_t> cuts(random() % 12);
            for (std::size_t &cut : cuts)
                cut = bytes.size() ? random() % (bytes.size() + 1) : 0;
            std::sort(cuts.begin(), cuts.end());
            QCOMPARE(split_at(cuts), whole.value());
        }
        // Byte by byte, and empty pieces between them.
        ContentHash bytewise;
        for (char byte : bytes) {
            bytewise.add(std::string_view(&byte, 1));
            bytewise.add({});
        }
        QCOMPARE(bytewise.value(), whole.value());

        std::set<std::uint64_t> seen{whole.value()};
        // The lowest bit of a byte is flipped at a stride of one plus a sixty-fourth of the size.
        // For 200 bytes the stride is 4: bytes 0, 4, up to 196, and each change must give a value
        // not seen before.
        for (std::size_t at = 0; at < bytes.size(); at += 1 + bytes.size() / 64) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ 1);
            ContentHash other;
            other.add(changed);
            QVERIFY2(seen.insert(other.value()).second, qPrintable(QStringLiteral("byte %1").arg(at)));
        }
        ContentHash longer;
        // A trailing zero byte must change the value too, even for an empty input, where it makes
        // the only byte.
        longer.add(bytes + '\0');
        QVERIFY(seen.insert(longer.value()).second);
    }

    // A temporary file an older build's save left is named by that build's
    // hash: the clean-up reads it as that build did.
    void older_saves_carried_their_own_hash_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint64>("carried");
        // The expected values are fixed in the data rows and compared as they stand.
        QTest::newRow("none") << QByteArray() << quint64(0xb59c5b7c20cd);
        QTest::newRow("one byte") << QByteArray("{") << quint64(0xeb610ce718a1);
        QTest::newRow("a document") << QByteArray(R"({"eula_accepted": true})") << quint64(0xa852e7349f54);
        // Thirty-two bytes followed by one more, 33 in all.
        QTest::newRow("whole words and a byte") << QByteArray("0123456789abcdef0123456789abcdef!")
                                                << quint64(0x78bf5aabb5af);
    }

    void older_saves_carried_their_own_hash()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint64, carried);
        QCOMPARE(quint64(file_calls::as_carried_by_older_saves(bytes.toStdString())), carried);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(StoreTest)
#include "test_store.moc"
