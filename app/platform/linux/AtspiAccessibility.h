#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "app/platform/AccessibilityPort.h"

class QDBusConnection;
class QDBusMessage;

namespace glimmet {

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
    explicit AtspiAccessibility(double devicePixelRatio = 1.0);
    ~AtspiAccessibility() override;

    // Waits for the connection attempt to end: not for the main thread.
    bool isConnected() const;
    // How many calls waited out their whole time-out. An application that lets one call time out
    // is not asked again for a short while, so a hung program costs one time-out per read.
    std::int64_t callsTimedOut() const;

    std::optional<AXElement> focusedApplication(AXTimeout timeout) override;
    std::optional<AXElement> applicationElement(std::int32_t pid, AXTimeout timeout) override;
    std::optional<std::int32_t> processID(const AXElement& element, AXTimeout timeout) override;
    AXAttributes copyAttributes(const AXElement& element, const std::vector<std::string>& names,
                                AXTimeout timeout) override;
    std::optional<AXValue> attribute(const AXElement& element, const std::string& name,
                                     AXTimeout timeout) override;
    std::optional<AXValue> parameterizedAttribute(const AXElement& element, const std::string& name,
                                                  const AXValue& parameter, AXTimeout timeout) override;
    bool isSettable(const AXElement& element, const std::string& name, AXTimeout timeout) override;
    bool setAttribute(const AXElement& element, const std::string& name, const AXValue& value,
                      AXTimeout timeout) override;
    std::optional<AXElement> elementAtPoint(const AXElement& application, double x, double y,
                                            AXTimeout timeout) override;

    // The port's role name for an AT-SPI role name ("password text" -> "AXSecureTextField").
    struct TranslatedRole {
        std::string role;
        std::optional<std::string> subrole;
    };
    static TranslatedRole translateRole(const std::string& atspiRoleName);
    // A key binding as toolkits write it ("<Control>x", "n;;<Primary><Shift>X") as a command
    // character and the modifier bits beside the command key (0: the plain combination).
    struct MenuShortcut {
        std::string character;
        std::int64_t modifiers = 0;
    };
    static std::optional<MenuShortcut> parseKeyBinding(const std::string& binding);

  private slots:
    void onStateChanged(const QDBusMessage& message);
    void onApplicationsChanged();

  private:
    // Reads the first words and the children of each document in the application's windows.
    void readDocuments(const AXElement& application, AXTimeout timeout);
    // The words of every selection of `element`, one per line, with each placeholder of an
    // embedded object (a paragraph of a web document, a link) replaced by the words selected
    // inside it; `budget` bounds the objects visited.
    std::optional<QString> selectedWords(const AXElement& element, AXTimeout timeout, int depth, int& budget);
    QString expandEmbeddedObjects(const AXElement& element, const QString& text, int start, AXTimeout timeout,
                                  int depth, int& budget);

    class Bus;
    struct Link;
    // The connection once made, or none: after `timeout` while it is still being made.
    Bus* connected(AXTimeout timeout) const;
    // Only after connected() gave it.
    Bus& bus() const;
    void listenForFocus();

    const std::shared_ptr<Link> link_;
    bool listening_ = false;
    const double devicePixelRatio_;
    std::mutex focusLock_;
    // Application bus name -> object path of its last focused element.
    std::map<QString, QString> focusedByApplication_;
    QString lastFocusedApplication_;
};

}  // namespace glimmet
