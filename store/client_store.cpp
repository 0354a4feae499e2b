#include "store/client_store.h"

#include "store/written_form.h"
#include "text/text.h"
#include "text/trace.h"

#include <algorithm>
#include <utility>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <stdexcept>

namespace oskavin {

namespace {

std::string from_working_directory(std::string path)
{
    if (path.empty() || path.front() == '/')
        return path;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here))
        return path;
    const std::string folder = here;
    return (folder == "/" ? folder : folder + '/') + path;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> folder_at(const std::string &path)
{
    struct stat info {};
    if (::stat(directory_of(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return std::pair(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
}

} // namespace

ClientStore::ClientStore(std::string path, WallClock clock)
    : path_(from_working_directory(std::move(path))), clock_(std::move(clock)), doc_(DEFAULT_CLIENT_DATA())
{
}

void ClientStore::check_folder()
{
    const std::string folder = directory_of(path_);
    const auto now = folder_at(path_);
    if (!now) {
        SaveError error("no folder at " + folder);
        error.missing_folder = folder;
        throw error;
    }
    const bool replaced = folder_ && *folder_ != *now;
    folder_ = now;
    // The file there, if any, is met by the check of outside versions.
    if (replaced)
        Q_EMIT folder_replaced(folder);
}

void ClientStore::load_client_data()
{
    FileContent file = read_whole_file(path_);
    recovered_ = {};
    if (file.status == ReadStatus::Read)
        recover_interrupted_write(file);
    ContentHash hash;
    hash.add(file.bytes);
    if (file.status == ReadStatus::Read)
        read_document(std::move(file.bytes));
    else
        read_document(std::nullopt);
    if (file.status == ReadStatus::Unreadable || std::exchange(torn_file_to_keep_, false))
        set_aside_as_ = "unreadable";
    forbidden_ = file.status == ReadStatus::Forbidden || file.status == ReadStatus::NotAFile;
    not_a_file_ = file.status == ReadStatus::NotAFile;
    known_file_ = KnownFile(file.status == ReadStatus::Read ? file.identity : identity_of(path_), hash);
    folder_ = folder_at(path_);
}

void ClientStore::recover_interrupted_write(FileContent &file)
{
    const std::vector<std::string> copies = interrupted_writes(path_);
    if (copies.empty())
        return;
    // A file that reads whole had its write finished: the copies are done with.
    // Its records are read as texts, so a long list is not held as JSON.
    RecordTexts records;
    if (read_client_data(file.bytes, nullptr, &records)) {
        for (const std::string &copy : copies)
            ::unlink(copy.c_str());
        return;
    }
    // Cut short: the newest copy holds what the file held before that write.
    const std::string &newest = copies.back();
    FileContent copy = read_whole_file(newest);
    if (copy.status != ReadStatus::Read || copy.bytes == file.bytes)
        return;
    try {
        const std::string torn = set_aside_file(path_, "unreadable", copy_stamp());
        overwrite_in_place(path_, copy.bytes);
        FileContent restored = read_whole_file(path_);
        if (restored.status != ReadStatus::Read || restored.bytes != copy.bytes)
            throw SaveError("read " + path_ + " back: it does not hold the copy");
        file = std::move(restored);
        recovered_ = {newest, torn};
        trace_failure(("a write in place was cut short; " + path_ + " holds again the content of").c_str(),
                      newest.c_str());
        // The one named in the box stays until the next start finds the file whole.
        for (const std::string &older : copies)
            if (older != newest)
                ::unlink(older.c_str());
    } catch (const SaveError &error) {
        trace_failure(("a write in place was cut short, and " + path_ + " cannot take back its content").c_str(),
                      error.what());
        // The file cannot take it now: the copy's content is the document,
        // the cut file is kept aside before the first save, and the copy
        // stays for a start that finds the file whole.
        file.bytes = std::move(copy.bytes);
        recovered_ = {newest, {}};
        torn_file_to_keep_ = true;
    }
}

void ClientStore::read_document(std::optional<std::string> bytes)
{
    doc_ = DEFAULT_CLIENT_DATA();
    records_.clear();
    log_ = WrittenLog();
    set_aside_as_.clear();
    forbidden_ = false;
    not_a_file_ = false;
    known_file_ = {};
    unsaved_ = false;
    if (!bytes)
        return;
    // A file in the program's own form: the log is taken as the text it is,
    // and only the rest is read as JSON, with an empty list in the log's
    // place. That list is the log's only if the reading finds it under a
    // member of the top-level object (not of one nested deeper), and no
    // object in the rest names a member twice: a second top-level "logs"
    // would be the one the plain reading keeps. Any other file, or one whose
    // numbers would change, is read the plain way, which also keeps a lossy
    // one aside.
    if (auto place = WrittenLog::find(*bytes)) {
        std::string rest;
        rest.reserve(bytes->size() - (place->value_end - place->value_begin) + 2);
        rest.append(*bytes, 0, place->value_begin).append("[]").append(*bytes, place->value_end);
        ReadNotes notes;
        const auto top_level = [&notes, at = place->name_end] {
            return std::find(notes.member_name_ends.begin(), notes.member_name_ends.end(), at)
                != notes.member_name_ends.end();
        };
        RecordTexts records;
        if (auto doc = read_client_data(rest, &notes, &records); doc && !notes.lossy() && top_level()) {
            doc_ = std::move(*doc);
            records_ = std::move(records);
            log_ = WrittenLog(std::move(*bytes), std::move(*place));
            return;
        }
    }
    ReadNotes notes;
    RecordTexts records;
    if (auto doc = read_client_data(*bytes, &notes, &records)) {
        doc_ = std::move(*doc);
        records_ = std::move(records);
        // What would not be written back as it was read is kept as it is.
        if (notes.lossy())
            set_aside_as_ = "original";
        Document &logs = doc_["logs"];
        if (logs.is_array()) {
            log_ = WrittenLog(logs);
            logs = Document::array();
        }
        return;
    }
    trace_failure(("the data file " + path_ + " could not be read, so it is kept aside").c_str(),
                  notes.problem.c_str());
    set_aside_as_ = "unreadable";
}

bool ClientStore::save_client_data()
{
    unsaved_ = true;
    try {
        // A file this user may not read is not replaced.
        if (forbidden_)
            throw SaveError(path_ + ": the file cannot be read, so it is not replaced");
        check_folder();
        FileIdentity now = identity_of(path_);
        const bool changed = known_file_.changed_outside(path_, now);
        const ContentHash expected_content = keep_aside_if_needed(now, changed);
        std::string rest = write_rest();
        const std::vector<std::string_view> pieces = splice_log(rest, log_.text());
        remember(replace_file(path_, pieces, replace_options(now, expected_content)));
    } catch (const SaveError &error) {
        Q_EMIT save_finished(&error);
        return false;
    }
    unsaved_ = false;
    Q_EMIT save_finished(nullptr);
    return true;
}

// A file another program has written since, one the load could not read, one
// that would not be written back as it read, or one holding a value a change
// had to replace: each is kept under another name before the save replaces
// it, so no version is lost. An outside version kept and told once (by a save
// that then failed) is not kept or told again.
ContentHash ClientStore::keep_aside_if_needed(const FileIdentity &now, bool changed)
{
    // What the file holds: what was last read or written there, or what is
    // kept aside now.
    ContentHash expected_content = known_file_.expected_content(now);
    if (!changed && set_aside_as_.empty())
        return expected_content;
    // Nothing comes back when there is no file to keep (its folder may be
    // gone for now): the duty stays until a save replaces the file.
    const std::string kept = set_aside_file(path_, changed ? "changed" : set_aside_as_, copy_stamp(), &expected_content);
    if (kept.empty())
        return expected_content;
    set_aside_name_ = kept;
    set_aside_as_.clear();
    if (changed) {
        known_file_.kept_aside(now);
        Q_EMIT outside_version_kept(kept);
    }
    return expected_content;
}

// The file swapped out must be the one just looked at; one that an editor put
// there meanwhile comes back, kept.
ReplaceOptions ClientStore::replace_options(const FileIdentity &now, const ContentHash &expected_content) const
{
    ReplaceOptions options;
    options.expected = now;
    options.stamp = [this] { return copy_stamp(); };
    options.before_swap = before_swap_;
    options.expected_content = expected_content;
    return options;
}

void ClientStore::remember(const Replaced &replaced)
{
    known_file_.remember(replaced.written, replaced.content);
    set_aside_as_.clear();
    if (!replaced.kept_as.empty()) {
        set_aside_name_ = replaced.kept_as;
        Q_EMIT outside_version_kept(replaced.kept_as);
    }
}

std::string ClientStore::copy_stamp() const
{
    return clock_().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
}

std::string ClientStore::write_rest()
{
    std::string rest = write_client_data(doc_);
    if (!subscriptions() || records_.empty())
        return rest;
    return splice_list(rest, "subscriptions", records_.texts());
}

void ClientStore::add_log(const QString &action)
{
    list_for_change("logs");
    log_.append(Document{{"time", now_text().toStdString()}, {"action", action.toStdString()}});
    unsaved_ = true;
    Q_EMIT log_appended();
    save_client_data();
}

void ClientStore::append_subscription(Document record)
{
    const std::string text = write_list_element(record);
    list_for_change("subscriptions");
    records_.push_back(text);
    unsaved_ = true;
}

Document ClientStore::remove_subscription(std::size_t index)
{
    if (!subscriptions() || index >= records_.size())
        throw std::out_of_range("no such subscription");
    Document removed = records_.record(index);
    records_.erase(index);
    unsaved_ = true;
    return removed;
}

Document ClientStore::record_for_change(std::size_t index) const
{
    if (!subscriptions() || index >= records_.size())
        throw std::out_of_range("no such subscription");
    Document record = records_.record(index);
    if (!record.is_object())
        throw std::invalid_argument("the subscription is not an object");
    return record;
}

void ClientStore::set_subscription_member(std::size_t index, const std::string &key, Document value)
{
    Document record = record_for_change(index);
    record[key] = std::move(value);
    records_.replace(index, write_list_element(record));
    unsaved_ = true;
}

void ClientStore::remove_subscription_member(std::size_t index, const std::string &key)
{
    Document record = record_for_change(index);
    if (record.erase(key) == 0)
        return;
    records_.replace(index, write_list_element(record));
    unsaved_ = true;
}

void ClientStore::insert_subscription(std::size_t index, Document record)
{
    const std::string text = write_list_element(record);
    list_for_change("subscriptions");
    records_.insert(index, text);
    unsaved_ = true;
}

void ClientStore::accept_eula()
{
    doc_["eula_accepted"] = true;
    doc_["eula_accepted_at"] = now_text().toStdString();
    unsaved_ = true;
}

bool ClientStore::eula_accepted() const
{
    // Compared as JSON: a hand-edited value of another type must not throw.
    const auto it = doc_.find("eula_accepted");
    return it != doc_.end() && *it == true;
}

const RecordTexts *ClientStore::subscriptions() const
{
    const auto it = doc_.find("subscriptions");
    return it != doc_.end() && it->is_array() ? &records_ : nullptr;
}

Document ClientStore::document() const
{
    Document doc = doc_;
    if (Document &records = doc["subscriptions"]; records.is_array())
        records = records_.documents();
    Document &logs = doc["logs"];
    if (logs.is_array())
        for (std::size_t i = 0; i < log_.size(); ++i)
            logs.push_back(log_.entry(i));
    return doc;
}

Document &ClientStore::list_for_change(const char *key)
{
    Document &list = doc_[key];
    if (!list.is_array()) {
        set_aside_as_ = "unreadable";
        list = Document::array();
    }
    return list;
}

QString ClientStore::now_text() const
{
    return time_text(clock_());
}

} // namespace oskavin
