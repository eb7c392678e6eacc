// picom as desktops start it: with no configuration of its own, or with the one Debian installs as
// /etc/xdg/picom.conf (its sample: shadows on every window outside its exclusions, unfocused
// windows of the normal kinds dimmed, tooltips see-through). The file is written here, so a test
// meets the same rules on a machine without the package's documentation.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace glimmet::rig {

// The rules of Debian's /etc/xdg/picom.conf that reach a window (fading and the backend aside).
inline constexpr const char* debianPicomConfiguration = R"(shadow = true;
shadow-radius = 7;
shadow-offset-x = -7;
shadow-offset-y = -7;
shadow-exclude = [
  "name = 'Notification'",
  "class_g = 'Conky'",
  "class_g ?= 'Notify-osd'",
  "class_g = 'Cairo-clock'",
  "_GTK_FRAME_EXTENTS@:c"
];
fading = false;
inactive-opacity = 0.8;
frame-opacity = 0.7;
inactive-opacity-override = false;
focus-exclude = [ "class_g = 'Cairo-clock'" ];
corner-radius = 0;
rounded-corners-exclude = [
  "window_type = 'dock'",
  "window_type = 'desktop'"
];
blur-kern = "3x3box";
blur-background-exclude = [
  "window_type = 'dock'",
  "window_type = 'desktop'",
  "_GTK_FRAME_EXTENTS@:c"
];
backend = "xrender";
vsync = false;
mark-wmwin-focused = true;
mark-ovredir-focused = true;
detect-rounded-corners = true;
detect-client-opacity = true;
detect-transient = true;
use-damage = true;
log-level = "warn";
wintypes:
{
  tooltip = { fade = true; shadow = true; opacity = 0.75; focus = true; full-shadow = false; };
  dock = { shadow = false; clip-shadow-above = true; }
  dnd = { shadow = false; }
  popup_menu = { opacity = 0.8; }
  dropdown_menu = { opacity = 0.8; }
};
)";

// picom's arguments for the configuration: Debian's written into `folder`, or none at all.
inline QStringList picomArguments(const QString& folder, bool debianConfiguration) {
    if (!debianConfiguration) {
        return {QStringLiteral("--config"), QStringLiteral("/dev/null")};
    }
    const QString path = folder + QStringLiteral("/picom.conf");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(debianPicomConfiguration);
    }
    return {QStringLiteral("--config"), path};
}

}  // namespace glimmet::rig
