/*
 * Declares a tray icon on top of Qt's widgets, together with the state that the menu's actions and
 * the click handler read back when they fire.
 */
#pragma once

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

#include "app/platform/TrayIcon.h"

namespace glimmet {

// The tray icon through QSystemTrayIcon (StatusNotifierItem or the XEmbed tray).
class QtTrayIcon final : public TrayIcon {
  public:
    explicit QtTrayIcon(const QIcon& icon);
    ~QtTrayIcon() override;

    void setMenu(std::vector<MenuItem> items) override;
    void setToolTip(const std::string& text) override;
    void show() override;
    void hide() override;
    bool isAvailable() const override;
    void showMessage(const std::string& title, const std::string& text) override;
    void setOnActivated(std::function<void()> handler) override;
    std::optional<Rect> iconGeometry() const override;

  private:
    // Declared before the icon that borrows it, so it is destroyed after the icon.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    // The menu's actions look their command up here by index.
    std::vector<MenuItem> items_;
    std::function<void()> onActivated_;
};

}  // namespace glimmet
