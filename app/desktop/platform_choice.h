#pragma once

namespace oskavin {

// Qt's Wayland platform cannot keep a window above the others, and the break
// alert must stay on top. In a Wayland session that also offers an X display
// (XWayland), and unless the user has chosen a platform, the program runs on
// the X platform. Call before the application object is made.
void prefer_x_platform_under_wayland();

} // namespace oskavin
