/*
 * Keeps what the program gives the tray icon in public fields, where a test reads it back. The
 * test plays the user by choosing a menu item by title or by calling the stored activation
 * handler. Visibility and availability are independent: showing the icon does not check whether a
 * tray exists.
 */
#pragma once

#include "app/platform/TrayIcon.h"

namespace glimmet {

class FakeTrayIcon final : public TrayIcon {
  public:
    void setMenu(std::vector<MenuItem> items) override { menu = std::move(items); }
    void setToolTip(const std::string& text) override { toolTip = text; }
    void show() override { visible = true; }
    void hide() override { visible = false; }
    bool isAvailable() const override { return available; }
    void showMessage(const std::string& title, const std::string& text) override {
        messages.push_back(title + ": " + text);
    }
    void setOnActivated(std::function<void()> handler) override { onActivated = std::move(handler); }
    std::optional<Rect> iconGeometry() const override { return geometry; }

    // Runs the menu item with that title; false when there is none.
    bool choose(const std::string& title) const {
        for (const auto& item : menu) {
            // The first item with the title wins. One without an action still counts as found, so
            // true does not prove that something ran.
            if (item.title == title) {
                if (item.action) {
                    item.action();
                }
                return true;
            }
        }
        return false;
    }

    std::vector<MenuItem> menu;
    std::string toolTip;
    // "title: text" of each message shown.
    std::vector<std::string> messages;
    bool visible = false;
    bool available = true;
    std::function<void()> onActivated;
    std::optional<Rect> geometry;
};

}  // namespace glimmet
