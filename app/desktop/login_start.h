#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace oskavin {

// The program's one argument of its own: a start at login, which shows only
// the tray icon.
inline constexpr char16_t QUIET_START_OPTION[] = u"--quiet";

// The start at login is an XDG autostart entry of the program's own; its
// existence is the setting, kept in no other place.
//
// Where the entry goes: `autostart_dir` (for tests), else
// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
QString login_start_entry_path(const QString &autostart_dir = {});

struct LoginStart {
    enum Kind {
        // No entry, or one of the program's own that is switched off.
        Off,
        // The program's own entry, starting it in `folder`.
        Here,
        Elsewhere,
        // An entry the user wrote, which the program leaves alone.
        Foreign,
    };
    Kind kind = Off;
    QString folder;
};

// What the entry at `entry_path` does for a program whose data file is in
// `folder`.
LoginStart read_login_start(const QString &entry_path, const QString &folder);

// The entry that starts `program` quietly in `folder`: its path quoted as
// the desktop entry format asks, and marked as the program's own.
QByteArray login_start_entry(const QString &program, const QString &folder);

// Writes the entry safely (a temporary file beside it, synced, renamed into
// place, the folder synced). The system's reason when it could not.
std::optional<QString> write_login_start(const QString &entry_path, const QString &program, const QString &folder);
// Removes the entry if it is the program's own; the system's reason when it
// could not.
std::optional<QString> remove_login_start(const QString &entry_path);

} // namespace oskavin
