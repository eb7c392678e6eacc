#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "app/platform/AccessibilityPort.h"

class QDBusConnection;
class QDBusMessage;
class QDBusPendingCallWatcher;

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

    // The port's role name for an AT-SPI role name ("password text" -> "secureTextField").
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
    // A call on an element that reading `names` needs whatever the other calls answer, so that all
    // of them go out together: a method of an interface ("org.a11y.atspi.Text", "GetNSelections"),
    // or a property read through the properties interface. Nothing that gives text away: text is
    // read only once the role is known not to be a password's.
    struct CallAhead {
        std::string interface;
        std::string member;
        bool isProperty = false;
        // The one integer argument a method takes, if any.
        std::optional<int> argument;
        bool operator==(const CallAhead&) const = default;
    };
    // `interfaces`: the element's interfaces when known from an earlier read.
    static std::vector<CallAhead> callsAhead(const std::vector<std::string>& names,
                                             const std::optional<std::set<std::string>>& interfaces);

  private slots:
    void onStateChanged(const QDBusMessage& message);
    void onApplicationsChanged();
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

  private:
    // Answers of calls already made, by call (interface, member and arguments).
    using Answers = std::map<QString, std::optional<QList<QVariant>>>;
    // A role asked ahead of a parent the element was known to have: the parent's path and its answer.
    struct ParentRoleAhead {
        QString path;
        std::optional<QList<QVariant>> role;
    };
    // copyAttributes with some answers in hand already.
    AtSpiAttributes readAttributes(const AtSpiElement& element, const std::vector<std::string>& names,
                                   AtSpiTimeout timeout, Answers answered,
                                   const std::optional<ParentRoleAhead>& parentAhead);
    // What the focused element's state, extents and child at the point (device pixels) said: the
    // element there, or none where it does not hold the focus or does not cover the point.
    std::optional<AtSpiElement> focusedAnswer(const AtSpiElement& focused,
                                              const std::optional<QList<QVariant>>& states,
                                              const std::optional<QList<QVariant>>& extents,
                                              const std::optional<QList<QVariant>>& inside, int px, int py,
                                              AtSpiTimeout timeout);
    // The walk down from the application's showing windows to the element at the point.
    std::optional<AtSpiElement> walkToPoint(const AtSpiElement& application, int px, int py,
                                            AtSpiTimeout timeout);
    std::optional<AtSpiElement> knownFocused(const AtSpiElement& application);
    // The parent an element named when last asked (a guess, checked against its answer of now).
    std::optional<QString> knownParent(const AtSpiElement& element);
    void noteParent(const AtSpiElement& element, const QString& parentPath);
    // Asks the newly focused element for its parent without waiting, so that a capture on it can
    // send the parent's role with its first exchange.
    void learnParent(const QString& service, const QString& path);
    // Gets an application that keeps its windows' contents off the bus until asked (Chromium) to
    // put them there; false when it did not answer.
    bool revealContents(const AtSpiElement& application, AtSpiTimeout timeout);
    // The application's focused element, or the element under the point inside it, when the
    // focused element is showing, focused and covers the point (device pixels): what the press of
    // a gesture in a text most often left. None where it is not known or does not cover the point.
    std::optional<AtSpiElement> focusedElementAt(const AtSpiElement& application, int px, int py,
                                                 AtSpiTimeout timeout);
    // The child of `of` at the point (device pixels), one level down.
    std::optional<AtSpiElement> childAtPoint(const AtSpiElement& of, int px, int py, AtSpiTimeout timeout);
    // The deepest element at the point at or below `found`.
    AtSpiElement deepestAtPoint(AtSpiElement found, int px, int py, AtSpiTimeout timeout);
    // Remembers `element` as the focused one of its application.
    void noteFocused(const AtSpiElement& element);
    // The words of every selection of `element`, one per line, with each placeholder of an
    // embedded object (a paragraph of a web document, a link) replaced by the words selected
    // inside it; `budget` bounds the objects visited.
    std::optional<QString> selectedWords(const AtSpiElement& element, AtSpiTimeout timeout, int depth,
                                         int& budget);
    QString expandEmbeddedObjects(const AtSpiElement& element, const QString& text, int start,
                                  AtSpiTimeout timeout, int depth, int& budget);

    class Bus;
    struct Link;
    // The process behind an element's connection; `unknown` when the bus did not say and the
    // connection is not known to be gone.
    struct ConnectionOwner {
        std::int32_t pid = 0;
        bool unknown = false;
    };
    ConnectionOwner connectionOwner(const AtSpiElement& element, AtSpiTimeout timeout);
    // The registry's applications read again on a pool thread, for the lookups to come.
    void readApplicationsAside(AtSpiTimeout timeout);
    // The session has no accessibility bus at all; never waits.
    bool hasNoBus() const;
    // The connection once made, or none: after `timeout` while it is still being made.
    Bus* connected(AtSpiTimeout timeout) const;
    // Only after connected() gave it.
    Bus& bus() const;
    void listenForFocus();

    const std::shared_ptr<Link> link_;
    bool listening_ = false;
    const double devicePixelRatio_;
    std::mutex focusLock_;
    // Application bus name -> object path of its last focused element.
    std::map<QString, QString> focusedByApplication_;
    // Element -> object path of the parent it named (same connection).
    std::map<AtSpiElement, QString> parentByElement_;
    // The parent asked of the last focused element; a newer focus drops it.
    std::unique_ptr<QDBusPendingCallWatcher> parentRead_;
    QString lastFocusedApplication_;
};

}  // namespace glimmet
