#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <set>

#include "app/platform/AccessibilityPort.h"
#include "app/platform/linux/AtspiAttributeReader.h"
#include "app/platform/linux/AtspiFocusTracking.h"
#include "app/platform/linux/AtspiHitTesting.h"
#include "app/platform/linux/AtspiKeyBinding.h"
#include "app/platform/linux/AtspiRoleTable.h"

class QDBusConnection;
class QDBusMessage;

namespace glimmet {

class AtspiTransport;
struct AtspiConnection;

// The accessibility port on AT-SPI 2, spoken over D-Bus directly so that every call carries its
// own time-out (libatspi has one global time-out). Roles, states and interfaces are translated into
// the port's vocabulary; bounds come in device pixels and are divided by the device pixel ratio.
// The focused element of each application is remembered from focus events and, when unknown, found
// by a bounded walk of the application's active window. Never sets the screen-reader flag.
class AtspiAccessibility final : public QObject, public AccessibilityPort {
    Q_OBJECT

  public:
    // Connects to the accessibility bus named by the session bus, on a pool thread: the creating
    // thread never waits for either bus. A call made meanwhile waits for the connection within its
    // own time-out. `devicePixelRatio` of the primary screen. Create it on a thread with an event
    // loop (focus events arrive there).
    // `roads`: whether a program's calls may go over a connection straight to it (see
    // directExchanges), or all over the bus.
    enum class Roads { direct, busOnly };
    explicit AtspiAccessibility(double devicePixelRatio = 1.0, Roads roads = Roads::direct);
    ~AtspiAccessibility() override;

    // Waits for the connection attempt to end, a few seconds at most: not for the main thread.
    bool isConnected() const;
    // How many calls waited out their whole time-out. An application that lets one call time out
    // is not asked again for a short while, so a hung program costs one time-out per read.
    std::int64_t callsTimedOut() const;
    // How often this object waited for the bus: a call, or calls sent together.
    std::int64_t exchanges() const;
    // Those of them made on a program's own connection rather than through the bus daemon, and
    // whether the application's connection is made. A program may offer one (the GTK bridge
    // does); it is asked for when the program is first focused or read, and made off the caller's
    // thread.
    std::int64_t directExchanges() const;
    bool hasDirectConnection(const AtSpiElement& application) const;

    std::optional<AtSpiElement> focusedApplication(AtSpiTimeout timeout) override;
    AtSpiApplicationLookup findApplication(std::int32_t pid, AtSpiTimeout timeout) override;
    std::optional<std::int32_t> processID(const AtSpiElement& element, AtSpiTimeout timeout) override;
    AtSpiAttributes copyAttributes(const AtSpiElement& element, const std::vector<std::string>& names,
                                   AtSpiTimeout timeout) override;
    std::optional<AtSpiValue> attribute(const AtSpiElement& element, const std::string& name,
                                        AtSpiTimeout timeout) override;
    std::optional<AtSpiValue> parameterizedAttribute(const AtSpiElement& element, const std::string& name,
                                                     const AtSpiValue& parameter,
                                                     AtSpiTimeout timeout) override;
    // The role first; where it is no password, the words and their extents in one wait.
    TextAndBounds textAndBounds(const AtSpiElement& element, const AtSpiValue& range,
                                AtSpiTimeout timeout) override;
    bool masksHiddenFields(const AtSpiElement& element) override;
    bool isSettable(const AtSpiElement& element, const std::string& name, AtSpiTimeout timeout) override;
    bool setAttribute(const AtSpiElement& element, const std::string& name, const AtSpiValue& value,
                      AtSpiTimeout timeout) override;
    std::optional<AtSpiElement> elementAtPoint(const AtSpiElement& application, double x, double y,
                                               AtSpiTimeout timeout) override;
    // Where the application's focused element covers the point, its state, extents and child at the
    // point go out with the calls its attributes need and, where its parent is known from before,
    // the parent's role: one exchange, and one more for the words and their bounds. Every answer
    // is of now; the parent known from before counts only where the element still names it.
    std::optional<ElementAndAttributes> describeElementAtPoint(const AtSpiElement& application, double x,
                                                               double y,
                                                               const std::vector<std::string>& names,
                                                               AtSpiTimeout timeout) override;

    // The role and key-binding tables (AtspiRoleTable, AtspiKeyBinding), as the backend reads them.
    using TranslatedRole = AtspiTranslatedRole;
    static TranslatedRole translateRole(const std::string& atspiRoleName);
    using MenuShortcut = AtspiMenuShortcut;
    static std::optional<MenuShortcut> parseKeyBinding(const std::string& binding);
    // The calls that reading `names` needs whatever the other calls answer (AtspiAttributeReader).
    using CallAhead = AtspiAttributeReader::CallAhead;
    // `interfaces`: the element's interfaces when known from an earlier read.
    static std::vector<CallAhead> callsAhead(const std::vector<std::string>& names,
                                             const std::optional<std::set<std::string>>& interfaces);

  private slots:
    void onStateChanged(const QDBusMessage& message);
    void onActiveDescendantChanged(const QDBusMessage& message);
    void onApplicationsChanged();
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

  private:
    // The hit testing and the attribute reader on the connection made.
    AtspiHitTesting hitTesting();
    AtspiAttributeReader reader();
    // Gets an application that keeps its windows' contents off the bus until asked (Chromium) to
    // put them there; false when it did not answer.
    bool revealContents(const AtSpiElement& application, AtSpiTimeout timeout);

    // The session has no accessibility bus at all; never waits.
    bool hasNoBus() const;
    // The connection once made, or none: after `timeout` while it is still being made.
    AtspiTransport* connected(AtSpiTimeout timeout) const;
    // Only after connected() gave it.
    AtspiTransport& bus() const;
    void listenForFocus();

    const std::shared_ptr<AtspiConnection> link_;
    bool listening_ = false;
    const double devicePixelRatio_;
    AtspiFocusTracking focus_;
};

}  // namespace glimmet
