#pragma once

class QCoreApplication;

namespace oskavin {

// Qt's own texts the program shows (message box buttons, the fields' and text
// areas' right-click menus, the scroll bars' menus) in Vietnamese, from the
// translation built into the program. Returns false if it could not be loaded.
bool install_qt_translation(QCoreApplication &application);

} // namespace oskavin
