#pragma once

struct xcb_connection_t;

namespace glimmet {

// Qt's own connection to the X server, on which it makes and maps its windows; none without a
// running X11 application (another platform plugin, no application object).
xcb_connection_t* toolkitXcbConnection();

}  // namespace glimmet
