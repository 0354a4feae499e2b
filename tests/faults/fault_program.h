#pragma once

// The program put together as its entry point does (fault_app), in a process
// of its own, driven line by line; and what its tests read of the data file.

#include "store/written_form.h"
#include "support/files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <chrono>
#include <functional>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace oskavin::test {

using namespace std::chrono_literals;


inline const QString FAILED_BOX = QString::fromUtf8(
    "box Không lưu được|Không thể ghi tệp dữ liệu oskavin_client_data.json. "
    "Thay đổi vẫn được giữ và sẽ được lưu ở lần lưu tiếp theo.");
inline const QString EXIT_BOX = QString::fromUtf8(
    "box Không lưu được|Không thể ghi tệp dữ liệu oskavin_client_data.json; "
    "nếu đóng bây giờ, thay đổi chưa lưu sẽ bị mất.");

// The failed save's box when the file's folder is gone from its path.
inline QString folder_gone_box(const QString &folder)
{
    return QString::fromUtf8("box Không lưu được|Không thể ghi tệp dữ liệu oskavin_client_data.json vì không còn "
                             "thư mục %1. Thay đổi vẫn được giữ và sẽ được lưu ở lần lưu tiếp theo, khi thư mục đó "
                             "có lại.")
        .arg(folder);
}

// The box that tells where an outside edit of the file was kept.
inline QString changed_box(const QString &kept)
{
    return QString::fromUtf8("box Tệp dữ liệu đã bị thay đổi|Tệp dữ liệu oskavin_client_data.json đã bị thay đổi "
                             "bên ngoài phần mềm, nên bản đó được giữ lại trong tệp %1 ở cùng thư mục.")
        .arg(kept);
}

inline Document file_document(const QString &path)
{
    const auto doc = read_client_data(file_bytes(path).toStdString());
    return doc ? *doc : Document();
}

inline QStringList services(const QString &path)
{
    QStringList names;
    const Document doc = file_document(path);
    if (doc.contains("subscriptions"))
        for (const auto &record : doc["subscriptions"])
            names << QString::fromStdString(record["service"].get<std::string>());
    return names;
}

inline QStringList files_in(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

inline QByteArray accepted_with_logs(int entries)
{
    std::string logs;
    for (int i = 0; i < entries; ++i)
        logs += std::string(i ? ", " : "")
            + R"({"time": "2026-12-01 08:00:00", "action": "Bắt đầu bộ đếm nghỉ giải lao: 45 phút"})";
    return QByteArray::fromStdString(R"({"eula_accepted": true, "eula_accepted_at": "2026-12-01 08:00:00", "logs": [)"
                                     + logs + "]}");
}

// The program in a process of its own, driven line by line.
class Program {
public:
    // `ignored`: signals the program starts with ignored, as under nohup.
    // `working_dir`: where it starts, the test's own by default.
    // `in_child`: run in the child just before the program starts.
    explicit Program(const QString &data_path, const QStringList &run_as = {}, std::vector<int> ignored = {},
                     const QString &working_dir = {}, std::function<void()> in_child = {})
    {
        if (!working_dir.isEmpty())
            process.setWorkingDirectory(working_dir);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Whatever the test's own parent did, the program starts with the
        // signals' default actions: what it does with them is its own doing.
        process.setChildProcessModifier([ignored, in_child] {
            for (int number = 1; number < NSIG; ++number)
                if (number != SIGKILL && number != SIGSTOP)
                    ::signal(number, SIG_DFL);
            for (int number : ignored)
                ::signal(number, SIG_IGN);
            // A crash the test causes leaves no core file behind.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            if (in_child)
                in_child();
        });
        QStringList arguments = run_as;
        arguments << QStringLiteral(OSKAVIN_FAULT_APP) << data_path;
        process.start(arguments.takeFirst(), arguments);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    pid_t pid() const { return static_cast<pid_t>(process.processId()); }
    void send(const QString &line) { process.write((line + QLatin1Char('\n')).toUtf8()); }

    // Waits for the line; every line before it is kept in `seen`.
    bool wait_for(const QString &wanted)
    {
        const QDeadlineTimer deadline(60s);
        for (;;) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).chopped(1);
                seen << line;
                if (line == wanted)
                    return true;
            }
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(100);
        }
    }

    // Every line up to the end of the process; false if it does not end.
    bool wait_for_end()
    {
        const bool ended = process.waitForFinished(30000);
        while (process.canReadLine())
            seen << QString::fromUtf8(process.readLine()).chopped(1);
        return ended;
    }

    QStringList boxes() const { return seen.filter(QRegularExpression(QStringLiteral("^box "))); }

    QProcess process;
    QStringList seen;
};

// What runs the program as the user nobody, to put before it; nothing, with
// the reason in `why`, where that cannot be done.
inline QStringList as_nobody(QString &why)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() != 0)
        why = QStringLiteral("needs root to run the program as another user");
    else if (setpriv.isEmpty() || !::getpwnam("nobody") || !::getgrnam("nogroup"))
        why = QStringLiteral("needs setpriv, the user nobody and the group nogroup");
    else
        return {setpriv, QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")};
    return {};
}

} // namespace oskavin::test
