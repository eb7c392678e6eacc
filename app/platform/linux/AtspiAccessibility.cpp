#include "app/platform/linux/AtspiAccessibility.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QStringList>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <span>

#include "app/platform/linux/AtspiConnection.h"
#include "app/platform/linux/AtspiFocusTracking.h"
#include "app/platform/linux/AtspiKeyBinding.h"
#include "app/platform/linux/AtspiRoleTable.h"
#include "app/platform/linux/AtspiTransport.h"
#include "app/platform/linux/AtspiWire.h"

namespace glimmet {

namespace {

// The registry's list and the programs' processes read after a change, on a pool thread.
constexpr AtSpiTimeout kApplicationsReadAside{500};
// Embedded objects whose selected words one read gathers, at most.
constexpr int kEmbeddedObjectBudget = 64;
// The toolkit name Chromium and Electron programs give on the bus.
const QString kChromiumToolkit = QStringLiteral("Chromium");
// Windows of one application whose attributes are read to reveal their contents, at most.
constexpr std::size_t kRevealedWindows = 16;

// The calls of `calls`, as requests.
std::vector<AtspiTransport::Request> atspiRequestsAhead(
    const std::vector<AtspiAccessibility::CallAhead>& calls) {
    std::vector<AtspiTransport::Request> requests;
    for (const auto& entry : calls) {
        const auto interface = QString::fromStdString(entry.interface);
        const auto member = QString::fromStdString(entry.member);
        if (entry.isProperty) {
            requests.push_back(
                AtspiTransport::Request{kProperties, QStringLiteral("Get"), {interface, member}});
        } else if (entry.argument) {
            requests.push_back(AtspiTransport::Request{interface, member, {*entry.argument}});
        } else {
            requests.push_back(AtspiTransport::Request{interface, member, {}});
        }
    }
    return requests;
}

}  // namespace

AtspiAccessibility::AtspiAccessibility(double devicePixelRatio, Roads roads)
    : link_(std::make_shared<AtspiConnection>()),
      devicePixelRatio_(devicePixelRatio > 0 ? devicePixelRatio : 1.0) {
    link_->owner = this;
    link_->whenConnected = [this] { listenForFocus(); };
    AtspiConnection::start(link_, roads == Roads::direct);
}

AtspiAccessibility::~AtspiAccessibility() {
    const std::lock_guard lock(link_->lock);
    link_->owner = nullptr;
    if (link_->applications) {
        link_->applications->close();
    }
    if (link_->bus && link_->bus->connection.isConnected()) {
        if (listening_) {
            auto& connection = link_->bus->connection;
            connection.disconnect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                  QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
            connection.disconnect(QString(), kRootPath, QStringLiteral("org.a11y.atspi.Event.Object"),
                                  QStringLiteral("ChildrenChanged"), this, SLOT(onApplicationsChanged()));
            connection.disconnect(QStringLiteral("org.freedesktop.DBus"),
                                  QStringLiteral("/org/freedesktop/DBus"),
                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                  this, SLOT(onNameOwnerChanged(QString, QString, QString)));
        }
        QDBusConnection::disconnectFromBus(link_->bus->connection.name());
    }
}

void AtspiAccessibility::listenForFocus() {
    auto& connection = bus().connection;
    listening_ = connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                    QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
    // The registry's own notice of an application joining or leaving, and a connection that goes.
    connection.connect(QString(), kRootPath, QStringLiteral("org.a11y.atspi.Event.Object"),
                       QStringLiteral("ChildrenChanged"), this, SLOT(onApplicationsChanged()));
    connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                       SLOT(onNameOwnerChanged(QString, QString, QString)));
    link_->applications->readAside(kApplicationsReadAside);
}

AtspiTransport* AtspiAccessibility::connected(AtSpiTimeout timeout) const {
    return link_->connected(timeout);
}

AtspiTransport& AtspiAccessibility::bus() const {
    return *link_->bus;
}

bool AtspiAccessibility::hasNoBus() const {
    return link_->hasNoBus();
}

bool AtspiAccessibility::isConnected() const {
    return link_->isConnected();
}

std::int64_t AtspiAccessibility::callsTimedOut() const {
    if (!isConnected()) {
        return 0;
    }
    const std::lock_guard lock(bus().cacheLock);
    return bus().timedOut;
}

std::int64_t AtspiAccessibility::exchanges() const {
    return isConnected() ? bus().exchanges.load() : 0;
}

std::int64_t AtspiAccessibility::directExchanges() const {
    return isConnected() ? bus().directExchanges.load() : 0;
}

bool AtspiAccessibility::hasDirectConnection(const AtSpiElement& application) const {
    return isConnected() && bus().peers.isReady(QString::fromStdString(application.service));
}

void AtspiAccessibility::onApplicationsChanged() {
    link_->applications->changed();
    // The new list and its programs' processes, before a gesture in the program that joined asks.
    link_->applications->readAside(kApplicationsReadAside);
}

void AtspiAccessibility::onNameOwnerChanged(const QString& name, const QString& /*oldOwner*/,
                                            const QString& newOwner) {
    onApplicationsChanged();
    if (newOwner.isEmpty()) {
        bus().peers.left(name);
    }
}

void AtspiAccessibility::onStateChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != QStringLiteral("focused") ||
        arguments[1].toInt() != 1) {
        return;
    }
    focus_.focusMoved(message.service(), message.path());
    // The program's own connection, made long before a gesture in it is read.
    bus().offer(message.service());
    focus_.learnParent(bus().connection, message.service(), message.path());
}

AtspiAccessibility::TranslatedRole AtspiAccessibility::translateRole(const std::string& name) {
    return atspiTranslateRole(name);
}

std::optional<AtspiAccessibility::MenuShortcut> AtspiAccessibility::parseKeyBinding(
    const std::string& binding) {
    return atspiParseKeyBinding(binding);
}

std::optional<std::int32_t> AtspiAccessibility::processID(const AtSpiElement& element, AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return std::nullopt;
    }
    const auto owner = bus().owner(QString::fromStdString(element.service), timeout);
    return owner.pid > 0 ? std::optional(owner.pid) : std::nullopt;
}

AtSpiApplicationLookup AtspiAccessibility::findApplication(std::int32_t pid, AtSpiTimeout timeout) {
    using Presence = AtSpiApplicationLookup::Presence;
    if (connected(timeout) == nullptr) {
        // Without an accessibility bus in the session no program is on it; a bus still being
        // connected to, or one that failed, may hold it.
        return {hasNoBus() ? Presence::absent : Presence::unknown, std::nullopt};
    }
    return link_->applications->find(pid, timeout);
}

namespace {

// The calls one element answers, bundled so the attribute table below stays readable.
class AtspiNode {
  public:
    AtspiNode(
        std::function<std::optional<QVariant>(const QString&, const QString&, const QList<QVariant>&)> call,
        std::function<std::optional<QVariant>(const QString&, const QString&)> property)
        : call_(std::move(call)), property_(std::move(property)) {}

    std::vector<unsigned> states() {
        if (!states_) {
            states_.emplace();
            if (const auto value = call_(kAccessible, QStringLiteral("GetState"), {})) {
                const auto list = qdbus_cast<QList<uint>>(*value);
                states_->assign(list.begin(), list.end());
            }
        }
        return *states_;
    }
    bool has(int state) { return atspiHasState(states(), state); }

    const std::set<std::string>& interfaces() {
        if (!interfaces_ && lookup_) {
            interfaces_ = lookup_();
        }
        if (!interfaces_) {
            interfaces_.emplace();
            if (const auto value = call_(kAccessible, QStringLiteral("GetInterfaces"), {})) {
                for (const auto& name : value->toStringList()) {
                    interfaces_->insert(name.toStdString());
                }
                if (remember_) {
                    remember_(*interfaces_);
                }
            }
        }
        return *interfaces_;
    }

    // An element's interfaces never change: a cache shared across calls.
    void shareInterfaces(std::function<std::optional<std::set<std::string>>()> lookup,
                         std::function<void(const std::set<std::string>&)> remember) {
        lookup_ = std::move(lookup);
        remember_ = std::move(remember);
    }
    bool implements(const QString& interface) { return interfaces().contains(interface.toStdString()); }

    std::optional<std::string> roleName() {
        if (!roleName_) {
            roleName_ = atspiRoleName(call_(kAccessible, QStringLiteral("GetRole"), {}));
            if (!roleName_) {
                return std::nullopt;
            }
        }
        return roleName_;
    }

    bool editable() { return implements(kEditableText) && has(kStateEditable); }

    // Selection 0 as start and end, else the caret as an empty range.
    // Read once per element and call: several attributes derive from it.
    template <typename CallAll>
    std::optional<std::pair<int, int>> selection(const CallAll& callAll) {
        if (!selection_) {
            selection_ = readSelection(callAll);
        }
        return *selection_;
    }

    std::optional<std::pair<int, int>> readSelection(
        const std::function<std::optional<QList<QVariant>>(const QString&, const QString&,
                                                           const QList<QVariant>&)>& callAll) {
        if (!implements(kText)) {
            return std::nullopt;
        }
        const auto count = call_(kText, QStringLiteral("GetNSelections"), {});
        selectionCount_ = count ? count->toInt() : 0;
        if (count && count->toInt() > 0) {
            const auto reply = callAll(kText, QStringLiteral("GetSelection"), {0});
            if (reply && reply->size() >= 2) {
                const int start = reply->at(0).toInt();
                const int end = reply->at(1).toInt();
                return std::pair{std::min(start, end), std::max(start, end)};
            }
        }
        const auto caret = property_(kText, QStringLiteral("CaretOffset"));
        if (caret && caret->toInt() >= 0) {
            return std::pair{caret->toInt(), caret->toInt()};
        }
        return std::nullopt;
    }

    // How many selections the element reported when its selection was read.
    int selectionCount() const { return selectionCount_; }

    std::optional<QString> text(int start, int end) {
        const auto value = call_(kText, QStringLiteral("GetText"), {start, end});
        if (!value) {
            return std::nullopt;
        }
        return value->toString();
    }

  private:
    std::function<std::optional<QVariant>(const QString&, const QString&, const QList<QVariant>&)> call_;
    std::function<std::optional<QVariant>(const QString&, const QString&)> property_;
    std::optional<std::vector<unsigned>> states_;
    std::optional<std::set<std::string>> interfaces_;
    std::function<std::optional<std::set<std::string>>()> lookup_;
    std::function<void(const std::set<std::string>&)> remember_;
    std::optional<std::string> roleName_;
    std::optional<std::optional<std::pair<int, int>>> selection_;
    int selectionCount_ = 0;
};

}  // namespace

std::vector<AtspiAccessibility::CallAhead> AtspiAccessibility::callsAhead(
    const std::vector<std::string>& names, const std::optional<std::set<std::string>>& interfaces) {
    const auto wants = [&](std::initializer_list<const char*> any) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return std::any_of(any.begin(), any.end(), [&](const char* one) { return name == one; });
        });
    };
    // Where the interfaces are not known yet, the calls of an interface the element may lack are
    // sent anyway: such a call only gets an error back.
    const auto mayImplement = [&](const QString& interface) {
        return !interfaces || interfaces->contains(interface.toStdString());
    };
    const std::string accessible = kAccessible.toStdString();
    const std::string text = kText.toStdString();
    std::vector<CallAhead> calls;
    if (wants({"role", "subrole", "selectedText", "value", "url"})) {
        calls.push_back(CallAhead{accessible, "GetRole", false, std::nullopt});
    }
    if (wants({"editable", "focused", "enabled"})) {
        calls.push_back(CallAhead{accessible, "GetState", false, std::nullopt});
    }
    if (!interfaces && wants({"editable", "selectedText", "selectedTextRange", "numberOfCharacters", "value",
                              "position", "size", "menuItemCmdChar", "menuItemCmdModifiers", "url"})) {
        calls.push_back(CallAhead{accessible, "GetInterfaces", false, std::nullopt});
    }
    if (mayImplement(kText)) {
        // The selection's bounds, or the caret where there is none: offsets, never the words.
        if (wants({"selectedText", "selectedTextRange"})) {
            calls.push_back(CallAhead{text, "GetNSelections", false, std::nullopt});
            calls.push_back(CallAhead{text, "GetSelection", false, 0});
            calls.push_back(CallAhead{text, "CaretOffset", true, std::nullopt});
        }
        if (wants({"numberOfCharacters", "value"})) {
            calls.push_back(CallAhead{text, "CharacterCount", true, std::nullopt});
        }
    }
    if (wants({"parent", "parentRole", "parentSubrole"})) {
        calls.push_back(CallAhead{accessible, "Parent", true, std::nullopt});
    }
    if (wants({"title"})) {
        calls.push_back(CallAhead{accessible, "Name", true, std::nullopt});
    }
    if (wants({"description"})) {
        calls.push_back(CallAhead{accessible, "Description", true, std::nullopt});
    }
    return calls;
}

std::optional<AtSpiElement> AtspiAccessibility::focusedApplication(AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return std::nullopt;
    }
    return focus_.focusedApplication(bus(), timeout);
}

std::optional<AtSpiValue> AtspiAccessibility::attribute(const AtSpiElement& element, const std::string& name,
                                                        AtSpiTimeout timeout) {
    auto found = copyAttributes(element, {name}, timeout);
    const auto value = found.find(name);
    if (value == found.end()) {
        return std::nullopt;
    }
    return value->second;
}

AtSpiAttributes AtspiAccessibility::copyAttributes(const AtSpiElement& element,
                                                   const std::vector<std::string>& names,
                                                   AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return {};
    }
    return readAttributes(element, names, timeout, {}, std::nullopt);
}

AtSpiAttributes AtspiAccessibility::readAttributes(const AtSpiElement& element,
                                                   const std::vector<std::string>& names,
                                                   AtSpiTimeout timeout, Answers answered,
                                                   const std::optional<ParentRoleAhead>& parentAhead) {
    AtSpiAttributes answer;
    const auto service = QString::fromStdString(element.service);
    const auto path = AtspiTransport::objectPath(element);
    const auto knownInterfaces = [&]() -> std::optional<std::set<std::string>> {
        const std::lock_guard lock(bus().cacheLock);
        const auto found = bus().interfacesByElement.find(element);
        if (found == bus().interfacesByElement.end()) {
            return std::nullopt;
        }
        return found->second;
    };
    // The answers of the calls sent ahead together, by call; each is taken as often as it is asked.
    Answers ahead = std::move(answered);
    const auto callAll = [&](const QString& interface, const QString& method,
                             const QList<QVariant>& arguments) -> std::optional<QList<QVariant>> {
        if (const auto found = ahead.find(atspiCallKey(interface, method, arguments)); found != ahead.end()) {
            return found->second;
        }
        return bus().call(service, path, interface, method, arguments, timeout);
    };
    const auto call = [&](const QString& interface, const QString& method, const QList<QVariant>& arguments) {
        return AtspiTransport::firstOf(callAll(interface, method, arguments));
    };
    const auto property = [&](const QString& interface, const QString& name) {
        return AtspiTransport::propertyOf(call(kProperties, QStringLiteral("Get"), {interface, name}));
    };
    // Those not answered yet, and the role of the parent the element named before where the
    // parent's role is asked for.
    const bool checksParent = atspiWants(names, "parentRole") || atspiWants(names, "parentSubrole");
    std::vector<AtspiTransport::Request> requests;
    for (auto& request : atspiRequestsAhead(callsAhead(names, knownInterfaces()))) {
        if (!ahead.contains(atspiCallKey(request.interface, request.method, request.arguments))) {
            requests.push_back(std::move(request));
        }
    }
    std::optional<ParentRoleAhead> parentGuess = parentAhead;
    const auto parentPath =
        !parentGuess && checksParent && !requests.empty() ? focus_.knownParent(element) : std::nullopt;
    const auto toolkit = atspiWants(names, "selectedTextBounds") && !requests.empty()
                             ? bus().toolkitAhead(service)
                             : std::nullopt;
    if (toolkit) {
        requests.push_back(*toolkit);
    }
    if (parentPath) {
        requests.push_back(AtspiTransport::Request{kAccessible, QStringLiteral("GetRole"), {}, *parentPath});
    }
    if (requests.size() > 1) {
        auto replies = bus().callTogether(service, path, requests, timeout);
        if (parentPath) {
            parentGuess = ParentRoleAhead{*parentPath, std::move(replies.back())};
            requests.pop_back();
            replies.pop_back();
        }
        if (toolkit) {
            bus().noteToolkit(service, replies.back());
            requests.pop_back();
            replies.pop_back();
        }
        for (std::size_t index = 0; index < requests.size(); ++index) {
            const auto& request = requests[index];
            ahead[atspiCallKey(request.interface, request.method, request.arguments)] =
                std::move(replies[index]);
        }
    }
    AtspiNode node(call, property);
    node.shareInterfaces(knownInterfaces, [&](const std::set<std::string>& interfaces) {
        const std::lock_guard lock(bus().cacheLock);
        if (bus().interfacesByElement.size() >= 4096) {
            bus().interfacesByElement.clear();
        }
        bus().interfacesByElement[element] = interfaces;
    });
    const auto children = [&](const AtSpiElement& of) {
        std::vector<AtSpiElement> list;
        if (const auto value = bus().first(of, kAccessible, QStringLiteral("GetChildren"), {}, timeout)) {
            for (const auto& ref : atspiRefList(*value)) {
                list.push_back(atspiElement(ref));
            }
        }
        return list;
    };
    const auto statesOf = [&](const AtSpiElement& of) {
        std::vector<unsigned> bits;
        if (const auto value = bus().first(of, kAccessible, QStringLiteral("GetState"), {}, timeout)) {
            const auto list = qdbus_cast<QList<uint>>(*value);
            bits.assign(list.begin(), list.end());
        }
        return bits;
    };
    const auto roleOf = [&](const AtSpiElement& of) {
        const auto name = atspiRoleName(bus().first(of, kAccessible, QStringLiteral("GetRole"), {}, timeout));
        return name ? translateRole(*name).role : std::string();
    };
    const auto activeWindow = [&]() -> std::optional<AtSpiElement> {
        const AtSpiElement app{element.service, kRootPath.toStdString()};
        for (const auto& window : children(app)) {
            if (atspiHasState(statesOf(window), kStateActive)) {
                return window;
            }
        }
        return std::nullopt;
    };
    // The parent named now, asked once.
    std::optional<std::optional<AtSpiElement>> parentNow;
    const auto parent = [&]() -> std::optional<AtSpiElement> {
        if (!parentNow) {
            const auto value = property(kAccessible, QStringLiteral("Parent"));
            const auto ref = value ? atspiRefFromVariant(*value) : std::nullopt;
            parentNow = ref ? std::optional(atspiElement(*ref)) : std::nullopt;
            if (*parentNow && (*parentNow)->service == element.service) {
                focus_.noteParent(element, QString::fromStdString((*parentNow)->path));
            }
        }
        return *parentNow;
    };
    // The parent's role, asked once: the answer sent ahead counts only for the parent named now.
    std::optional<std::optional<std::string>> parentRoleNow;
    const auto parentRole = [&]() -> std::optional<std::string> {
        if (!parentRoleNow) {
            const auto of = parent();
            if (!of) {
                parentRoleNow.emplace();
            } else if (parentGuess && of->service == element.service &&
                       QString::fromStdString(of->path) == parentGuess->path) {
                parentRoleNow = atspiRoleName(AtspiTransport::firstOf(parentGuess->role));
            } else {
                parentRoleNow =
                    atspiRoleName(bus().first(*of, kAccessible, QStringLiteral("GetRole"), {}, timeout));
            }
        }
        return *parentRoleNow;
    };
    // The words are read only once the element's role, and its parent's where that was asked for,
    // say no password: a toolkit's password field may hold a text part of its own.
    const auto mayReadWords = [&] {
        if (node.roleName().value_or("") == kPasswordRole) {
            return false;
        }
        return !checksParent || !parent() || parentRole().value_or(kPasswordRole) != kPasswordRole;
    };

    for (const auto& name : names) {
        if (name == "role" || name == "subrole") {
            const auto roleName = node.roleName();
            if (!roleName) {
                continue;
            }
            const auto translated = translateRole(*roleName);
            if (name == "role") {
                answer[name] = translated.role;
            } else if (translated.subrole) {
                answer[name] = *translated.subrole;
            }
        } else if (name == "parentRole" || name == "parentSubrole") {
            if (const auto role = parentRole()) {
                const auto translated = translateRole(*role);
                if (name == "parentRole") {
                    answer[name] = translated.role;
                } else if (translated.subrole) {
                    answer[name] = *translated.subrole;
                }
            }
        } else if (name == "selectedText" || name == "selectedTextRange") {
            if (name == "selectedText" && !mayReadWords()) {
                continue;
            }
            const auto range = node.selection(callAll);
            if (!range) {
                continue;
            }
            if (name == "selectedTextRange") {
                answer[name] = AtSpiRange{range->first, range->second - range->first};
            } else if (range->second > range->first) {
                int budget = kEmbeddedObjectBudget;
                // One selection, already read: only its words are left to ask for, with their
                // bounds where those are wanted.
                if (node.selectionCount() == 1 && atspiWants(names, "selectedTextBounds")) {
                    const bool byEnds = bus().measuresEachCharacter(service);
                    const auto extents = ahead.find(
                        atspiCallKey(kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}));
                    const bool extentsKnown = extents != ahead.end();
                    const auto replies = bus().callTogether(
                        service, path,
                        AtspiTransport::wordsWithBounds(range->first, range->second, byEnds, extentsKnown),
                        timeout);
                    if (const auto words = AtspiTransport::firstOf(replies[0])) {
                        const auto text = expandEmbeddedObjects(element, words->toString(), range->first,
                                                                timeout, 0, budget);
                        if (!text.isEmpty()) {
                            answer[name] = text.toStdString();
                            if (const auto bounds = AtspiTransport::boundsOf(
                                    std::span(replies).subspan(1), byEnds,
                                    extentsKnown ? extents->second : std::nullopt, devicePixelRatio_)) {
                                answer["selectedTextBounds"] = *bounds;
                            }
                        }
                    }
                } else if (node.selectionCount() == 1) {
                    if (const auto words = node.text(range->first, range->second)) {
                        const auto text =
                            expandEmbeddedObjects(element, *words, range->first, timeout, 0, budget);
                        if (!text.isEmpty()) {
                            answer[name] = text.toStdString();
                        }
                    }
                } else if (const auto text = selectedWords(element, timeout, 0, budget)) {
                    answer[name] = text->toStdString();
                }
            } else {
                answer[name] = std::string();
            }
        } else if (name == "editable") {
            if (node.implements(kText)) {
                answer[name] = node.editable();
            }
        } else if (name == "numberOfCharacters") {
            if (node.implements(kText)) {
                if (const auto count = property(kText, QStringLiteral("CharacterCount"))) {
                    answer[name] = static_cast<std::int64_t>(count->toInt());
                }
            }
        } else if (name == "value") {
            if (node.implements(kText) && node.roleName().value_or("") != kPasswordRole) {
                const auto count = property(kText, QStringLiteral("CharacterCount"));
                if (const auto text = node.text(0, std::min(count ? count->toInt() : 0, 100000))) {
                    answer[name] = text->toStdString();
                }
            }
        } else if (name == "parent") {
            if (const auto of = parent()) {
                answer[name] = *of;
            }
        } else if (name == "children" || name == "windows") {
            const std::string menuSuffix = "#menu";
            if (element.path.ends_with(menuSuffix)) {
                const AtSpiElement real{element.service,
                                        element.path.substr(0, element.path.size() - menuSuffix.size())};
                answer[name] = children(real);
                continue;
            }
            // A menu-bar title holds its items itself; present them inside a menu of their own, as
            // the menu walk expects (title -> menu -> items).
            if (node.roleName().value_or("") == "menu") {
                const auto parent = property(kAccessible, QStringLiteral("Parent"));
                const auto ref = parent ? atspiRefFromVariant(*parent) : std::nullopt;
                if (ref && roleOf(atspiElement(*ref)) == "menuBar") {
                    answer[name] =
                        std::vector<AtSpiElement>{AtSpiElement{element.service, element.path + menuSuffix}};
                    continue;
                }
            }
            answer[name] = children(element);
        } else if (name == "title") {
            if (const auto value = property(kAccessible, QStringLiteral("Name"))) {
                answer[name] = value->toString().toStdString();
            }
        } else if (name == "description") {
            if (const auto value = property(kAccessible, QStringLiteral("Description"))) {
                answer[name] = value->toString().toStdString();
            }
        } else if (name == "identifier") {
            if (const auto value = property(kAccessible, QStringLiteral("AccessibleId"))) {
                answer[name] = value->toString().toStdString();
            }
        } else if (name == "position" || name == "size") {
            if (!node.implements(kComponent)) {
                continue;
            }
            if (const auto box =
                    atspiExtentsBox(call(kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}),
                                    devicePixelRatio_)) {
                if (name == "position") {
                    answer[name] = AtSpiPoint{box->x, box->y};
                } else {
                    answer[name] = AtSpiSize{box->width, box->height};
                }
            }
        } else if (name == "focused") {
            const bool focused = node.has(kStateFocused);
            answer[name] = focused;
            // Found without a focus event (the program had the focus before this one listened).
            if (focused) {
                focus_.noteFocused(element);
            }
        } else if (name == "enabled") {
            answer[name] = node.has(kStateEnabled) || node.has(kStateSensitive);
        } else if (name == "menuItemCmdChar" || name == "menuItemCmdModifiers") {
            if (!node.implements(kAction)) {
                continue;
            }
            if (const auto value = call(kAction, QStringLiteral("GetKeyBinding"), {0})) {
                if (const auto shortcut = parseKeyBinding(value->toString().toStdString())) {
                    if (name == "menuItemCmdChar") {
                        answer[name] = shortcut->character;
                    } else {
                        answer[name] = shortcut->modifiers;
                    }
                }
            }
        } else if (name == "url") {
            if (node.roleName().value_or("") == "document web" && node.implements(kDocument)) {
                for (const char* key : {"DocURL", "URI"}) {
                    const auto value =
                        call(kDocument, QStringLiteral("GetAttributeValue"), {QString::fromLatin1(key)});
                    if (value && !value->toString().isEmpty()) {
                        answer[name] = value->toString().toStdString();
                        break;
                    }
                }
            }
        } else if (name == "focusedUIElement") {
            if (element.path != kRootPath.toStdString()) {
                continue;
            }
            std::optional<AtSpiElement> focused = focus_.knownFocused(element);
            if (focused && !atspiHasState(statesOf(*focused), kStateFocused)) {
                focused.reset();
            }
            if (!focused) {
                // A bounded walk of the active window, passing over what is not showing.
                if (const auto window = activeWindow()) {
                    std::deque<AtSpiElement> queue{*window};
                    for (int visited = 0; !queue.empty() && visited < 256; ++visited) {
                        const auto current = queue.front();
                        queue.pop_front();
                        const auto bits = statesOf(current);
                        if (atspiHasState(bits, kStateFocused)) {
                            focused = current;
                            break;
                        }
                        // GTK 4 marks nothing as showing: visible stands in for it there.
                        if (current != *window && !atspiHasState(bits, kStateShowing) &&
                            !atspiHasState(bits, kStateVisible)) {
                            continue;
                        }
                        for (const auto& child : children(current)) {
                            queue.push_back(child);
                        }
                    }
                }
            }
            if (!focused) {
                continue;
            }
            // A document whose selection is one placeholder: follow it down to the child that
            // holds the words, a few levels at most. A selection over several children stays on
            // the document, whose selected text gathers theirs.
            for (int depth = 0; depth < 3; ++depth) {
                AtspiNode holder(
                    [&](const QString& i, const QString& m, const QList<QVariant>& a) {
                        return bus().first(*focused, i, m, a, timeout);
                    },
                    [&](const QString& i, const QString& n) {
                        return bus().property(*focused, i, n, timeout);
                    });
                const auto holderAll = [&](const QString& i, const QString& m, const QList<QVariant>& a) {
                    return bus().call(QString::fromStdString(focused->service),
                                      QString::fromStdString(focused->path), i, m, a, timeout);
                };
                const auto range = holder.selection(holderAll);
                if (!range || range->second - range->first != 1) {
                    break;
                }
                const auto text = holder.text(range->first, range->second);
                if (!text || text->isEmpty() || text->count(kObjectReplacement) != text->size()) {
                    break;
                }
                std::optional<AtSpiElement> next;
                const auto kids = children(*focused);
                for (std::size_t k = 0; k < kids.size() && k < 32 && !next; ++k) {
                    const auto count =
                        bus().first(kids[k], kText, QStringLiteral("GetNSelections"), {}, timeout);
                    if (count && count->toInt() > 0) {
                        next = kids[k];
                    }
                }
                if (!next) {
                    break;
                }
                focused = next;
            }
            answer[name] = *focused;
        } else if (name == "focusedWindow") {
            if (const auto window = activeWindow()) {
                answer[name] = *window;
            }
        } else if (name == "mainWindow") {
            const auto windows = children(AtSpiElement{element.service, kRootPath.toStdString()});
            if (!windows.empty()) {
                answer[name] = windows.front();
            }
        } else if (name == "window") {
            AtSpiElement current = element;
            for (int level = 0; level < 16; ++level) {
                const auto value = bus().property(current, kAccessible, QStringLiteral("Parent"), timeout);
                const auto ref = value ? atspiRefFromVariant(*value) : std::nullopt;
                if (!ref) {
                    break;
                }
                current = atspiElement(*ref);
                if (roleOf(current) == "window") {
                    answer[name] = current;
                    break;
                }
            }
        } else if (name == "menuBar") {
            std::deque<std::pair<AtSpiElement, int>> queue;
            const auto window = activeWindow();
            for (const auto& top : window
                                       ? std::vector<AtSpiElement>{*window}
                                       : children(AtSpiElement{element.service, kRootPath.toStdString()})) {
                queue.emplace_back(top, 0);
            }
            for (int visited = 0; !queue.empty() && visited < 64; ++visited) {
                const auto [current, depth] = queue.front();
                queue.pop_front();
                if (roleOf(current) == "menuBar") {
                    answer[name] = current;
                    break;
                }
                if (depth < 4) {
                    for (const auto& child : children(current)) {
                        queue.emplace_back(child, depth + 1);
                    }
                }
            }
        }
    }
    return answer;
}

std::optional<QString> AtspiAccessibility::selectedWords(const AtSpiElement& element, AtSpiTimeout timeout,
                                                         int depth, int& budget) {
    const auto count = bus().first(element, kText, QStringLiteral("GetNSelections"), {}, timeout);
    const int selections = count ? std::min(count->toInt(), 16) : 0;
    QStringList parts;
    for (int index = 0; index < selections; ++index) {
        const auto bounds =
            bus().call(QString::fromStdString(element.service), QString::fromStdString(element.path), kText,
                       QStringLiteral("GetSelection"), {index}, timeout);
        if (!bounds || bounds->size() < 2) {
            continue;
        }
        const int start = std::min(bounds->at(0).toInt(), bounds->at(1).toInt());
        const int end = std::max(bounds->at(0).toInt(), bounds->at(1).toInt());
        if (end <= start) {
            continue;
        }
        const auto text = bus().first(element, kText, QStringLiteral("GetText"), {start, end}, timeout);
        if (!text) {
            continue;
        }
        const auto words = expandEmbeddedObjects(element, text->toString(), start, timeout, depth, budget);
        if (!words.isEmpty()) {
            parts.push_back(words);
        }
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QLatin1Char('\n'));
}

QString AtspiAccessibility::expandEmbeddedObjects(const AtSpiElement& element, const QString& text, int start,
                                                  AtSpiTimeout timeout, int depth, int& budget) {
    if (!text.contains(kObjectReplacement)) {
        return text;
    }
    std::optional<std::vector<AtSpiElement>> children;
    QString out;
    // Offsets count characters (code points), not UTF-16 units.
    const auto characters = text.toUcs4();
    int previousEmbedded = -2;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t character = characters[i];
        const int offset = start + static_cast<int>(i);
        if (character != 0xFFFC) {
            out.append(QString::fromUcs4(&character, 1));
            continue;
        }
        if (depth >= 3 || budget <= 0) {
            continue;
        }
        --budget;
        const auto link = bus().first(element, QStringLiteral("org.a11y.atspi.Hypertext"),
                                      QStringLiteral("GetLinkIndex"), {offset}, timeout);
        if (!link || link->toInt() < 0) {
            continue;
        }
        if (!children) {
            children.emplace();
            if (const auto value =
                    bus().first(element, kAccessible, QStringLiteral("GetChildren"), {}, timeout)) {
                for (const auto& ref : atspiRefList(*value)) {
                    children->push_back(atspiElement(ref));
                }
            }
        }
        const auto index = static_cast<std::size_t>(link->toInt());
        if (index >= children->size()) {
            continue;
        }
        const auto words = selectedWords((*children)[index], timeout, depth + 1, budget);
        if (!words) {
            continue;
        }
        // Objects side by side are blocks, as paragraphs are; one inside words is inline, as a link.
        if (previousEmbedded == offset - 1 && !out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) {
            out.append(QLatin1Char('\n'));
        }
        out.append(*words);
        previousEmbedded = offset;
    }
    return out;
}

std::optional<AtSpiValue> AtspiAccessibility::parameterizedAttribute(const AtSpiElement& element,
                                                                     const std::string& name,
                                                                     const AtSpiValue& parameter,
                                                                     AtSpiTimeout timeout) {
    const auto* range = std::get_if<AtSpiRange>(&parameter);
    if (connected(timeout) == nullptr || range == nullptr) {
        return std::nullopt;
    }
    const int start = static_cast<int>(range->location);
    const int end = static_cast<int>(range->location + range->length);
    if (name == "stringForRange") {
        const auto role =
            atspiRoleName(bus().first(element, kAccessible, QStringLiteral("GetRole"), {}, timeout));
        if (!role || *role == kPasswordRole) {
            return std::nullopt;
        }
        const auto value = bus().first(element, kText, QStringLiteral("GetText"), {start, end}, timeout);
        if (value) {
            return value->toString().toStdString();
        }
    } else if (name == "boundsForRange") {
        const auto service = QString::fromStdString(element.service);
        const auto path = QString::fromStdString(element.path);
        if (bus().measuresEachCharacter(service)) {
            const auto replies = bus().callTogether(
                service, path, AtspiTransport::boundsRequests(start, end, true, false), timeout);
            if (const auto bounds =
                    AtspiTransport::boundsOf(replies, true, std::nullopt, devicePixelRatio_)) {
                return *bounds;
            }
            return std::nullopt;
        }
        const auto reply = bus().call(service, path, kText, QStringLiteral("GetRangeExtents"),
                                      {start, end, kScreenCoordinates}, timeout);
        if (const auto bounds = atspiRangeExtents(reply, devicePixelRatio_)) {
            return *bounds;
        }
    }
    return std::nullopt;
}

AccessibilityPort::TextAndBounds AtspiAccessibility::textAndBounds(const AtSpiElement& element,
                                                                   const AtSpiValue& range,
                                                                   AtSpiTimeout timeout) {
    TextAndBounds found;
    const auto* span = std::get_if<AtSpiRange>(&range);
    if (connected(timeout) == nullptr || span == nullptr) {
        return found;
    }
    const auto service = QString::fromStdString(element.service);
    std::optional<QVariant> roleNumber;
    // The toolkit's name, where not known yet, goes with the role: it tells how to ask for bounds.
    if (const auto toolkit = bus().toolkitAhead(service)) {
        const auto replies = bus().callTogether(
            service, AtspiTransport::objectPath(element),
            {AtspiTransport::Request{kAccessible, QStringLiteral("GetRole"), {}}, *toolkit}, timeout);
        roleNumber = AtspiTransport::firstOf(replies[0]);
        bus().noteToolkit(service, replies[1]);
    } else {
        roleNumber = bus().first(element, kAccessible, QStringLiteral("GetRole"), {}, timeout);
    }
    const auto role = atspiRoleName(roleNumber);
    if (!role || *role == kPasswordRole) {
        return found;
    }
    const int start = static_cast<int>(span->location);
    const int end = static_cast<int>(span->location + span->length);
    const bool byEnds = bus().measuresEachCharacter(service);
    const auto replies =
        bus().callTogether(service, AtspiTransport::objectPath(element),
                           AtspiTransport::wordsWithBounds(start, end, byEnds, false), timeout);
    if (const auto text = AtspiTransport::firstOf(replies[0])) {
        found.text = text->toString().toStdString();
        if (const auto bounds = AtspiTransport::boundsOf(std::span(replies).subspan(1), byEnds, std::nullopt,
                                                         devicePixelRatio_)) {
            found.bounds = *bounds;
        }
    }
    return found;
}

bool AtspiAccessibility::masksHiddenFields(const AtSpiElement& element) {
    return isConnected() && bus().masksHiddenFields(QString::fromStdString(element.service));
}

bool AtspiAccessibility::isSettable(const AtSpiElement& element, const std::string& name,
                                    AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr || (name != "selectedText" && name != "value")) {
        return false;
    }
    AtspiNode node(
        [&](const QString& i, const QString& m, const QList<QVariant>& a) {
            return bus().first(element, i, m, a, timeout);
        },
        [&](const QString& i, const QString& n) { return bus().property(element, i, n, timeout); });
    return node.editable();
}

bool AtspiAccessibility::setAttribute(const AtSpiElement& element, const std::string& name,
                                      const AtSpiValue& value, AtSpiTimeout timeout) {
    if (name == "manualAccessibility") {
        // The desktop-wide accessibility flag is on already; what may be left is to get the
        // application to hand its windows' contents to the bus.
        return connected(timeout) != nullptr && revealContents(element, timeout);
    }
    const auto* text = std::get_if<std::string>(&value);
    if (connected(timeout) == nullptr || name != "selectedText" || text == nullptr) {
        return false;
    }
    AtspiNode node(
        [&](const QString& i, const QString& m, const QList<QVariant>& a) {
            return bus().first(element, i, m, a, timeout);
        },
        [&](const QString& i, const QString& n) { return bus().property(element, i, n, timeout); });
    if (!node.editable() || node.roleName().value_or(kPasswordRole) == kPasswordRole) {
        return false;
    }
    const auto range = node.selection([&](const QString& i, const QString& m, const QList<QVariant>& a) {
        return bus().call(QString::fromStdString(element.service), QString::fromStdString(element.path), i, m,
                          a, timeout);
    });
    if (!range) {
        return false;
    }
    const auto remove = [&](int from, int to) {
        const auto deleted =
            bus().first(element, kEditableText, QStringLiteral("DeleteText"), {from, to}, timeout);
        return deleted && deleted->toBool();
    };
    if (text->empty()) {
        return range->second <= range->first || remove(range->first, range->second);
    }
    const auto inserted = QString::fromStdString(*text);
    const bool qt = bus().toolkit(element.service, timeout) == QStringLiteral("Qt");
    // The length is in UTF-8 bytes, as the interface defines it (GTK cuts the text there); Qt's
    // bridge cuts at that many UTF-16 units instead.
    const int length = qt ? static_cast<int>(inserted.size()) : static_cast<int>(inserted.toUtf8().size());
    // The new text goes in after the selection before the selection goes: a program that takes the
    // deletion and refuses the insertion must not lose the user's text.
    const auto done = bus().first(element, kEditableText, QStringLiteral("InsertText"),
                                  {range->second, inserted, length}, timeout);
    if (!done || !done->toBool()) {
        return false;
    }
    if (range->second > range->first && !remove(range->first, range->second)) {
        // Offsets count characters (UTF-16 units in Qt's bridge): the insertion is taken back, so
        // the caller's paste finds the selection as it was.
        const int added = qt ? static_cast<int>(inserted.size()) : static_cast<int>(inserted.toUcs4().size());
        remove(range->second, range->second + added);
        return false;
    }
    return true;
}

bool AtspiAccessibility::revealContents(const AtSpiElement& application, AtSpiTimeout timeout) {
    const auto toolkit = bus().toolkit(application.service, timeout);
    if (toolkit.isEmpty()) {
        return false;  // not answering yet: asked again next time
    }
    if (toolkit != kChromiumToolkit) {
        return true;
    }
    // Chromium (Electron too) leaves each window's child a null object, pages included, until a
    // client asks an object for its attributes, as screen readers do; from then on its whole tree
    // is on the bus, windows opened later included.
    const AtSpiElement root{application.service, kRootPath.toStdString()};
    if (!bus().first(root, kAccessible, QStringLiteral("GetAttributes"), {}, timeout)) {
        return false;
    }
    if (const auto windows = bus().first(root, kAccessible, QStringLiteral("GetChildren"), {}, timeout)) {
        const auto list = atspiRefList(*windows);
        for (std::size_t w = 0; w < list.size() && w < kRevealedWindows; ++w) {
            bus().first(atspiElement(list[w]), kAccessible, QStringLiteral("GetAttributes"), {}, timeout);
        }
    }
    return true;
}

std::optional<AtSpiElement> AtspiAccessibility::elementAtPoint(const AtSpiElement& application, double x,
                                                               double y, AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return std::nullopt;
    }
    const int px = static_cast<int>(x * devicePixelRatio_);
    const int py = static_cast<int>(y * devicePixelRatio_);
    if (const auto focused = focusedElementAt(application, px, py, timeout)) {
        return focused;
    }
    return walkToPoint(application, px, py, timeout);
}

std::optional<AtSpiElement> AtspiAccessibility::walkToPoint(const AtSpiElement& application, int px, int py,
                                                            AtSpiTimeout timeout) {
    const auto windows = bus().first(AtSpiElement{application.service, kRootPath.toStdString()}, kAccessible,
                                     QStringLiteral("GetChildren"), {}, timeout);
    if (!windows) {
        return std::nullopt;
    }
    for (const auto& ref : atspiRefList(*windows)) {
        const auto window = atspiElement(ref);
        const auto states = bus().first(window, kAccessible, QStringLiteral("GetState"), {}, timeout);
        if (states) {
            const auto bits = qdbus_cast<QList<uint>>(*states);
            if (!atspiHasState(std::vector<unsigned>(bits.begin(), bits.end()), kStateShowing)) {
                continue;
            }
        }
        if (const auto found = childAtPoint(window, px, py, timeout)) {
            return deepestAtPoint(*found, px, py, timeout);
        }
    }
    return std::nullopt;
}

std::optional<AccessibilityPort::ElementAndAttributes> AtspiAccessibility::describeElementAtPoint(
    const AtSpiElement& application, double x, double y, const std::vector<std::string>& names,
    AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return std::nullopt;
    }
    const int px = static_cast<int>(x * devicePixelRatio_);
    const int py = static_cast<int>(y * devicePixelRatio_);
    const auto focused = focus_.knownFocused(application);
    std::optional<AtSpiElement> found;
    std::optional<ElementAndAttributes> described;
    if (focused) {
        // Nothing here gives words away: offsets, states, roles and references.
        std::vector<AtspiTransport::Request> requests{
            AtspiTransport::Request{kAccessible, QStringLiteral("GetState"), {}},
            AtspiTransport::Request{kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}},
            AtspiTransport::Request{
                kComponent, QStringLiteral("GetAccessibleAtPoint"), {px, py, kScreenCoordinates}}};
        std::optional<std::set<std::string>> interfaces;
        {
            const std::lock_guard lock(bus().cacheLock);
            if (const auto known = bus().interfacesByElement.find(*focused);
                known != bus().interfacesByElement.end()) {
                interfaces = known->second;
            }
        }
        const auto attributeCalls = atspiRequestsAhead(callsAhead(names, interfaces));
        requests.insert(requests.end(), attributeCalls.begin(), attributeCalls.end());
        const auto service = QString::fromStdString(focused->service);
        const auto toolkit =
            atspiWants(names, "selectedTextBounds") ? bus().toolkitAhead(service) : std::nullopt;
        if (toolkit) {
            requests.push_back(*toolkit);
        }
        const auto parentPath = atspiWants(names, "parentRole") ? focus_.knownParent(*focused) : std::nullopt;
        if (parentPath) {
            requests.push_back(
                AtspiTransport::Request{kAccessible, QStringLiteral("GetRole"), {}, *parentPath});
        }
        auto replies = bus().callTogether(service, AtspiTransport::objectPath(*focused), requests, timeout);
        if (toolkit) {
            bus().noteToolkit(service, replies[3 + attributeCalls.size()]);
        }
        found = focusedAnswer(*focused, replies[0], replies[1], replies[2], px, py, timeout);
        if (found && *found == *focused) {
            // The element's extents, of now, for the bounds of words over several lines.
            Answers answered{
                {atspiCallKey(requests[1].interface, requests[1].method, requests[1].arguments), replies[1]}};
            for (std::size_t index = 0; index < attributeCalls.size(); ++index) {
                const auto& request = attributeCalls[index];
                answered[atspiCallKey(request.interface, request.method, request.arguments)] =
                    std::move(replies[3 + index]);
            }
            std::optional<ParentRoleAhead> parentAhead;
            if (parentPath) {
                parentAhead = ParentRoleAhead{*parentPath, std::move(replies.back())};
            }
            return ElementAndAttributes{
                *found, readAttributes(*found, names, timeout, std::move(answered), parentAhead)};
        }
    }
    if (!found) {
        found = walkToPoint(application, px, py, timeout);
    }
    if (!found) {
        return std::nullopt;
    }
    if (found->service != application.service) {
        return ElementAndAttributes{*found, std::nullopt};
    }
    return ElementAndAttributes{*found, readAttributes(*found, names, timeout, {}, std::nullopt)};
}

std::optional<AtSpiElement> AtspiAccessibility::childAtPoint(const AtSpiElement& of, int px, int py,
                                                             AtSpiTimeout timeout) {
    const auto value = bus().first(of, kComponent, QStringLiteral("GetAccessibleAtPoint"),
                                   {px, py, kScreenCoordinates}, timeout);
    const auto ref = value ? atspiRefFromVariant(*value) : std::nullopt;
    return ref ? std::optional<AtSpiElement>(atspiElement(*ref)) : std::nullopt;
}

AtSpiElement AtspiAccessibility::deepestAtPoint(AtSpiElement found, int px, int py, AtSpiTimeout timeout) {
    // Toolkits answer one level at a time.
    for (int depth = 0; depth < 24; ++depth) {
        const auto deeper = childAtPoint(found, px, py, timeout);
        if (!deeper || *deeper == found) {
            break;
        }
        found = *deeper;
    }
    return found;
}

std::optional<AtSpiElement> AtspiAccessibility::focusedElementAt(const AtSpiElement& application, int px,
                                                                 int py, AtSpiTimeout timeout) {
    const auto focused = focus_.knownFocused(application);
    if (!focused) {
        return std::nullopt;
    }
    // One wait where the walk from the window down waits once per level (five in a GTK text view);
    // the answers are those of now, after the press that gave the focus.
    const auto replies = bus().callTogether(
        QString::fromStdString(focused->service), AtspiTransport::objectPath(*focused),
        {AtspiTransport::Request{kAccessible, QStringLiteral("GetState"), {}},
         AtspiTransport::Request{kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}},
         AtspiTransport::Request{
             kComponent, QStringLiteral("GetAccessibleAtPoint"), {px, py, kScreenCoordinates}}},
        timeout);
    return focusedAnswer(*focused, replies[0], replies[1], replies[2], px, py, timeout);
}

std::optional<AtSpiElement> AtspiAccessibility::focusedAnswer(
    const AtSpiElement& focused, const std::optional<QList<QVariant>>& stateReply,
    const std::optional<QList<QVariant>>& extentsReply, const std::optional<QList<QVariant>>& insideReply,
    int px, int py, AtSpiTimeout timeout) {
    const auto states = AtspiTransport::firstOf(stateReply);
    const auto extents = AtspiTransport::firstOf(extentsReply);
    if (!states || !extents) {
        return std::nullopt;
    }
    const auto bits = qdbus_cast<QList<uint>>(*states);
    const std::vector<unsigned> state(bits.begin(), bits.end());
    // GTK 4 marks nothing as showing: visible stands in for it there.
    if (!atspiHasState(state, kStateFocused) ||
        (!atspiHasState(state, kStateShowing) && !atspiHasState(state, kStateVisible))) {
        return std::nullopt;
    }
    const auto [x, y, w, h] = atspiExtents(*extents);
    if (px < x || py < y || px >= x + w || py >= y + h) {
        return std::nullopt;
    }
    const auto inside = AtspiTransport::firstOf(insideReply);
    const auto ref = inside ? atspiRefFromVariant(*inside) : std::nullopt;
    if (!ref || atspiElement(*ref) == focused) {
        return focused;
    }
    return deepestAtPoint(atspiElement(*ref), px, py, timeout);
}

}  // namespace glimmet
