/*
 * Keeps the desktop's colour scheme and motion preference current from portal settings, with the
 * application palette as the fallback for the scheme. The constructor subscribes to changes and
 * sends three asynchronous reads; replies and signals meet in the same `...Changed` methods, which
 * decode the value and store it through `apply`. The portal's values and the palette's are kept
 * apart, and `current` combines them on each query. The listener is told only when that combined
 * result differs.
 */
#include "app/platform/linux/PortalSystemAppearance.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace glimmet {
namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceGroup = "org.freedesktop.appearance";
constexpr const char* gnomeInterfaceGroup = "org.gnome.desktop.interface";
// A portal that does not answer within this time is taken as absent.
constexpr int portalReadTimeoutMs = 2000;

// Read() wraps the value in one variant more than SettingChanged does; unwrap all of them.
QVariant portalPlainValue(const QVariant& value) {
    QVariant plain = value;
    while (plain.metaType() == QMetaType::fromType<QDBusVariant>()) {
        plain = plain.value<QDBusVariant>().variant();
    }
    return plain;
}

std::optional<std::uint32_t> portalUInt(const QVariant& value) {
    const QVariant plain = portalPlainValue(value);
    // The type is checked first because toUInt would also convert strings and booleans; a value of
    // the wrong type counts as no statement.
    if (plain.metaType() != QMetaType::fromType<uint>() && plain.metaType() != QMetaType::fromType<int>()) {
        return std::nullopt;
    }
    bool ok = false;
    const unsigned number = plain.toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(number) : std::nullopt;
}

std::optional<bool> portalBool(const QVariant& value) {
    const QVariant plain = portalPlainValue(value);
    // Only a real boolean is taken, since toBool would turn other types into an answer too.
    if (plain.metaType() != QMetaType::fromType<bool>()) {
        return std::nullopt;
    }
    return plain.toBool();
}

SystemColorScheme applicationPaletteScheme() {
    if (QGuiApplication::instance() == nullptr) {
        return SystemColorScheme::light;
    }
    return PortalSystemAppearance::schemeFromWindowLightness(
        QGuiApplication::palette().color(QPalette::Window).lightness());
}

}  // namespace

PortalSystemAppearance::PortalSystemAppearance(QDBusConnection bus)
    : bus_(std::move(bus)), paletteScheme_(applicationPaletteScheme()) {
    // Installed before the bus is checked, so the palette is followed even without a session bus.
    if (QGuiApplication::instance() != nullptr) {
        QGuiApplication::instance()->installEventFilter(this);
    }
    if (!bus_.isConnected()) {
        return;
    }
    // Subscribed before the reads are sent, so a change made between the two is not missed.
    bus_.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                 QString::fromLatin1(settingsInterface), QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QDBusMessage)));
    read(appearanceGroup, "color-scheme", SLOT(colorSchemeRead(QDBusMessage)));
    read(appearanceGroup, "reduced-motion", SLOT(reducedMotionRead(QDBusMessage)));
    read(gnomeInterfaceGroup, "enable-animations", SLOT(animationsRead(QDBusMessage)));
}

PortalSystemAppearance::~PortalSystemAppearance() = default;

std::optional<SystemColorScheme> PortalSystemAppearance::schemeFromPortalValue(std::uint32_t value) {
    switch (value) {
        case 1:
            return SystemColorScheme::dark;
        case 2:
            return SystemColorScheme::light;
        default:
            return std::nullopt;
    }
}

SystemColorScheme PortalSystemAppearance::schemeFromWindowLightness(int lightness) {
    // The lightness runs from 0 to 255: 127 is still dark, 128 is light.
    return lightness < 128 ? SystemColorScheme::dark : SystemColorScheme::light;
}

SystemColorScheme PortalSystemAppearance::colorScheme() const {
    return current().scheme;
}

bool PortalSystemAppearance::reduceMotion() const {
    return current().reduceMotion;
}

void PortalSystemAppearance::setOnChange(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
}

// A stated portal preference wins over the animations setting, even when it is false: with reduced
// motion false and animations off, motion is not reduced. With neither known, it is not reduced
// either.
PortalSystemAppearance::State PortalSystemAppearance::current() const {
    bool reduce = false;
    if (portalReducedMotion_) {
        reduce = *portalReducedMotion_;
    } else if (animationsEnabled_) {
        reduce = !*animationsEnabled_;
    }
    return State{portalScheme_.value_or(paletteScheme_), reduce};
}

// Every change to the stored values goes through here. With a portal scheme of dark, a palette
// turning light alters `paletteScheme_` but not the combined state, so no callback runs. The new
// values are in place when it does run, so the listener can query them.
void PortalSystemAppearance::apply(const std::function<void()>& change) {
    const State before = current();
    change();
    if (current() != before && onChange_) {
        onChange_();
    }
}

// `slot` must come from the SLOT macro, with the exact signature of a declared slot, because
// QtDBus looks it up by that text.
void PortalSystemAppearance::read(const char* group, const char* key, const char* slot) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                                       QString::fromLatin1(settingsInterface), QStringLiteral("Read"));
    message << QString::fromLatin1(group) << QString::fromLatin1(key);
    bus_.callWithCallback(message, this, slot, SLOT(readFailed(QDBusError)), portalReadTimeoutMs);
}

void PortalSystemAppearance::settingChanged(const QDBusMessage& signal) {
    const QVariantList args = signal.arguments();
    // The arguments are group, key and value; a signal of any other shape is ignored.
    if (args.size() != 3) {
        return;
    }
    const QString group = args[0].toString();
    const QString key = args[1].toString();
    if (group == QLatin1String(appearanceGroup) && key == QLatin1String("color-scheme")) {
        colorSchemeChanged(args[2]);
    } else if (group == QLatin1String(appearanceGroup) && key == QLatin1String("reduced-motion")) {
        reducedMotionChanged(args[2]);
    } else if (group == QLatin1String(gnomeInterfaceGroup) && key == QLatin1String("enable-animations")) {
        animationsChanged(args[2]);
    }
}

void PortalSystemAppearance::colorSchemeRead(const QDBusMessage& reply) {
    // `value(0)` gives an invalid QVariant for an empty reply, which decodes to nothing and so
    // leaves the fallback in force.
    colorSchemeChanged(reply.arguments().value(0));
}

void PortalSystemAppearance::reducedMotionRead(const QDBusMessage& reply) {
    reducedMotionChanged(reply.arguments().value(0));
}

void PortalSystemAppearance::animationsRead(const QDBusMessage& reply) {
    animationsChanged(reply.arguments().value(0));
}

void PortalSystemAppearance::colorSchemeChanged(const QVariant& value) {
    const auto number = portalUInt(value);
    // A value that is unreadable or states no preference clears the earlier one, and the palette
    // decides again.
    apply([&] { portalScheme_ = number ? schemeFromPortalValue(*number) : std::nullopt; });
}

void PortalSystemAppearance::reducedMotionChanged(const QVariant& value) {
    const auto number = portalUInt(value);
    // 1 asks for reduced motion, and any other number is stored as false, which still overrides
    // the animations setting. Only an unreadable value clears it and lets that setting decide.
    apply([&] { portalReducedMotion_ = number ? std::optional<bool>(*number == 1) : std::nullopt; });
}

void PortalSystemAppearance::animationsChanged(const QVariant& value) {
    const auto enabled = portalBool(value);
    apply([&] { animationsEnabled_ = enabled; });
}

void PortalSystemAppearance::readFailed(const QDBusError&) {
    // No portal, or a setting it does not know: the fallbacks stay in force.
}

bool PortalSystemAppearance::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object sees the events of every object in its thread, so
    // `watched` is compared to react just to the application's own copy.
    if (watched == QGuiApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        apply([&] { paletteScheme_ = applicationPaletteScheme(); });
    }
    // The event is passed on, not consumed, so widgets still get their palette change.
    return QObject::eventFilter(watched, event);
}

}  // namespace glimmet
