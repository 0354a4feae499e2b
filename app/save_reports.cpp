#include "app/save_reports.h"

#include "store/kept_copies.h"
#include "store/client_store.h"
#include "store/data_file.h"
#include "ui/box_queue.h"
#include "ui/boxes.h"
#include "ui/trace.h"

#include <QFile>

#include <utility>

namespace oskavin {

namespace {

const QString CHANGED_TITLE = QStringLiteral(u"Tệp dữ liệu đã bị thay đổi");

QString file_name_of(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.substr(path.rfind('/') + 1)));
}

QString changed_message(const std::string &kept_as)
{
    return QStringLiteral(u"Tệp dữ liệu oskavin_client_data.json đã bị thay đổi bên ngoài phần mềm, "
                          u"nên bản đó được giữ lại trong tệp %1 ở cùng thư mục.")
        .arg(file_name_of(kept_as));
}

// A write in place that was cut short, and what the start did about it.
QString recovered_message(const ClientStore::Recovery &recovery)
{
    QString message = QStringLiteral(u"Lần lưu trước vào tệp dữ liệu oskavin_client_data.json bị ngắt giữa chừng, "
                                     u"nên phần mềm đã đưa lại nội dung đã lưu từ tệp %1")
                          .arg(file_name_of(recovery.restored_from));
    if (!recovery.torn_kept_as.empty())
        message += QStringLiteral(u"; phần ghi dở được giữ lại trong tệp %1 ở cùng thư mục")
                       .arg(file_name_of(recovery.torn_kept_as));
    return message + u'.';
}

} // namespace

SaveReports::SaveReports(ClientStore &store, ui::BoxQueue &boxes) : store_(store), boxes_(boxes)
{
    QObject::connect(&store_, &ClientStore::save_finished, &listening_,
                     [this](const SaveError *error) { told_of_save(error); });
    QObject::connect(&store_, &ClientStore::outside_version_kept, &listening_,
                     [this](const std::string &kept_as) { told_of_change(kept_as); });
    QObject::connect(&store_, &ClientStore::folder_replaced, &listening_, [](const std::string &folder) {
        // Nothing is lost: a file found there is kept and told as any outside
        // version, and the failed save before it named the folder.
        ui::trace_failure("the data file's folder was made again; the save goes into the new one", folder.c_str());
    });
}

void SaveReports::tell_copy_later(const std::string &copy)
{
    // A copy nobody has read of yet is marked again for the next start.
    boxes_.tell_later(CHANGED_TITLE, changed_message(copy), [copy, path = store_.path()] {
        if (!mark_untold(copy, path))
            ui::trace_failure("a copy kept aside was not told, and it could not be marked for the next start",
                              copy.c_str());
    });
}

void SaveReports::tell_earlier_runs(const StaleTemporaries &stale)
{
    for (const std::string &copy : stale.kept)
        tell_copy_later(copy);
    if (store_.recovered().happened())
        boxes_.tell_later(QStringLiteral(u"Đã khôi phục tệp dữ liệu"), recovered_message(store_.recovered()));
    for (const std::string &copy : take_untold_copies(store_.path()))
        tell_copy_later(copy);
}

void SaveReports::told_of_save(const SaveError *error)
{
    if (!error) {
        failure_told_ = false;
        return;
    }
    ui::trace_failure("a save failed", error->what());
    // The system's words, such as "rename: No space left on device".
    last_error_ = QString::fromLocal8Bit(error->what());
    if (failure_told_ || exiting_)
        return;
    failure_told_ = true;
    // A folder deleted under the program is named: the next save goes into
    // the folder made again at its path.
    const QString message = error->missing_folder.empty()
        ? QStringLiteral(u"Không thể ghi tệp dữ liệu oskavin_client_data.json. "
                         u"Thay đổi vẫn được giữ và sẽ được lưu ở lần lưu tiếp theo.")
        : QStringLiteral(u"Không thể ghi tệp dữ liệu oskavin_client_data.json vì không còn thư mục %1. "
                         u"Thay đổi vẫn được giữ và sẽ được lưu ở lần lưu tiếp theo, khi thư mục đó có lại.")
              .arg(QFile::decodeName(QByteArray::fromStdString(error->missing_folder)));
    boxes_.show_later(QStringLiteral(u"Không lưu được"), message, last_error_);
}

void SaveReports::told_of_change(const std::string &kept_as)
{
    if (exiting_) {
        copies_at_exit_.push_back(kept_as);
        return;
    }
    if (change_told_)
        return;
    change_told_ = true;
    tell_copy_later(kept_as);
}

void SaveReports::tell_copies_made_at_exit(QWidget *window, const bool &ending_by_signal, QPointer<QMessageBox> &box)
{
    const std::vector<std::string> copies = std::exchange(copies_at_exit_, {});
    for (const std::string &copy : copies) {
        if (!ending_by_signal)
            ui::show_box(window, QMessageBox::Warning, CHANGED_TITLE, changed_message(copy), &box);
        // No one is there to read it, or a signal closed the box: the next start tells it.
        if (ending_by_signal)
            mark_untold(copy, store_.path());
    }
}

} // namespace oskavin
