// A data file and a sequence of the handlers' changes (add, delete, renewal,
// edit, undo of a delete, acceptance), saves, failed saves and restarts, all
// made from the input bytes. After every step the file holds
// exactly what the plain way gives: the file read whole with Document::parse,
// the same change made, and the whole document written with dump(2).
#include "store/client_store.h"
#include "store/written_form.h"

#include <QDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace oskavin;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
}

class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    std::uint8_t byte()
    {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : byte() % n; }
    std::string rest() { return std::string(reinterpret_cast<const char *>(std::exchange(data_, data_ + size_)), std::exchange(size_, 0)); }

private:
    const std::uint8_t *data_;
    std::size_t size_;
};

const char *const TEXTS[] = {"Netflix", "Gói Gia đình 4K", "say \"hi\"", "back\\slash", "a/b", "tab\there",
                             "line\nbreak", "\x01\x1f\x7f", "", "日本語", "emoji \xF0\x9F\x98\x80", "  spaced  "};
constexpr std::size_t TEXT_COUNT = std::size(TEXTS);

std::string text(Input &in) { return TEXTS[in.below(TEXT_COUNT)]; }

Document odd_value(Input &in)
{
    switch (in.below(7)) {
    case 0: return nullptr;
    case 1: return 42;
    case 2: return -1.5;
    case 3: return text(in);
    case 4: return Document::object({{"k", text(in)}});
    case 5: return Document::array({1, "two", nullptr});
    default: return false;
    }
}

// Whether the made records may hold what a package costs and when it
// renews, in the written forms and in others; an input without it makes the
// records it made before they were there.
bool with_billing = false;

// A member's value in its written form.
Document billing_value(const std::string &key)
{
    if (key == "price")
        return "79000";
    if (key == "currency")
        return "USD";
    if (key == "cycle")
        return "monthly";
    if (key == "auto_renew")
        return true;
    return key == "remind_days" ? 30 : 31;
}

Document make_record(Input &in)
{
    if (in.below(8) == 0)
        return odd_value(in);
    Document record = {{"service", text(in)}, {"expiry", "2026-8-15"}, {"note", text(in)}};
    if (in.below(6) == 0)
        record.erase("expiry");
    if (with_billing)
        for (const char *key : {"price", "currency", "cycle", "auto_renew", "remind_days", "billing_day"})
            if (in.below(3) == 0)
                record[key] = in.below(3) == 0 ? odd_value(in) : Document(billing_value(key));
    return record;
}

Document make_entry(Input &in)
{
    switch (in.below(10)) {
    case 0: return odd_value(in);
    case 1: return {{"action", text(in)}, {"time", "2026-01-01 08:00:00"}};
    case 2: return {{"time", "2026-01-01 08:00:00"}, {"action", text(in)}, {"extra", odd_value(in)}};
    case 3: return {{"time", 7}};
    default: return {{"time", "2026-01-01 08:00:00"}, {"action", text(in)}};
    }
}

Document make_list(Input &in, Document (*element)(Input &), std::size_t most)
{
    if (in.below(6) == 0)
        return odd_value(in);
    Document list = Document::array();
    for (std::size_t n = in.below(most + 1); n > 0; --n)
        list.push_back(element(in));
    return list;
}

// A document with the known keys in some order, some left out, and keys this
// program does not know, written in one of the ways a file may be written.
std::string make_file(Input &in)
{
    Document doc = Document::object();
    const char *keys[] = {"eula_accepted", "eula_accepted_at", "subscriptions", "logs", "zeta", "notes"};
    for (std::size_t i = 0; i < std::size(keys); ++i)
        std::swap(keys[i], keys[i + in.below(std::size(keys) - i)]);
    for (const char *key : keys) {
        if (in.below(8) == 0)
            continue;
        const std::string name = key;
        if (name == "eula_accepted")
            doc[name] = in.below(4) == 0 ? odd_value(in) : Document(in.below(2) == 0);
        else if (name == "eula_accepted_at")
            doc[name] = text(in);
        else if (name == "subscriptions")
            doc[name] = make_list(in, make_record, 6);
        else if (name == "logs")
            doc[name] = make_list(in, make_entry, 12);
        else
            doc[name] = in.below(2) == 0 ? odd_value(in) : Document::object({{"logs", make_list(in, make_entry, 2)}});
    }
    std::string bytes;
    switch (in.below(8)) {
    case 0: bytes = doc.dump(2, ' ', false) + "\n"; break;
    case 1: bytes = doc.dump(4, ' ', false); break;
    case 2: bytes = doc.dump(-1, ' ', false); break;
    case 3: bytes = doc.dump(2, ' ', true); break; // non-ASCII escaped
    case 4: bytes = doc.dump(1, '\t', false); break;
    case 5:
        for (char c : doc.dump(2, ' ', false)) {
            if (c == '\n')
                bytes += '\r';
            bytes += c;
        }
        break;
    default: bytes = doc.dump(2, ' ', false); // the program's own form
    }
    return bytes;
}

// The plain reading: the whole file parsed as JSON, the default keys it
// lacks added; the default document for anything else.
std::optional<Document> plain_read(const std::string &bytes)
{
    // No byte-order mark, and no NUL, which the parser would take for the end.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 || bytes.find('\0') != std::string::npos)
        return std::nullopt;
    bool too_deep = false;
    // A container that starts at callback depth d is the (d + 1)th one open.
    const auto depth = [&too_deep](int depth, nlohmann::json::parse_event_t event, Document &) {
        using Event = nlohmann::json::parse_event_t;
        if ((event == Event::object_start || event == Event::array_start) && depth + 1 > MAX_NESTING_DEPTH)
            too_deep = true;
        return !too_deep;
    };
    Document doc;
    try {
        doc = Document::parse(bytes.begin(), bytes.end(), depth);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
    if (too_deep || !doc.is_object())
        return std::nullopt;
    for (const char *key : {"eula_accepted", "eula_accepted_at", "subscriptions", "logs"})
        if (!doc.contains(key))
            doc[key] = DEFAULT_CLIENT_DATA()[key];
    return doc;
}

std::string read_bytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A folder on a RAM disk where there is one: saves sync every time.
const fs::path &base_folder()
{
    static const fs::path base = [] {
        std::string pattern = (fs::exists("/dev/shm") ? std::string("/dev/shm") : fs::temp_directory_path().string())
            + "/oskavin-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            fail("no scratch folder");
        return fs::path(pattern);
    }();
    return base;
}

std::size_t others_beside(const fs::path &folder, const fs::path &file)
{
    std::size_t others = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        others += entry.path() != file;
    return others;
}

struct Reference {
    Document doc;
    bool set_aside_due = false;

    void load(const std::optional<std::string> &bytes)
    {
        const auto read = bytes ? plain_read(*bytes) : std::nullopt;
        doc = read ? *read : DEFAULT_CLIENT_DATA();
        // A file is kept aside before its first save when it could not be
        // read, or would not be written back as it reads.
        ReadNotes notes;
        if (read)
            read_client_data(*bytes, &notes);
        set_aside_due = bytes && (!read || notes.lossy());
    }
    Document &list(const char *key)
    {
        Document &value = doc[key];
        if (!value.is_array()) {
            value = Document::array();
            set_aside_due = true;
        }
        return value;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    const fs::path live = base_folder() / "live";
    const fs::path away = base_folder() / "away";
    fs::remove_all(live);
    fs::remove_all(away);
    fs::create_directory(live);
    const fs::path file = live / CLIENT_DATA_FILE;

    // The first byte picks a made document, or the input's tail as the file
    // itself after a given number of steps. Its top bit adds renewals, edits
    // and undos to the steps; without it a step means what it meant before
    // they were there, so the older seeds replay as they were found.
    std::string steps;
    std::optional<std::string> bytes;
    const std::uint8_t first = in.byte();
    with_billing = (first & 0xC0) == 0xC0;
    const std::size_t step_kinds = with_billing ? 12 : first & 0x80 ? 11 : 8;
    if (first % 4 == 0) {
        for (std::size_t n = in.below(24); n > 0; --n)
            steps += static_cast<char>(in.byte());
        if (in.below(8) != 0)
            bytes = in.rest();
    } else {
        bytes = make_file(in);
        steps = in.rest();
    }
    if (bytes)
        write_bytes(file, *bytes);

    const QDateTime at(QDate(2026, 12, 15), QTime(10, 15, 0));
    const auto clock = [at] { return at; };
    auto store = std::make_unique<ClientStore>(file.string(), clock);
    store->load_client_data();
    Reference reference;
    reference.load(bytes);
    std::string on_disk = bytes.value_or(std::string());
    std::size_t set_aside_count = 0;
    // The records deleted since the start, with their index then, the newest last.
    std::vector<std::pair<std::size_t, Document>> deleted;
    const auto record_count = [&] {
        const RecordTexts *records = store->subscriptions();
        const std::size_t count = records ? records->size() : 0;
        const Document &theirs = reference.doc["subscriptions"];
        if (count != (theirs.is_array() ? theirs.size() : 0))
            fail("the records differ");
        return count;
    };

    // What a save leaves: the reference's dump, and the file it replaced
    // kept aside if that was due.
    const auto saved = [&](bool ok) {
        if (!ok) {
            if (!store->unsaved())
                fail("a failed save counted as done");
            return;
        }
        if (reference.set_aside_due) {
            // A new copy, or the newest one of the same bytes kept before.
            const std::size_t copies = others_beside(live, file);
            if (store->set_aside_name().empty() || (copies != set_aside_count + 1 && copies != set_aside_count))
                fail("no copy was kept of the file a save replaced");
            if (read_bytes(live / fs::path(store->set_aside_name()).filename()) != on_disk)
                fail("the kept copy differs from the file it replaced");
            set_aside_count = copies;
            reference.set_aside_due = false;
        }
        on_disk = reference.doc.dump(2, ' ', false);
    };
    const auto log = [&](const std::string &action) {
        store->add_log(QString::fromStdString(action));
        reference.list("logs").push_back(Document{{"time", "2026-12-15 10:15:00"}, {"action", action}});
        saved(!store->unsaved());
    };

    // A member of a record set (or taken off, for null) in the store and in
    // the reference alike; false for a record that is not an object, which
    // takes neither and stays as it is.
    const auto change_member = [&](std::size_t index, const std::string &key, const Document &value) {
        Document &theirs = reference.doc["subscriptions"][index];
        try {
            if (value.is_null())
                store->remove_subscription_member(index, key);
            else
                store->set_subscription_member(index, key, value);
        } catch (const std::invalid_argument &) {
            if (theirs.is_object())
                fail("an object record refused a member");
            return false;
        }
        if (!theirs.is_object())
            fail("a record that is not an object took a member");
        if (value.is_null())
            theirs.erase(key);
        else
            theirs[key] = value;
        return true;
    };
    Input step(reinterpret_cast<const std::uint8_t *>(steps.data()), steps.size());
    while (!step.empty()) {
        const std::uint8_t op = step.byte();
        switch (op % step_kinds) {
        case 0:
        case 1: {
            const Document record = {{"service", text(step)}, {"expiry", "2027-1-1"}, {"note", text(step)}};
            store->append_subscription(record);
            reference.list("subscriptions").push_back(record);
            log("Thêm gói số: " + record["service"].get<std::string>() + " - hết hạn 2027-1-1");
            break;
        }
        case 2: {
            const RecordTexts *records = store->subscriptions();
            const std::size_t count = records ? records->size() : 0;
            if ((count == 0) != !(reference.doc["subscriptions"].is_array() && !reference.doc["subscriptions"].empty()))
                fail("the records differ");
            if (count == 0)
                break;
            const std::size_t index = step.below(count);
            const Document removed = store->remove_subscription(index);
            if (removed != reference.doc["subscriptions"][index])
                fail("a different record was removed");
            reference.doc["subscriptions"].erase(index);
            deleted.emplace_back(index, removed);
            log("Xóa gói số: " + removed.dump());
            break;
        }
        case 3:
            store->accept_eula();
            reference.doc["eula_accepted"] = true;
            reference.doc["eula_accepted_at"] = "2026-12-15 10:15:00";
            log("Người dùng đã chấp nhận EULA");
            break;
        case 4:
            log(text(step));
            break;
        case 5: {
            // A folder that is not there stops the save, root's too.
            fs::rename(live, away);
            log("Dừng bộ đếm nghỉ giải lao");
            fs::rename(away, live);
            if (!store->unsaved())
                fail("a save without its folder succeeded");
            break;
        }
        case 6:
            saved(store->save_client_data());
            break;
        case 7:
            store = std::make_unique<ClientStore>(file.string(), clock);
            store->load_client_data();
            reference.load(fs::exists(file) ? std::optional<std::string>(read_bytes(file)) : std::nullopt);
            deleted.clear();
            break;
        case 8:
        case 9: {
            // A renewal sets the expiry, an edit any of the three members; a
            // record that is not an object takes neither and stays as it is.
            const std::size_t count = record_count();
            if (count == 0)
                break;
            const std::size_t index = step.below(count);
            const bool renewal = op % step_kinds == 8;
            const char *const keys[] = {"expiry", "service", "note"};
            const std::string key = renewal ? "expiry" : keys[step.below(3)];
            const std::string value = renewal ? "2027-02-28" : text(step);
            if (change_member(index, key, value))
                log((renewal ? "Gia hạn gói số: " : "Sửa gói số: ")
                    + reference.doc["subscriptions"][index].value("service", std::string()));
            break;
        }
        case 11: {
            // A member of what the package costs set or taken off, as the
            // form's row and the edits in place do.
            const std::size_t count = record_count();
            if (count == 0)
                break;
            const std::size_t index = step.below(count);
            const char *const keys[] = {"price", "currency", "cycle", "auto_renew", "remind_days", "billing_day"};
            const std::string key = keys[step.below(std::size(keys))];
            const bool remove = step.below(3) == 0;
            if (change_member(index, key, remove ? Document() : billing_value(key)))
                log("Sửa giá gói số: " + reference.doc["subscriptions"][index].value("service", std::string()));
            break;
        }
        case 10: {
            if (deleted.empty())
                break;
            auto [index, record] = std::move(deleted.back());
            deleted.pop_back();
            store->insert_subscription(index, record);
            Document &list = reference.list("subscriptions");
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), record);
            log("Khôi phục gói số: " + record.dump());
            break;
        }
        }
        if (fs::exists(file) ? read_bytes(file) != on_disk : !on_disk.empty())
            fail("the file differs from the plain way's");
        if (store->document() != reference.doc)
            fail("the document differs from the plain way's");
    }
    // Nothing else is left beside the file but the copies kept aside.
    if (others_beside(live, file) != set_aside_count)
        fail("files left beside the data file");
    return 0;
}
