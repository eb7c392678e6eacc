#pragma once

#include <QDBusConnection>
#include <QObject>
#include <cstdint>
#include <optional>

#include "app/platform/SystemAppearance.h"

class QDBusError;
class QDBusMessage;

namespace glimmet {

// The desktop's appearance from the XDG desktop portal's settings ("color-scheme" and
// "reduced-motion" of org.freedesktop.appearance, GNOME's "enable-animations"), read once without
// blocking and then followed through SettingChanged. Without a portal, or when it states no
// preference, the scheme follows the lightness of the application palette's window colour.
class PortalSystemAppearance final : public QObject, public SystemAppearance {
    Q_OBJECT

  public:
    explicit PortalSystemAppearance(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalSystemAppearance() override;

    SystemColorScheme colorScheme() const override;
    bool reduceMotion() const override;
    void setOnChange(std::function<void()> onChange) override;

    // The portal's color-scheme value: 1 prefers dark, 2 prefers light, anything else states none.
    static std::optional<SystemColorScheme> schemeFromPortalValue(std::uint32_t value);
    // A window colour of HSL lightness below the middle reads as a dark desktop.
    static SystemColorScheme schemeFromWindowLightness(int lightness);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    // Replies and signals arrive whole: QtDBus delivers a bare variant argument to no slot.
    void settingChanged(const QDBusMessage& signal);
    void colorSchemeRead(const QDBusMessage& reply);
    void reducedMotionRead(const QDBusMessage& reply);
    void animationsRead(const QDBusMessage& reply);
    void readFailed(const QDBusError& error);

  private:
    struct State {
        SystemColorScheme scheme;
        bool reduceMotion;
        bool operator==(const State&) const = default;
    };

    void colorSchemeChanged(const QVariant& value);
    void reducedMotionChanged(const QVariant& value);
    void animationsChanged(const QVariant& value);
    State current() const;
    void apply(const std::function<void()>& change);
    void read(const char* group, const char* key, const char* slot);

    QDBusConnection bus_;
    std::optional<SystemColorScheme> portalScheme_;
    std::optional<bool> portalReducedMotion_;
    std::optional<bool> animationsEnabled_;
    SystemColorScheme paletteScheme_ = SystemColorScheme::light;
    std::function<void()> onChange_;
};

}  // namespace glimmet
