#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// The program's icon in the system tray with its menu of commands.
class TrayIcon {
  public:
    struct MenuItem {
        std::string title;
        // Shown beside the title, e.g. "Ctrl+0"; the tray does not bind it.
        std::string shortcutText;
        std::function<void()> action;
        // Draws a separator line before the item.
        bool separatorBefore = false;
    };

    virtual ~TrayIcon() = default;

    // Replaces the menu; called again whenever the titles change language.
    virtual void setMenu(std::vector<MenuItem> items) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // False when the desktop has no tray (a bare window manager): the window stays the way in.
    virtual bool isAvailable() const = 0;
    // A passing message beside the icon (a desktop notification where the tray has none of its own).
    virtual void showMessage(const std::string& title, const std::string& text) = 0;
    // A plain click on the icon.
    virtual void setOnActivated(std::function<void()> handler) = 0;

    // Global screen coordinates.
    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Rect&) const = default;
    };
    // Where the icon shows on screen; none when the tray does not say (a StatusNotifierItem host).
    virtual std::optional<Rect> iconGeometry() const = 0;
};

}  // namespace glimmet
