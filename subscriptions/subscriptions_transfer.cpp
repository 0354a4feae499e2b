// The subscriptions tab's exports and its import.

#include "subscriptions/subscriptions_tab.h"

#include "exchange/calendar.h"
#include "exchange/import_plan.h"
#include "exchange/subscription_columns.h"
#include "store/client_store.h"
#include "subscriptions/subscriptions_model.h"
#include "ui/boxes.h"
#include "ui/guarded.h"
#include "ui/trace.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <memory>

namespace oskavin {

namespace {

struct Wanted {
    const char16_t *title;
    const char16_t *filter;
    const char16_t *suggested;
    const char16_t *suffix;
};

Wanted wanted_file(SubscriptionsTab::FileWanted wanted)
{
    switch (wanted) {
    case SubscriptionsTab::FileWanted::Calendar:
        return {u"Xuất lịch (.ics)", u"Lịch iCalendar (*.ics)", u"oskavin_lich.ics", u"ics"};
    case SubscriptionsTab::FileWanted::Spreadsheet:
        return {u"Xuất CSV", u"Bảng tính CSV (*.csv)", u"oskavin_goi.csv", u"csv"};
    case SubscriptionsTab::FileWanted::Import:
        break;
    }
    return {u"Nhập gói", u"Bảng tính CSV hoặc tệp dữ liệu (*.csv *.json);;Mọi tệp (*)", u"", u""};
}

// The desktop's own dialog where it has one, Qt's otherwise.
QString ask_for_file(QWidget *parent, SubscriptionsTab::FileWanted wanted, const QString &folder)
{
    const Wanted file = wanted_file(wanted);
    QFileDialog dialog(parent, QString::fromUtf16(file.title), folder, QString::fromUtf16(file.filter));
    if (wanted == SubscriptionsTab::FileWanted::Import) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QString::fromUtf16(file.suffix));
        dialog.selectFile(QString::fromUtf16(file.suggested));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString file_name(const QString &path)
{
    return QFileInfo(path).fileName();
}

// What the reading of an import file gives.
struct ReadImport {
    ImportPlan plan;
    // Why the file could not be read, as the system says it.
    QString error;
};

ReadImport read_import(const QString &path)
{
    ReadImport read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = file.errorString();
        return read;
    }
    if (file.size() > static_cast<qint64>(IMPORT_MAX_BYTES)) {
        read.plan = too_large_import();
        return read;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        read.error = file.errorString();
        return read;
    }
    read.plan = plan_import(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return read;
}

QString folder_of(const ClientStore &store)
{
    return QFileInfo(QString::fromStdString(store.path())).absolutePath();
}

// The records parsed whole, for an export or an import's check, which read
// every member of every record; nothing when the list is no list.
std::optional<Document> whole_records(const ClientStore &store)
{
    const RecordTexts *records = store.subscriptions();
    return records ? std::optional<Document>(records->documents()) : std::nullopt;
}

const Document *or_null(const std::optional<Document> &records)
{
    return records ? &*records : nullptr;
}

} // namespace

void SubscriptionsTab::build_transfer_actions()
{
    choose_file_ = &ask_for_file;
    const std::pair<const char16_t *, void (SubscriptionsTab::*)()> items[] = {
        {u"Xuất lịch (.ics)…", &SubscriptionsTab::export_calendar},
        {u"Xuất CSV…", &SubscriptionsTab::export_csv},
        {u"Nhập…", &SubscriptionsTab::import_subscriptions},
    };
    for (const auto &item : items) {
        auto *action = new QAction(QString::fromUtf16(item.first), this);
        const auto handler = item.second;
        connect(action, &QAction::triggered, this, [this, handler] { ui::guarded([this, handler] { (this->*handler)(); }); });
        transfer_actions_ << action;
    }
}

bool SubscriptionsTab::write_export(const QString &path, const std::string &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)
        && file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size())
        && file.commit())
        return true;
    const QString reason = file.errorString();
    ui::trace_failure("an export was not written", reason.toStdString().c_str());
    ui::show_box(this, QMessageBox::Critical, QStringLiteral(u"Không xuất được"),
                 QStringLiteral(u"Không ghi được tệp %1.").arg(file_name(path)), nullptr, reason);
    return false;
}

void SubscriptionsTab::export_calendar()
{
    const QString path = choose_file_(this, FileWanted::Calendar, folder_of(store_));
    if (path.isEmpty())
        return;
    const CalendarFile calendar = subscriptions_calendar(or_null(whole_records(store_)), store_.now());
    if (!write_export(path, calendar.text))
        return;
    QString message = QStringLiteral(u"Đã ghi %1 gói vào lịch %2.").arg(calendar.events).arg(file_name(path));
    if (calendar.left_out > 0)
        message += QStringLiteral(u" %1 gói không có trong lịch vì ngày hết hạn không đọc được (Sai ngày).")
                       .arg(calendar.left_out);
    ui::show_box(this, QMessageBox::Information, QStringLiteral(u"Đã xuất lịch"), message);
}

void SubscriptionsTab::export_csv()
{
    const QString path = choose_file_(this, FileWanted::Spreadsheet, folder_of(store_));
    if (path.isEmpty())
        return;
    const std::optional<Document> whole = whole_records(store_);
    const Document *records = or_null(whole);
    if (!write_export(path, subscriptions_csv(records)))
        return;
    ui::show_box(this, QMessageBox::Information, QStringLiteral(u"Đã xuất CSV"),
                 QStringLiteral(u"Đã ghi %1 gói vào tệp %2.").arg(records ? records->size() : 0).arg(file_name(path)));
}

void SubscriptionsTab::import_subscriptions()
{
    if (import_pending())
        return;
    const QString path = choose_file_(this, FileWanted::Import, folder_of(store_));
    if (!path.isEmpty())
        import_file(path);
}

void SubscriptionsTab::import_file(const QString &path)
{
    if (import_pending())
        return;
    // A large file is read and checked away from the window, which keeps
    // answering meanwhile; the actions wait until it is offered.
    auto read = std::make_shared<ReadImport>();
    QThread *thread = QThread::create([read, path] {
        try {
            *read = read_import(path);
        } catch (const std::exception &error) {
            read->error = QString::fromUtf8(error.what());
        }
    });
    import_thread_ = thread;
    for (QAction *action : std::as_const(transfer_actions_))
        action->setEnabled(false);
    connect(thread, &QThread::finished, this, [this, thread, read, path] {
        thread->deleteLater();
        import_thread_ = nullptr;
        for (QAction *action : std::as_const(transfer_actions_))
            action->setEnabled(true);
        ui::guarded([&] {
            if (!read->error.isEmpty()) {
                ui::trace_failure("an import file was not read", read->error.toStdString().c_str());
                ui::show_box(this, QMessageBox::Critical, QStringLiteral(u"Không nhập được"),
                             QStringLiteral(u"Không đọc được tệp %1.").arg(file_name(path)), nullptr, read->error);
                return;
            }
            offer_import(path, std::move(read->plan));
        });
    });
    thread->start();
}

void SubscriptionsTab::offer_import(const QString &path, ImportPlan plan)
{
    const QString name = file_name(path);
    if (!plan.refusal.isEmpty()) {
        ui::show_error(this, QStringLiteral(u"Không nhập được"), plan.refusal);
        return;
    }
    leave_out_known(plan, or_null(whole_records(store_)));
    QStringList details;
    if (plan.duplicates > 0)
        details << QStringLiteral(u"Bỏ qua %1 gói đã có cùng tên và ngày hết hạn trong danh sách hoặc ở một dòng trước.")
                       .arg(plan.duplicates);
    if (plan.unusable > 0) {
        details << QStringLiteral(u"Không dùng được %1 mục:").arg(plan.unusable);
        details << plan.reasons;
        if (plan.unusable > static_cast<std::size_t>(plan.reasons.size()))
            details << QStringLiteral(u"…");
    }
    const std::size_t count = plan.adds.size();
    ui::Box box(count > 0 ? QMessageBox::Question : QMessageBox::Information, QStringLiteral(u"Nhập gói"),
                count > 0 ? QStringLiteral(u"Tệp %1: sẽ thêm %2 gói vào danh sách.").arg(name).arg(count)
                          : QStringLiteral(u"Tệp %1: không có gói mới nào để thêm.").arg(name),
                this);
    box.setInformativeText(details.join(QLatin1Char('\n')));
    QPushButton *confirm = nullptr;
    if (count > 0) {
        confirm = box.addButton(QStringLiteral(u"Nhập"), QMessageBox::AcceptRole);
        confirm->setAccessibleName(confirm->text());
        QPushButton *cancel = box.addButton(QStringLiteral(u"Hủy"), QMessageBox::RejectRole);
        cancel->setAccessibleName(cancel->text());
        box.setDefaultButton(confirm);
        box.setEscapeButton(cancel);
    } else {
        ui::add_close_button(box);
    }
    box.exec();
    if (!confirm || box.clickedButton() != confirm)
        return;
    model_->append_records(std::move(plan.adds));
    store_.add_log(QStringLiteral(u"Nhập %1 gói từ %2").arg(count).arg(name));
    refresh_subscriptions();
}

} // namespace oskavin
