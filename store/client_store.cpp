#include "store/client_store.h"

#include "store/data_file.h"
#include "store/text.h"
#include "store/written_form.h"

namespace oskavin {

ClientStore::ClientStore(std::string path, WallClock clock)
    : path_(std::move(path)), clock_(std::move(clock)), data_(DEFAULT_CLIENT_DATA())
{
}

void ClientStore::load_client_data()
{
    const FileContent file = read_whole_file(path_);
    set_aside_before_save_ = false;
    writer_.reset();
    if (file.status == ReadStatus::Read) {
        if (auto doc = read_client_data(file.bytes)) {
            data_ = std::move(*doc);
            return;
        }
    }
    set_aside_before_save_ = file.status != ReadStatus::Missing;
    data_ = DEFAULT_CLIENT_DATA();
}

void ClientStore::save_client_data()
{
    unsaved_ = true;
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
    unsaved_ = false;
}

void ClientStore::add_log(const QString &action)
{
    list_for_change("logs").push_back(Document{{"time", now_text().toStdString()}, {"action", action.toStdString()}});
    save_client_data();
}

Document &ClientStore::list_for_change(const char *key)
{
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
