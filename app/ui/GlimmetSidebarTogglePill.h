#pragma once

#include <QAbstractButton>
#include <functional>

#include "app/ui/GlimmetStateAnimation.h"

namespace glimmet {

// A full-width sidebar row that shows an on-off state with a status dot and runs `action` on a
// click; it shows the new state only once the caller passes it in through setOn().
class GlimmetSidebarTogglePill final : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int height = 29;

    GlimmetSidebarTogglePill(const QString& title, bool isOn, std::function<void()> action,
                             QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setOn(bool isOn);
    bool isHovered() const { return isHovered_; }
    bool isAnimating() const { return onProgress_.isRunning(); }
    // "On" or "Off" in the stored interface language.
    QString accessibilityValue() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void updateAccessibility();

    bool isOn_;
    bool isHovered_ = false;
    std::function<void()> action_;
    GlimmetStateAnimation onProgress_;
};

}  // namespace glimmet
