#pragma once

#include "store/data_file.h"
#include "store/document.h"
#include "store/known_file.h"
#include "store/record_texts.h"
#include "store/written_log.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace oskavin {

// The client data document and its file.
//
// The document lives here for the whole run: every member in `doc_`, in the
// file's order, except the log's entries, which live in `log_` as their
// written text, and the subscription records, which live in `records_` as
// theirs. Where either is a list, `doc_` holds an empty list in its place; a
// value of another type (a hand-edited file) stays in `doc_` as it is.
//
// A change reaches the disk through save_client_data(): the document written
// in its file's form, `log_`'s text spliced in, replaces the file durably.
// Every operation that changes the document is followed by a save (add_log
// saves), and a failed save keeps the change here for the next one.
class ClientStore : public QObject {
    Q_OBJECT
public:
    // A relative path is taken from the working directory's path as it is
    // now: the file lives by its path, in whatever folder is at it.
    explicit ClientStore(std::string path = CLIENT_DATA_FILE,
                         WallClock clock = &QDateTime::currentDateTime);

    // Reads the file; a missing or unreadable file gives the default document.
    void load_client_data();
    // The same for the given bytes as the file's, or for no file at all.
    void read_document(std::optional<std::string> bytes);

    // Writes the document to the file; true when it got there. A failure
    // keeps the change in memory (unsaved() stays true) and is told by
    // save_finished, not thrown.
    bool save_client_data();
    // Appends an entry stamped with now_text(), then saves.
    void add_log(const QString &action);

    // Changes, each saved by the add_log that follows it.
    void append_subscription(Document record);
    // Removes the record at `index` and returns it; throws std::out_of_range
    // when there is none.
    Document remove_subscription(std::size_t index);
    // Sets one member of the record at `index`, in its place when the record
    // has it and at its end when not; the other members stay as they are.
    // Throws std::out_of_range when there is no such record and
    // std::invalid_argument when it is not an object.
    void set_subscription_member(std::size_t index, const std::string &key, Document value);
    // Takes one member off the record at `index`, if it has it; the others
    // stay as they are. Throws as set_subscription_member does.
    void remove_subscription_member(std::size_t index, const std::string &key);
    // Puts a record back at `index`, or at the end when the list is shorter.
    void insert_subscription(std::size_t index, Document record);
    void accept_eula();

    // Reads.
    bool eula_accepted() const;
    // The records, or null when `subscriptions` is not a list.
    const RecordTexts *subscriptions() const;
    std::size_t log_size() const { return log_.size(); }
    Document log_entry(std::size_t index) const { return log_.entry(index); }
    // The whole document as a new value, the log's entries built as JSON.
    Document document() const;

    QString now_text() const;
    QDateTime now() const { return clock_(); }
    const std::string &path() const { return path_; }
    // True while a change has not reached the file.
    bool unsaved() const { return unsaved_; }
    // True when the file is there but this user may not read it: it is not
    // taken for damaged, and no save replaces it.
    bool forbidden() const { return forbidden_; }
    // True when what stands under the name is no file at all (a folder, or
    // a link to one; a FIFO, a socket): it is not read, and no save moves it.
    // forbidden() is true then too.
    bool not_a_file() const { return not_a_file_; }
    // A write in place that a kill or a power cut ended left the file cut
    // short: the load puts back the content it had before, from the copy
    // "….previous-…" made for that write, and keeps the cut bytes aside.
    struct Recovery {
        std::string restored_from;
        // Where the cut bytes are, or empty when they could not be kept yet
        // (then the next save keeps them first).
        std::string torn_kept_as;
        bool happened() const { return !restored_from.empty(); }
    };
    const Recovery &recovered() const { return recovered_; }
    // The name an unreadable file was kept under, once that has been done.
    const std::string &set_aside_name() const { return set_aside_name_; }

    // Runs in every save just before the new file takes the file's name.
    void set_before_swap(std::function<void()> hook) { before_swap_ = std::move(hook); }

Q_SIGNALS:
    // After every save: null when it succeeded, its error when not.
    void save_finished(const oskavin::SaveError *error);
    // A save found the file changed by someone else since it was read or
    // written; that version is kept under `kept_as`.
    void outside_version_kept(const std::string &kept_as);
    // add_log appended an entry: it is in the log, and not yet saved, so
    // that a view of the log shows it whether or not it is saved.
    void log_appended();
    // A save found another folder at the path of the one the file lives in
    // (deleted and made again), and writes into it.
    void folder_replaced(const std::string &folder);

private:
    // The list under `key` (the subscriptions, or the log's place), ready to
    // take a change. A value of another type there cannot take it: it becomes
    // an empty list, and the file that holds the old value is kept under
    // another name before the next save, as an unreadable file is.
    Document &list_for_change(const char *key);
    // The record at `index`, parsed to take a change of its members; throws
    // as set_subscription_member does.
    Document record_for_change(std::size_t index) const;
    // The document written in its file's form, the log's entries left out
    // (an empty list in their place, where the log is a list).
    std::string write_rest();
    // The folder at the path of the file's folder, checked before a save:
    // none fails the save; another (made again) becomes the file's.
    void check_folder();
    // At load: a copy left by an interrupted write in place, beside a file
    // that does not read whole, goes back into the file (`file` is then what
    // the file holds); beside a whole file, the copies go.
    void recover_interrupted_write(FileContent &file);
    // The save's steps. Keeps the file aside where it must be, before it is
    // replaced (`now` is the file there, `changed` whether it holds someone
    // else's version); returns what that file holds, hashed.
    ContentHash keep_aside_if_needed(const FileIdentity &now, bool changed);
    ReplaceOptions replace_options(const FileIdentity &now, const ContentHash &expected_content) const;
    // The file the save wrote becomes the one known.
    void remember(const Replaced &replaced);
    // The time in the names of copies kept aside.
    std::string copy_stamp() const;

    std::string path_;
    WallClock clock_;
    Document doc_;
    WrittenLog log_;
    // While the subscriptions are a list: the records, each as its written
    // form, made when the record is read or changed; a save splices them in.
    RecordTexts records_;
    // Why the file must be kept aside before the next save replaces it
    // ("unreadable", "original"), or empty.
    std::string set_aside_as_;
    bool forbidden_ = false;
    bool not_a_file_ = false;
    Recovery recovered_;
    // A write in place cut short whose content could not be put back: the
    // file is kept aside as unreadable before the load's document is saved.
    bool torn_file_to_keep_ = false;
    // The file as last read or written, for the saves' look at outside changes.
    KnownFile known_file_;
    bool unsaved_ = false;
    // The folder the file lives in, by device and inode, once known.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> folder_;
    std::string set_aside_name_;
    std::function<void()> before_swap_;
};

} // namespace oskavin
