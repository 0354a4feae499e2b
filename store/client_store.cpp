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
    unreadable_file_ = false;
    writer_.reset();
    if (file.status == ReadStatus::Read) {
        if (auto doc = read_client_data(file.bytes)) {
            data_ = std::move(*doc);
            return;
        }
    }
    unreadable_file_ = file.status != ReadStatus::Missing;
    data_ = DEFAULT_CLIENT_DATA();
}

void ClientStore::save_client_data()
{
    unsaved_ = true;
    const auto &pieces = writer_.write(data_);
    // A file the load could not read is kept under another name before the
    // first save replaces it, so a damaged or hand-edited file is never lost.
    if (unreadable_file_) {
        const QString stamp = clock_().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        set_aside_name_ = set_aside_file(path_, stamp.toStdString());
        unreadable_file_ = false;
    }
    replace_file(path_, pieces);
    unsaved_ = false;
}

void ClientStore::add_log(const QString &action)
{
    Document &logs = data_["logs"];
    if (!logs.is_array())
        throw SaveError("logs is not an array");
    logs.push_back(Document{{"time", now_text().toStdString()}, {"action", action.toStdString()}});
    save_client_data();
}

QString ClientStore::now_text() const
{
    return time_text(clock_());
}

} // namespace oskavin
