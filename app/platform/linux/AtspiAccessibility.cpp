/*
 * Finds, reads and edits the interface elements of other programs over the accessibility bus.
 * Requests that take a timeout go through connected() first and give an empty or negative answer
 * without a bus; after that they work on the shared transport from bus(), directly or through a
 * reader, a hit tester or a node made for the one request. Meanwhile signals from the bus keep
 * focus_, the list of applications and the programs' own connections up to date, so that later
 * requests find them prepared. The connection state lives in link_, which is shared, so its lock
 * and owner pointer mark when this object is gone.
 */
#include "app/platform/linux/AtspiAccessibility.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <set>
#include <span>

#include "app/platform/linux/AtspiAttributeReader.h"
#include "app/platform/linux/AtspiConnection.h"
#include "app/platform/linux/AtspiFocusTracking.h"
#include "app/platform/linux/AtspiHitTesting.h"
#include "app/platform/linux/AtspiKeyBinding.h"
#include "app/platform/linux/AtspiNode.h"
#include "app/platform/linux/AtspiRoleTable.h"
#include "app/platform/linux/AtspiTransport.h"
#include "app/platform/linux/AtspiWire.h"

namespace glimmet {

namespace {

// The registry's list and the programs' processes read after a change, on a pool thread.
constexpr AtSpiTimeout kApplicationsReadAside{500};
// The toolkit name Chromium and Electron programs give on the bus.
const QString kChromiumToolkit = QStringLiteral("Chromium");
// Windows of one application whose attributes are read to reveal their contents, at most.
constexpr std::size_t kRevealedWindows = 16;

}  // namespace

// A ratio of zero, below zero or not a number becomes 1.0, so the bounds code gets a positive
// scale. The owner and whenConnected are set before start(), so they are in place for whatever the
// start sets off.
AtspiAccessibility::AtspiAccessibility(double devicePixelRatio, Roads roads)
    : link_(std::make_shared<AtspiConnection>()),
      devicePixelRatio_(devicePixelRatio > 0 ? devicePixelRatio : 1.0) {
    link_->owner = this;
    link_->whenConnected = [this] { listenForFocus(); };
    AtspiConnection::start(link_, roads == Roads::direct);
}

// The owner is cleared under the link's lock, since others may still hold the link after this
// object is gone. The application list is closed before the bus connection is given up.
AtspiAccessibility::~AtspiAccessibility() {
    const std::lock_guard lock(link_->lock);
    link_->owner = nullptr;
    if (link_->applications) {
        link_->applications->close();
    }
    if (link_->bus && link_->bus->connection.isConnected()) {
        // Qt finds a subscription by its arguments, so each disconnect must name the same service,
        // path, interface, signal and slot as its connect in listenForFocus(). A change in one
        // place has to be made in the other.
        if (listening_) {
            auto& connection = link_->bus->connection;
            connection.disconnect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                  QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
            connection.disconnect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                  QStringLiteral("ActiveDescendantChanged"), this,
                                  SLOT(onActiveDescendantChanged(QDBusMessage)));
            connection.disconnect(QString(), kRootPath, QStringLiteral("org.a11y.atspi.Event.Object"),
                                  QStringLiteral("ChildrenChanged"), this, SLOT(onApplicationsChanged()));
            connection.disconnect(QStringLiteral("org.freedesktop.DBus"),
                                  QStringLiteral("/org/freedesktop/DBus"),
                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                  this, SLOT(onNameOwnerChanged(QString, QString, QString)));
        }
        // Qt keeps a named connection in a table of its own until it is removed by name;
        // destroying the QDBusConnection objects alone would leave it there.
        QDBusConnection::disconnectFromBus(link_->bus->connection.name());
    }
}

// Runs as whenConnected, because bus() needs a transport to be there. An empty service and path in
// a match stand for any sender and any object, so focus changes are heard from all programs on the
// bus.
void AtspiAccessibility::listenForFocus() {
    auto& connection = bus().connection;
    // The result of this one is kept as the sign for the destructor that there are subscriptions
    // to undo.
    listening_ = connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                    QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
    connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                       QStringLiteral("ActiveDescendantChanged"), this,
                       SLOT(onActiveDescendantChanged(QDBusMessage)));
    // The registry's own notice of an application joining or leaving, and a connection that goes.
    connection.connect(QString(), kRootPath, QStringLiteral("org.a11y.atspi.Event.Object"),
                       QStringLiteral("ChildrenChanged"), this, SLOT(onApplicationsChanged()));
    connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                       SLOT(onNameOwnerChanged(QString, QString, QString)));
    // The first reading comes after the subscriptions, so a program that joins in between is still
    // announced and not missed.
    link_->applications->readAside(kApplicationsReadAside);
}

AtspiTransport* AtspiAccessibility::connected(AtSpiTimeout timeout) const {
    return link_->connected(timeout);
}

// Dereferences without a check: a caller must have had a yes from connected() or isConnected(), or
// run from a signal that was subscribed once the bus was there.
AtspiTransport& AtspiAccessibility::bus() const {
    return *link_->bus;
}

bool AtspiAccessibility::hasNoBus() const {
    return link_->hasNoBus();
}

bool AtspiAccessibility::isConnected() const {
    return link_->isConnected();
}

// Zero while there is no connection. The count is read under cacheLock, unlike the two exchange
// counters below, which are loaded without a lock.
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

// The bus daemon sends this when a name is taken, handed over or given up, and an empty new owner
// means it was given up. So :1.42 with the new owner empty has its direct connection dropped,
// while a name that appears only renews the application list.
void AtspiAccessibility::onNameOwnerChanged(const QString& name, const QString& /*oldOwner*/,
                                            const QString& newOwner) {
    onApplicationsChanged();
    if (newOwner.isEmpty()) {
        bus().peers.left(name);
    }
}

// The event carries the state's name and 1 for gained or 0 for lost. A loss is passed over, so
// here the focus moves when another element reports that it gained it, with no gap in between.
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

// A list or tree may keep the focus itself and announce the current row this way. The row's
// reference is the fourth argument, wrapped in a variant; events with fewer arguments are dropped.
void AtspiAccessibility::onActiveDescendantChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() < 4) {
        return;
    }
    const auto child = atspiRefFromVariant(arguments[3].value<QDBusVariant>().variant());
    // A program may move the focus only within itself: a reference to another service than the
    // sender's is ignored.
    if (child && child->service == message.service()) {
        focus_.descendantMoved(message.service(), child->path);
    }
}

// Made anew for each request, as is the reader below. Both take bus(), so connected() has to have
// succeeded before.
AtspiHitTesting AtspiAccessibility::hitTesting() {
    return AtspiHitTesting(bus(), focus_, devicePixelRatio_);
}

AtspiAttributeReader AtspiAccessibility::reader() {
    return AtspiAttributeReader(bus(), focus_, devicePixelRatio_);
}

// Uses neither the bus nor a member, and the same goes for the two forwards below, so they work
// without a connection.
AtspiAccessibility::TranslatedRole AtspiAccessibility::translateRole(const std::string& name) {
    return atspiTranslateRole(name);
}

std::optional<AtspiAccessibility::MenuShortcut> AtspiAccessibility::parseKeyBinding(
    const std::string& binding) {
    return atspiParseKeyBinding(binding);
}

std::vector<AtspiAccessibility::CallAhead> AtspiAccessibility::callsAhead(
    const std::vector<std::string>& names, const std::optional<std::set<std::string>>& interfaces) {
    return AtspiAttributeReader::callsAhead(names, interfaces);
}

// The process is that of the connection owning the element's service name. A pid of zero or less
// means it could not be learned and becomes an empty answer.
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

std::optional<AtSpiElement> AtspiAccessibility::focusedApplication(AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return std::nullopt;
    }
    return focus_.focusedApplication(bus(), timeout);
}

// Goes through copyAttributes() with a list of one name. No connection and an attribute the
// element does not give look the same to the caller: both are empty.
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
    return reader().read(element, names, timeout);
}

// Takes only an AtSpiRange. Any other parameter, an unknown name and a call without a usable
// answer all give an empty result.
std::optional<AtSpiValue> AtspiAccessibility::parameterizedAttribute(const AtSpiElement& element,
                                                                     const std::string& name,
                                                                     const AtSpiValue& parameter,
                                                                     AtSpiTimeout timeout) {
    const auto* range = std::get_if<AtSpiRange>(&parameter);
    if (connected(timeout) == nullptr || range == nullptr) {
        return std::nullopt;
    }
    // AT-SPI wants a start and an end that is not included, not a length: location 5 and length 3
    // become 5 and 8, the characters 5, 6 and 7.
    const int start = static_cast<int>(range->location);
    const int end = static_cast<int>(range->location + range->length);
    if (name == "stringForRange") {
        // The role is asked before the text, so the text of a password field is never requested. A
        // role that does not arrive is treated like a password field.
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
        // For such a program several requests go out together and boundsOf() makes one rectangle
        // of the replies; for the others a single GetRangeExtents covers the range.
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

// Takes two exchanges at most where separate requests for text and bounds would need more: first
// the role, then the text and the bounds together. The result stays empty for a password field, an
// unknown role or a missing text; text without bounds is possible.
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
        // Has to be noted before measuresEachCharacter() is asked below, which picks the kind of
        // bounds requests by what is known of the program.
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
        // The first reply is the text and the rest belong to the bounds, in the order
        // wordsWithBounds() lists the requests; hence the subspan from 1.
        found.text = text->toString().toStdString();
        if (const auto bounds = AtspiTransport::boundsOf(std::span(replies).subspan(1), byEnds, std::nullopt,
                                                         devicePixelRatio_)) {
            found.bounds = *bounds;
        }
    }
    return found;
}

// Has no timeout to spend on connecting, so it goes by the present connection and answers false
// without one.
bool AtspiAccessibility::masksHiddenFields(const AtSpiElement& element) {
    return isConnected() && bus().masksHiddenFields(QString::fromStdString(element.service));
}

bool AtspiAccessibility::isSettable(const AtSpiElement& element, const std::string& name,
                                    AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr || (name != "selectedText" && name != "value")) {
        return false;
    }
    // The node does its asking through these two callbacks, one for method calls and one for
    // properties, bound to this element and timeout. They capture by reference, so the node must
    // not outlive this call.
    AtspiNode node(
        [&](const QString& i, const QString& m, const QList<QVariant>& a) {
            return bus().first(element, i, m, a, timeout);
        },
        [&](const QString& i, const QString& n) { return bus().property(element, i, n, timeout); });
    return node.editable();
}

// Handles two names: manualAccessibility, whatever its value, and selectedText with a string,
// which replaces the selection. True for selectedText means that the new text is in and the old
// selection is gone.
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
    // An unknown role counts as a password field here too, so nothing is written when the role did
    // not arrive.
    if (!node.editable() || node.roleName().value_or(kPasswordRole) == kPasswordRole) {
        return false;
    }
    // This callback hands over the whole reply, unlike the two above that give one value, because
    // a selection is a start and an end.
    const auto range = node.selection([&](const QString& i, const QString& m, const QList<QVariant>& a) {
        return bus().call(QString::fromStdString(element.service), QString::fromStdString(element.path), i, m,
                          a, timeout);
    });
    if (!range) {
        return false;
    }
    // A deletion that is not answered counts as failed, just like one the program refuses.
    const auto remove = [&](int from, int to) {
        const auto deleted =
            bus().first(element, kEditableText, QStringLiteral("DeleteText"), {from, to}, timeout);
        return deleted && deleted->toBool();
    };
    // An empty text asks for a plain deletion. With nothing selected there is nothing to do, which
    // is a success.
    if (text->empty()) {
        return range->second <= range->first || remove(range->first, range->second);
    }
    // For the letter a followed by an emoji outside the basic plane, Qt gets a length of 3 and 3
    // added offsets, while other toolkits get a length of 5 bytes and 2 added characters.
    const auto inserted = QString::fromStdString(*text);
    const bool qt = bus().toolkit(element.service, timeout) == QStringLiteral("Qt");
    // The length is in UTF-8 bytes, as the interface defines it (GTK cuts the text there); Qt's
    // bridge cuts at that many UTF-16 units instead.
    const int length = qt ? static_cast<int>(inserted.size()) : static_cast<int>(inserted.toUtf8().size());
    // The new text goes in after the selection before the selection goes: a program that takes the
    // deletion and refuses the insertion must not lose the user's text.
    // Offsets count characters (UTF-16 units in Qt's bridge).
    const int added = qt ? static_cast<int>(inserted.size()) : static_cast<int>(inserted.toUcs4().size());
    // Inserting at the end of the selection leaves the selection's own offsets valid for the
    // deletion. With 4 to 9 selected and three characters to add, they land at 9 to 12; deleting 4
    // to 9 then moves them to 4 to 7.
    const auto done = bus().first(element, kEditableText, QStringLiteral("InsertText"),
                                  {range->second, inserted, length}, timeout);
    // A plain no from the program ends it here, with the selection not yet touched. An answer that
    // never came is a different case, handled next.
    if (done && !done->toBool()) {
        return false;
    }
    if (!done) {
        // No answer in time, yet a busy program may have taken the text: its answer to a read sent
        // after the write says, so the caller's paste never puts the text in a second time.
        const auto there = bus().firstAfterTimeout(element, kText, QStringLiteral("GetText"),
                                                   {range->second, range->second + added}, timeout);
        // The text read back must match the inserted one exactly; a different text or no answer
        // counts as not inserted.
        if (!there || there->toString() != inserted) {
            return false;
        }
    }
    if (range->second > range->first && !remove(range->first, range->second)) {
        // The insertion is taken back, so the caller's paste finds the selection as it was.
        return false;
    }
    return true;
}

// False means that it is worth asking again later, true that nothing is left to do for this
// program. Toolkits other than Chromium's need no such step and give true at once.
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
    // The application's root is asked first, and its answer decides the result. The replies
    // themselves are not used; the asking is what counts.
    if (!bus().first(root, kAccessible, QStringLiteral("GetAttributes"), {}, timeout)) {
        return false;
    }
    // The windows are an extra step: a missing list or a window that does not answer does not
    // change the result. Of 20 windows the first 16 are asked, which limits how long a program
    // with many can hold the caller.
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
    return hitTesting().elementAt(application, x, y, timeout);
}

// Finds the element and reads the named attributes in one request, so the caller needs no
// copyAttributes() after elementAtPoint().
std::optional<AccessibilityPort::ElementAndAttributes> AtspiAccessibility::describeElementAtPoint(
    const AtSpiElement& application, double x, double y, const std::vector<std::string>& names,
    AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return std::nullopt;
    }
    return hitTesting().describeElementAt(application, x, y, names, timeout);
}

}  // namespace glimmet
