#pragma once

#include "store/product.h"
#include "store/written_form.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <string>

namespace oskavin {

using WallClock = std::function<QDateTime()>;

// The client data document and its file. Every change is written through at
// once; a failed save throws SaveError and leaves the change in memory for the
// next save.
class ClientStore {
public:
    explicit ClientStore(std::string path = CLIENT_DATA_FILE,
                         WallClock clock = &QDateTime::currentDateTime);

    // Reads the file; a missing or unreadable file gives the default document.
    void load_client_data();
    void save_client_data();
    void add_log(const QString &action);
    QString now_text() const;
    QDateTime now() const { return clock_(); }

    const Document &data() const { return data_; }
    // For changes by the handlers, which save right after through add_log.
    Document &data() { return data_; }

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
    Document data_;
    ClientDataWriter writer_;
    bool set_aside_before_save_ = false;
    bool unsaved_ = false;
    std::string set_aside_name_;
};

} // namespace oskavin
