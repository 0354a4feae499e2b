/*
 * Manages the freedesktop autostart entry that starts the program at login with its quiet-start
 * option. read_login_start classifies what lies at the entry path. write_login_start replaces it
 * through a temporary file that is synced and renamed into place. remove_login_start deletes it
 * only when it carries OWN_MARK. The escape helpers turn text into entry values and back, and
 * desktop_entry_keys reads the group that reading and removing both check.
 */
#include "app/desktop/login_start.h"

#include "product/identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace oskavin {

namespace {

const QByteArray OWN_MARK = "X-OSKAVIN-Login";

// Reads errno when called, so it has to run before any other call that may change errno.
QString system_reason(const char *what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// A string value of a desktop entry: its escapes, and nothing that would
// end the line.
QString escaped_value(const QString &text)
{
    // A backslash is doubled and a newline, tab or carriage return becomes a backslash and a
    // letter, so a value always fits on one line.
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    // A leading blank would be read as spacing around the '='.
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

QString unescaped_value(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the very end is kept as it is. One before a letter with no escape yields
        // that letter, so two backslashes give one and a backslash before ; gives ;.
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i].unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += text[i];
        }
    }
    return out;
}

// One argument of an Exec line: in double quotes, with the characters the
// desktop entry format reserves inside them escaped by a backslash, and a percent
// sign doubled so that it is no field code.
QString quoted_argument(const QString &argument)
{
    // For example /opt/a b/run% becomes "/opt/a b/run%%". The Exec line is then escaped once more
    // as a value, so a quote written here as \" appears in the file as \\".
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return out + QLatin1Char('"');
}

// The keys of the entry's [Desktop Entry] group, unescaped.
QMap<QByteArray, QString> desktop_entry_keys(const QByteArray &bytes)
{
    QMap<QByteArray, QString> keys;
    bool in_group = false;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!in_group || line.startsWith('#') || equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        // The first value of a repeated key wins; a localized key such as Name[vi] is a key of its
        // own.
        if (!keys.contains(key))
            keys.insert(key, unescaped_value(QString::fromUtf8(line.mid(equals + 1).trimmed())));
    }
    return keys;
}

QString same_folder_form(const QString &folder)
{
    const QFileInfo info(folder);
    // Where the folder exists, links and dots are resolved; otherwise the absolute path is
    // cleaned, so /home/u/app/ and /home/u/./app still compare equal.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool sync_folder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Flushes the folder itself, so a rename or removal in it lasts through a power loss; the
    // errno from fsync survives the close.
    const bool synced = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

} // namespace

QString login_start_entry_path(const QString &autostart_dir)
{
    QString dir = autostart_dir;
    if (dir.isEmpty()) {
        // With an empty argument the default is $XDG_CONFIG_HOME/autostart, or
        // ~/.config/autostart.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // XDG base directories ignore a relative path.
        dir = (QDir::isAbsolutePath(config) ? config : QDir::homePath() + QStringLiteral("/.config"))
            + QStringLiteral("/autostart");
    }
    return dir + QLatin1Char('/') + QString::fromUtf16(APP_ID) + QStringLiteral(".desktop");
}

LoginStart read_login_start(const QString &entry_path, const QString &folder)
{
    // No entry is the usual case, and no failure: Qt would word one.
    if (!QFileInfo::exists(entry_path))
        return {};
    QFile file(entry_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QMap<QByteArray, QString> keys = desktop_entry_keys(file.readAll());
    // An entry without the mark is someone else's and is reported as Foreign, whatever it starts.
    if (keys.value(OWN_MARK) != QStringLiteral("true"))
        return {LoginStart::Foreign, {}};
    // Either way a desktop's settings can switch an entry off counts as Off.
    if (keys.value("Hidden") == QStringLiteral("true")
        || keys.value("X-GNOME-Autostart-enabled") == QStringLiteral("false"))
        return {LoginStart::Off, {}};
    const QString starts_in = keys.value("Path");
    if (same_folder_form(starts_in) == same_folder_form(folder))
        return {LoginStart::Here, starts_in};
    return {LoginStart::Elsewhere, starts_in};
}

QByteArray login_start_entry(const QString &program, const QString &folder)
{
    const QString exec = quoted_argument(program) + QLatin1Char(' ') + QString::fromUtf16(QUIET_START_OPTION);
    const QStringList lines = {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=") + QString::fromUtf16(APP_NAME),
        QStringLiteral(u"Comment=Mở OSKAVIN khi đăng nhập, chỉ với biểu tượng ở khay hệ thống"),
        QStringLiteral("Icon=") + QString::fromUtf16(APP_ID),
        QStringLiteral("Exec=") + escaped_value(exec),
        QStringLiteral("Path=") + escaped_value(folder),
        QStringLiteral("Terminal=false"),
        QStringLiteral("X-GNOME-Autostart-enabled=true"),
        QStringLiteral("X-KDE-autostart-after=panel"),
        QString::fromLatin1(OWN_MARK) + QStringLiteral("=true"),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

std::optional<QString> write_login_start(const QString &entry_path, const QString &program, const QString &folder)
{
    const QFileInfo entry(entry_path);
    const QByteArray dir = QFile::encodeName(entry.absolutePath());
    if (!QDir().mkpath(entry.absolutePath())) {
        // mkpath says no more than that; the last step tried again tells why.
        ::mkdir(dir.constData(), 0755);
        return system_reason("mkdir");
    }
    const QByteArray bytes = login_start_entry(program, folder);
    // A hidden name with a random suffix in the same folder. The rename then stays on one file
    // system, and O_EXCL never opens an existing file. The name does not end in .desktop.
    const QByteArray temporary =
        dir + "/." + QFile::encodeName(entry.fileName()) + ".writing-"
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return system_reason("open");
    // The reason is taken before close and unlink can change errno, and the half-written temporary
    // is removed.
    const auto fail = [&](const char *what) {
        const QString reason = system_reason(what);
        ::close(fd);
        ::unlink(temporary.constData());
        return reason;
    };
    qsizetype written = 0;
    // write may take only part of the bytes; the loop carries on from where it stopped.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("write");
        written += n;
    }
    // The data reaches the disk before the rename, so the path never names a file with missing
    // content.
    if (::fsync(fd) != 0)
        return fail("fsync");
    if (::close(fd) != 0) {
        const QString reason = system_reason("close");
        ::unlink(temporary.constData());
        return reason;
    }
    // rename replaces whatever file is at the path in one step.
    if (::rename(temporary.constData(), QFile::encodeName(entry.absoluteFilePath()).constData()) != 0) {
        const QString reason = system_reason("rename");
        ::unlink(temporary.constData());
        return reason;
    }
    // The entry is in place by now; only whether it lasts through a crash is uncertain.
    if (!sync_folder(dir))
        return system_reason("fsync");
    return std::nullopt;
}

std::optional<QString> remove_login_start(const QString &entry_path)
{
    // A missing, unreadable or foreign entry is left alone and counts as no failure.
    if (!QFileInfo::exists(entry_path))
        return std::nullopt;
    QFile file(entry_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (desktop_entry_keys(file.readAll()).value(OWN_MARK) != QStringLiteral("true"))
        return std::nullopt;
    file.close();
    // ENOENT means the entry went away meanwhile, which is the wanted result.
    if (::unlink(QFile::encodeName(entry_path).constData()) != 0 && errno != ENOENT)
        return system_reason("unlink");
    sync_folder(QFile::encodeName(QFileInfo(entry_path).absolutePath()));
    return std::nullopt;
}

} // namespace oskavin
