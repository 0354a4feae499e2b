#pragma once

#include "store/product.h"
#include "store/written_form.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace oskavin {

using WallClock = std::function<QDateTime()>;

struct SaveError;

// The client data document and its file. Every change is written through at
// once; a failed save leaves the change in memory for the next save and is
// told to the save listener.
class ClientStore {
public:
    explicit ClientStore(std::string path = CLIENT_DATA_FILE,
                         WallClock clock = &QDateTime::currentDateTime);

    // Reads the file; a missing or unreadable file gives the default document.
    void load_client_data();
    // The same for the given bytes as the file's, or for no file at all.
    void read_document(std::optional<std::string> bytes);
    // True when the file was written. A failed save returns false, keeps the
    // change in memory (unsaved() stays true) and calls the listener.
    bool save_client_data();
    // Appends, then saves; a failed save does not throw.
    void add_log(const QString &action);
    // Called after every save attempt: null when it succeeded, else its error.
    void set_save_listener(std::function<void(const SaveError *error)> listener)
    {
        save_listener_ = std::move(listener);
    }
    QString now_text() const;
    QDateTime now() const { return clock_(); }

    // The whole document. A long log read from the file is kept as its
    // text until it is needed; the first call here builds it.
    const Document &data() const;
    // For changes by the handlers, which save right after through add_log.
    Document &data();

    // A top-level member, or null; builds nothing for any member but the log.
    const Document *find(const char *key) const;
    // A top-level member other than the log, to change (created if absent).
    Document &member_for_change(const char *key);
    // The log's entries (none when the log is not a list), read one by one.
    std::size_t log_size() const;
    Document log_entry(std::size_t index) const;

    // The list under `key`, to change. A value of another type there (a
    // hand-edited file) cannot take the change: it becomes an empty list,
    // and the file that holds the old value is kept under another name
    // before the next save, as an unreadable file is.
    Document &list_for_change(const char *key);

    const std::string &path() const { return path_; }
    // True while a change has not reached the file because its save failed.
    bool unsaved() const { return unsaved_; }
    // The name an unreadable file was kept under, once that has been done.
    const std::string &set_aside_name() const { return set_aside_name_; }

private:
    std::string path_;
    WallClock clock_;
    // Builds the log's entries from their kept text.
    void read_kept_log() const;

    mutable Document data_;
    mutable ClientDataWriter writer_;
    // The log entries kept as text, before those in data_["logs"]: where each
    // begins in the writer's entry text, and where the last one ends.
    mutable std::vector<std::size_t> kept_starts_;
    mutable std::size_t kept_length_ = 0;
    bool set_aside_before_save_ = false;
    bool unsaved_ = false;
    std::string set_aside_name_;
    std::function<void(const SaveError *error)> save_listener_;
};

} // namespace oskavin
