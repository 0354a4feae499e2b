#include "store/client_store.h"

#include "store/data_file.h"
#include "store/kept_log.h"
#include "store/text.h"
#include "store/written_form.h"

#include <random>
#include <string_view>

namespace oskavin {

ClientStore::ClientStore(std::string path, WallClock clock)
    : path_(std::move(path)), clock_(std::move(clock)), data_(DEFAULT_CLIENT_DATA())
{
}

namespace {

// Stands in for the log while the rest of the file is read as JSON; the
// nonce keeps a file from holding it by chance.
std::string log_stand_in()
{
    static const std::string text = [] {
        std::random_device random;
        return "\"\\u0001kept log " + std::to_string(random()) + "-" + std::to_string(random()) + "\"";
    }();
    return text;
}

} // namespace

void ClientStore::load_client_data()
{
    FileContent file = read_whole_file(path_);
    if (file.status == ReadStatus::Read) {
        read_document(std::move(file.bytes));
        return;
    }
    read_document(std::nullopt);
    set_aside_before_save_ = file.status != ReadStatus::Missing;
}

void ClientStore::read_document(std::optional<std::string> bytes)
{
    set_aside_before_save_ = false;
    writer_.reset();
    kept_starts_.clear();
    kept_length_ = 0;
    if (bytes) {
        // A file in the writer's own form keeps its log's text as it is: the
        // rest is read as JSON with a stand-in where the log was, and the log
        // is taken as text if the stand-in is the log the rest ends up with.
        if (auto kept = find_kept_log(*bytes)) {
            const std::string stand_in = log_stand_in();
            std::string rest;
            rest.reserve(bytes->size() - kept->entries.size() + stand_in.size());
            rest.append(bytes->substr(0, kept->value_begin)).append(stand_in).append(bytes->substr(kept->value_end));
            auto doc = read_client_data(rest);
            const Document expected = Document::parse(stand_in);
            if (doc && (*doc)["logs"] == expected) {
                (*doc)["logs"] = Document::array();
                data_ = std::move(*doc);
                kept_length_ = kept->entries.size();
                kept_starts_ = std::move(kept->starts);
                // The file's own buffer becomes the kept text: no copy of a
                // long log, and no fresh memory to fault in for it.
                const std::size_t begin = static_cast<std::size_t>(kept->entries.data() - bytes->data());
                std::string text = std::move(*bytes);
                text.resize(begin + kept_length_);
                writer_.keep(std::move(text), begin, kept_starts_.size());
                return;
            }
        }
        if (auto doc = read_client_data(*bytes)) {
            data_ = std::move(*doc);
            return;
        }
        set_aside_before_save_ = true;
    }
    data_ = DEFAULT_CLIENT_DATA();
}

bool ClientStore::save_client_data()
{
    unsaved_ = true;
    try {
        const auto &pieces = writer_.write(data_);
        // A file the load could not read, or one holding a value a change had to
        // replace, is kept under another name before the save replaces it, so a
        // damaged or hand-edited file is never lost.
        if (set_aside_before_save_) {
            const QString stamp = clock_().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            set_aside_name_ = set_aside_file(path_, stamp.toStdString());
            set_aside_before_save_ = false;
        }
        replace_file(path_, pieces);
    } catch (const SaveError &error) {
        if (save_listener_)
            save_listener_(&error);
        return false;
    }
    unsaved_ = false;
    if (save_listener_)
        save_listener_(nullptr);
    return true;
}

void ClientStore::add_log(const QString &action)
{
    list_for_change("logs").push_back(Document{{"time", now_text().toStdString()}, {"action", action.toStdString()}});
    save_client_data();
}

void ClientStore::read_kept_log() const
{
    if (kept_starts_.empty())
        return;
    const std::string_view kept = writer_.entries_text().substr(0, kept_length_);
    std::string text;
    text.reserve(kept.size() + 8);
    text.append("[\n").append(kept).append("\n  ]");
    Document log = Document::parse(text);
    for (Document &entry : data_["logs"])
        log.push_back(std::move(entry));
    data_["logs"] = std::move(log);
    writer_.release_kept();
    kept_starts_.clear();
    kept_length_ = 0;
}

const Document &ClientStore::data() const
{
    read_kept_log();
    return data_;
}

Document &ClientStore::data()
{
    read_kept_log();
    return data_;
}

const Document *ClientStore::find(const char *key) const
{
    if (std::string_view(key) == "logs")
        read_kept_log();
    const auto it = data_.find(key);
    return it == data_.end() ? nullptr : &*it;
}

Document &ClientStore::member_for_change(const char *key)
{
    if (std::string_view(key) == "logs")
        read_kept_log();
    return data_[key];
}

std::size_t ClientStore::log_size() const
{
    const auto it = data_.find("logs");
    const std::size_t own = it != data_.end() && it->is_array() ? it->size() : 0;
    return kept_starts_.size() + own;
}

Document ClientStore::log_entry(std::size_t index) const
{
    const std::size_t kept = kept_starts_.size();
    if (index < kept) {
        const std::size_t begin = kept_starts_[index];
        const std::size_t end = index + 1 < kept ? kept_starts_[index + 1] - 2 : kept_length_; // before ",\n"
        return Document::parse(writer_.entries_text().substr(begin, end - begin));
    }
    return data_.at("logs").at(index - kept);
}

Document &ClientStore::list_for_change(const char *key)
{
    if (std::string_view(key) == "logs" && !kept_starts_.empty())
        return data_["logs"]; // the list of entries after the kept ones
    Document &list = data_[key];
    if (!list.is_array()) {
        set_aside_before_save_ = true;
        list = Document::array();
        writer_.reset();
    }
    return list;
}

QString ClientStore::now_text() const
{
    return time_text(clock_());
}

} // namespace oskavin
