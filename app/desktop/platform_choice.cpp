/*
 * Picks Qt's X platform through QT_QPA_PLATFORM when a Wayland session also has an X display.
 */
#include "app/desktop/platform_choice.h"

#include <QByteArray>
#include <QtGlobal>

namespace oskavin {

void prefer_x_platform_under_wayland()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    // Either the session type or a Wayland display name counts as Wayland.
    const bool wayland = qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (wayland && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}

} // namespace oskavin
