/*
 * Goes from the application object through its X11 interface to the connection; a null at either
 * step becomes the result. Qt keeps owning the connection.
 */
#include "app/platform/linux/ToolkitXcbConnection.h"

#include <QGuiApplication>

namespace glimmet {

xcb_connection_t* toolkitXcbConnection() {
    auto* const application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* const x11 =
        application != nullptr ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace glimmet
