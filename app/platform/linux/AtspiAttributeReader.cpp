#include "app/platform/linux/AtspiAttributeReader.h"

#include <QDBusArgument>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <span>

#include "app/platform/linux/AtspiKeyBinding.h"
#include "app/platform/linux/AtspiNode.h"
#include "app/platform/linux/AtspiRoleTable.h"
#include "app/platform/linux/AtspiWire.h"

namespace glimmet {

namespace {

// Embedded objects whose selected words one read gathers, at most.
constexpr int kEmbeddedObjectBudget = 64;

}  // namespace

// One read of an element's attributes: the answers sent ahead, the element's calls and what was
// asked once (the parent, its role), and the attributes found so far.
class AtspiAttributeReader::Read {
  public:
    Read(AtspiAttributeReader& reader, const AtSpiElement& element, const std::vector<std::string>& names,
         AtSpiTimeout timeout, Answers answered, const std::optional<ParentRoleAhead>& parentAhead)
        : reader_(reader),
          bus_(reader.bus_),
          element_(element),
          names_(names),
          timeout_(timeout),
          service_(QString::fromStdString(element.service)),
          path_(AtspiTransport::objectPath(element)),
          ahead_(std::move(answered)),
          checksParent_(atspiWants(names, "parentRole") || atspiWants(names, "parentSubrole")),
          parentGuess_(parentAhead),
          node_([this](const QString& interface, const QString& method,
                       const QList<QVariant>& arguments) { return call(interface, method, arguments); },
                [this](const QString& interface, const QString& name) { return property(interface, name); }) {
    }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;

    AtSpiAttributes run() {
        sendAhead();
        node_.shareInterfaces([this] { return knownInterfaces(); },
                              [this](const std::set<std::string>& interfaces) {
                                  const std::lock_guard lock(bus_.cacheLock);
                                  if (bus_.interfacesByElement.size() >= 4096) {
                                      bus_.interfacesByElement.clear();
                                  }
                                  bus_.interfacesByElement[element_] = interfaces;
                              });
        for (const auto& name : names_) {
            readOne(name);
        }
        return std::move(answer_);
    }

  private:
    // Those not answered yet, and the role of the parent the element named before where the
    // parent's role is asked for, sent together.
    void sendAhead() {
        std::vector<AtspiTransport::Request> requests;
        for (auto& request : requestsAhead(callsAhead(names_, knownInterfaces()))) {
            if (!ahead_.contains(atspiCallKey(request.interface, request.method, request.arguments))) {
                requests.push_back(std::move(request));
            }
        }
        const auto parentPath = !parentGuess_ && checksParent_ && !requests.empty()
                                    ? reader_.focus_.knownParent(element_)
                                    : std::nullopt;
        const auto toolkit = atspiWants(names_, "selectedTextBounds") && !requests.empty()
                                 ? bus_.toolkitAhead(service_)
                                 : std::nullopt;
        if (toolkit) {
            requests.push_back(*toolkit);
        }
        if (parentPath) {
            requests.push_back(
                AtspiTransport::Request{kAccessible, QStringLiteral("GetRole"), {}, *parentPath});
        }
        if (requests.size() <= 1) {
            return;
        }
        auto replies = bus_.callTogether(service_, path_, requests, timeout_);
        if (parentPath) {
            parentGuess_ = ParentRoleAhead{*parentPath, std::move(replies.back())};
            requests.pop_back();
            replies.pop_back();
        }
        if (toolkit) {
            bus_.noteToolkit(service_, replies.back());
            requests.pop_back();
            replies.pop_back();
        }
        for (std::size_t index = 0; index < requests.size(); ++index) {
            const auto& request = requests[index];
            ahead_[atspiCallKey(request.interface, request.method, request.arguments)] =
                std::move(replies[index]);
        }
    }

    void readOne(const std::string& name) {
        if (name == "role" || name == "subrole") {
            answerRole(name, node_.roleName(), name == "role");
        } else if (name == "parentRole" || name == "parentSubrole") {
            answerRole(name, parentRole(), name == "parentRole");
        } else if (name == "selectedText" || name == "selectedTextRange") {
            readSelection(name);
        } else if (name == "editable") {
            if (node_.roleName().value_or("") == "table cell") {
                // A cell is edited in the program's own way, seldom through the bus's writes: its
                // state alone tells whether its words may change.
                answer_[name] = node_.has(kStateEditable);
            } else if (node_.implements(kText)) {
                answer_[name] = node_.editable();
            }
        } else if (name == "numberOfCharacters") {
            if (node_.implements(kText)) {
                if (const auto count = property(kText, QStringLiteral("CharacterCount"))) {
                    answer_[name] = static_cast<std::int64_t>(count->toInt());
                }
            }
        } else if (name == "value") {
            readValue(name);
        } else if (name == "parent") {
            if (const auto of = parent()) {
                answer_[name] = *of;
            }
        } else if (name == "children" || name == "windows") {
            readChildren(name);
        } else if (name == "title" || name == "description" || name == "identifier") {
            readName(name);
        } else if (name == "position" || name == "size") {
            readExtents(name);
        } else if (name == "focused") {
            const bool focused = node_.has(kStateFocused);
            answer_[name] = focused;
            // Found without a focus event (the program had the focus before this one listened).
            if (focused) {
                reader_.focus_.noteFocused(element_);
            }
        } else if (name == "enabled") {
            answer_[name] = node_.has(kStateEnabled) || node_.has(kStateSensitive);
        } else if (name == "menuItemCmdChar" || name == "menuItemCmdModifiers") {
            readMenuShortcut(name);
        } else if (name == "url") {
            readUrl(name);
        } else if (name == "focusedUIElement") {
            readFocusedElement(name);
        } else if (name == "focusedWindow") {
            if (const auto window = activeWindow()) {
                answer_[name] = *window;
            }
        } else if (name == "mainWindow") {
            const auto windows = children(AtSpiElement{element_.service, kRootPath.toStdString()});
            if (!windows.empty()) {
                answer_[name] = windows.front();
            }
        } else if (name == "window") {
            readWindow(name);
        } else if (name == "menuBar") {
            readMenuBar(name);
        }
    }

    // An AT-SPI role translated: the port's role where `wantsRole`, else its subrole where it has one.
    void answerRole(const std::string& name, const std::optional<std::string>& atspiRole, bool wantsRole) {
        if (!atspiRole) {
            return;
        }
        const auto translated = atspiTranslateRole(*atspiRole);
        if (wantsRole) {
            answer_[name] = translated.role;
        } else if (translated.subrole) {
            answer_[name] = *translated.subrole;
        }
    }

    void readSelection(const std::string& name) {
        if (name == "selectedText" && !mayReadWords()) {
            return;
        }
        const auto range = node_.selection(
            [this](const QString& interface, const QString& method, const QList<QVariant>& arguments) {
                return callAll(interface, method, arguments);
            });
        if (!range) {
            return;
        }
        if (name == "selectedTextRange") {
            answer_[name] = AtSpiRange{range->first, range->second - range->first};
        } else if (range->second > range->first) {
            readSelectedWords(name, range->first, range->second);
        } else {
            answer_[name] = std::string();
        }
    }

    // The words of the selection from `start` to `end`, and their bounds where those are wanted.
    void readSelectedWords(const std::string& name, int start, int end) {
        int budget = kEmbeddedObjectBudget;
        // One selection, already read: only its words are left to ask for, with their bounds where
        // those are wanted.
        if (node_.selectionCount() == 1 && atspiWants(names_, "selectedTextBounds")) {
            const bool byEnds = bus_.measuresEachCharacter(service_);
            const auto extents =
                ahead_.find(atspiCallKey(kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}));
            const bool extentsKnown = extents != ahead_.end();
            const auto replies = bus_.callTogether(
                service_, path_, AtspiTransport::wordsWithBounds(start, end, byEnds, extentsKnown), timeout_);
            if (const auto words = AtspiTransport::firstOf(replies[0])) {
                const auto text =
                    reader_.expandEmbeddedObjects(element_, words->toString(), start, timeout_, 0, budget);
                if (!text.isEmpty()) {
                    answer_[name] = text.toStdString();
                    if (const auto bounds = AtspiTransport::boundsOf(
                            std::span(replies).subspan(1), byEnds,
                            extentsKnown ? extents->second : std::nullopt, reader_.devicePixelRatio_)) {
                        answer_["selectedTextBounds"] = *bounds;
                    }
                }
            }
        } else if (node_.selectionCount() == 1) {
            if (const auto words = node_.text(start, end)) {
                const auto text = reader_.expandEmbeddedObjects(element_, *words, start, timeout_, 0, budget);
                if (!text.isEmpty()) {
                    answer_[name] = text.toStdString();
                }
            }
        } else if (const auto text = reader_.selectedWords(element_, timeout_, 0, budget)) {
            answer_[name] = text->toStdString();
        }
    }

    void readValue(const std::string& name) {
        if (node_.implements(kText) && node_.roleName().value_or("") != kPasswordRole) {
            const auto count = property(kText, QStringLiteral("CharacterCount"));
            if (const auto text = node_.text(0, std::min(count ? count->toInt() : 0, 100000))) {
                answer_[name] = text->toStdString();
            }
        }
    }

    void readChildren(const std::string& name) {
        const std::string menuSuffix = "#menu";
        if (element_.path.ends_with(menuSuffix)) {
            const AtSpiElement real{element_.service,
                                    element_.path.substr(0, element_.path.size() - menuSuffix.size())};
            answer_[name] = children(real);
            return;
        }
        // A menu-bar title holds its items itself; present them inside a menu of their own, as
        // the menu walk expects (title -> menu -> items).
        if (node_.roleName().value_or("") == "menu") {
            const auto parent = property(kAccessible, QStringLiteral("Parent"));
            const auto ref = parent ? atspiRefFromVariant(*parent) : std::nullopt;
            if (ref && roleOf(atspiElement(*ref)) == "menuBar") {
                answer_[name] =
                    std::vector<AtSpiElement>{AtSpiElement{element_.service, element_.path + menuSuffix}};
                return;
            }
        }
        answer_[name] = children(element_);
    }

    // The title, the description or the identifier: a property of the element's own.
    void readName(const std::string& name) {
        const auto member = name == "title"         ? QStringLiteral("Name")
                            : name == "description" ? QStringLiteral("Description")
                                                    : QStringLiteral("AccessibleId");
        if (const auto value = property(kAccessible, member)) {
            answer_[name] = value->toString().toStdString();
        }
    }

    void readExtents(const std::string& name) {
        if (!node_.implements(kComponent)) {
            return;
        }
        if (const auto box =
                atspiExtentsBox(call(kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}),
                                reader_.devicePixelRatio_)) {
            if (name == "position") {
                answer_[name] = AtSpiPoint{box->x, box->y};
            } else {
                answer_[name] = AtSpiSize{box->width, box->height};
            }
        }
    }

    void readMenuShortcut(const std::string& name) {
        if (!node_.implements(kAction)) {
            return;
        }
        if (const auto value = call(kAction, QStringLiteral("GetKeyBinding"), {0})) {
            if (const auto shortcut = atspiParseKeyBinding(value->toString().toStdString())) {
                if (name == "menuItemCmdChar") {
                    answer_[name] = shortcut->character;
                } else {
                    answer_[name] = shortcut->modifiers;
                }
            }
        }
    }

    void readUrl(const std::string& name) {
        if (node_.roleName().value_or("") == "document web" && node_.implements(kDocument)) {
            for (const char* key : {"DocURL", "URI"}) {
                const auto value =
                    call(kDocument, QStringLiteral("GetAttributeValue"), {QString::fromLatin1(key)});
                if (value && !value->toString().isEmpty()) {
                    answer_[name] = value->toString().toStdString();
                    break;
                }
            }
        }
    }

    // On an application: its focused element, followed down to the child that holds the words.
    void readFocusedElement(const std::string& name) {
        if (element_.path != kRootPath.toStdString()) {
            return;
        }
        // The cell a focused container named holds the focus where it says so itself.
        std::optional<AtSpiElement> focused = reader_.focus_.knownActiveDescendant(element_);
        if (focused && !atspiHasState(statesOf(*focused), kStateFocused)) {
            focused.reset();
        }
        if (!focused) {
            focused = reader_.focus_.knownFocused(element_);
            if (focused && !atspiHasState(statesOf(*focused), kStateFocused)) {
                focused.reset();
            }
        }
        if (!focused) {
            focused = walkToFocused();
        }
        if (!focused) {
            return;
        }
        answer_[name] = followSelection(*focused);
    }

    // A bounded walk of the active window, passing over what is not showing.
    std::optional<AtSpiElement> walkToFocused() {
        const auto window = activeWindow();
        if (!window) {
            return std::nullopt;
        }
        std::deque<AtSpiElement> queue{*window};
        for (int visited = 0; !queue.empty() && visited < 256; ++visited) {
            const auto current = queue.front();
            queue.pop_front();
            const auto bits = statesOf(current);
            if (atspiHasState(bits, kStateFocused)) {
                return current;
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
        return std::nullopt;
    }

    // A document whose selection is one placeholder: follow it down to the child that holds the
    // words, a few levels at most. A selection over several children stays on the document, whose
    // selected text gathers theirs.
    AtSpiElement followSelection(AtSpiElement focused) {
        for (int depth = 0; depth < 3; ++depth) {
            AtspiNode holder(
                [&](const QString& i, const QString& m, const QList<QVariant>& a) {
                    return bus_.first(focused, i, m, a, timeout_);
                },
                [&](const QString& i, const QString& n) { return bus_.property(focused, i, n, timeout_); });
            const auto holderAll = [&](const QString& i, const QString& m, const QList<QVariant>& a) {
                return bus_.call(QString::fromStdString(focused.service),
                                 QString::fromStdString(focused.path), i, m, a, timeout_);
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
            const auto kids = children(focused);
            for (std::size_t k = 0; k < kids.size() && k < 32 && !next; ++k) {
                const auto count = bus_.first(kids[k], kText, QStringLiteral("GetNSelections"), {}, timeout_);
                if (count && count->toInt() > 0) {
                    next = kids[k];
                }
            }
            if (!next) {
                break;
            }
            focused = *next;
        }
        return focused;
    }

    void readWindow(const std::string& name) {
        AtSpiElement current = element_;
        for (int level = 0; level < 16; ++level) {
            const auto value = bus_.property(current, kAccessible, QStringLiteral("Parent"), timeout_);
            const auto ref = value ? atspiRefFromVariant(*value) : std::nullopt;
            if (!ref) {
                break;
            }
            current = atspiElement(*ref);
            if (roleOf(current) == "window") {
                answer_[name] = current;
                break;
            }
        }
    }

    void readMenuBar(const std::string& name) {
        std::deque<std::pair<AtSpiElement, int>> queue;
        const auto window = activeWindow();
        for (const auto& top : window ? std::vector<AtSpiElement>{*window}
                                      : children(AtSpiElement{element_.service, kRootPath.toStdString()})) {
            queue.emplace_back(top, 0);
        }
        for (int visited = 0; !queue.empty() && visited < 64; ++visited) {
            const auto [current, depth] = queue.front();
            queue.pop_front();
            if (roleOf(current) == "menuBar") {
                answer_[name] = current;
                break;
            }
            if (depth < 4) {
                for (const auto& child : children(current)) {
                    queue.emplace_back(child, depth + 1);
                }
            }
        }
    }

    std::optional<std::set<std::string>> knownInterfaces() {
        const std::lock_guard lock(bus_.cacheLock);
        const auto found = bus_.interfacesByElement.find(element_);
        if (found == bus_.interfacesByElement.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    // A call's answer: the one sent ahead where there is one, each taken as often as it is asked.
    std::optional<QList<QVariant>> callAll(const QString& interface, const QString& method,
                                           const QList<QVariant>& arguments) {
        if (const auto found = ahead_.find(atspiCallKey(interface, method, arguments));
            found != ahead_.end()) {
            return found->second;
        }
        return bus_.call(service_, path_, interface, method, arguments, timeout_);
    }

    std::optional<QVariant> call(const QString& interface, const QString& method,
                                 const QList<QVariant>& arguments) {
        return AtspiTransport::firstOf(callAll(interface, method, arguments));
    }

    std::optional<QVariant> property(const QString& interface, const QString& name) {
        return AtspiTransport::propertyOf(call(kProperties, QStringLiteral("Get"), {interface, name}));
    }

    std::vector<AtSpiElement> children(const AtSpiElement& of) {
        std::vector<AtSpiElement> list;
        if (const auto value = bus_.first(of, kAccessible, QStringLiteral("GetChildren"), {}, timeout_)) {
            for (const auto& ref : atspiRefList(*value)) {
                list.push_back(atspiElement(ref));
            }
        }
        return list;
    }

    std::vector<unsigned> statesOf(const AtSpiElement& of) {
        std::vector<unsigned> bits;
        if (const auto value = bus_.first(of, kAccessible, QStringLiteral("GetState"), {}, timeout_)) {
            const auto list = qdbus_cast<QList<uint>>(*value);
            bits.assign(list.begin(), list.end());
        }
        return bits;
    }

    std::string roleOf(const AtSpiElement& of) {
        const auto name = atspiRoleName(bus_.first(of, kAccessible, QStringLiteral("GetRole"), {}, timeout_));
        return name ? atspiTranslateRole(*name).role : std::string();
    }

    std::optional<AtSpiElement> activeWindow() {
        const AtSpiElement app{element_.service, kRootPath.toStdString()};
        for (const auto& window : children(app)) {
            if (atspiHasState(statesOf(window), kStateActive)) {
                return window;
            }
        }
        return std::nullopt;
    }

    // The parent named now, asked once.
    std::optional<AtSpiElement> parent() {
        if (!parentNow_) {
            const auto value = property(kAccessible, QStringLiteral("Parent"));
            const auto ref = value ? atspiRefFromVariant(*value) : std::nullopt;
            parentNow_ = ref ? std::optional(atspiElement(*ref)) : std::nullopt;
            if (*parentNow_ && (*parentNow_)->service == element_.service) {
                reader_.focus_.noteParent(element_, QString::fromStdString((*parentNow_)->path));
            }
        }
        return *parentNow_;
    }

    // The parent's role, asked once: the answer sent ahead counts only for the parent named now.
    std::optional<std::string> parentRole() {
        if (!parentRoleNow_) {
            const auto of = parent();
            if (!of) {
                parentRoleNow_.emplace();
            } else if (parentGuess_ && of->service == element_.service &&
                       QString::fromStdString(of->path) == parentGuess_->path) {
                parentRoleNow_ = atspiRoleName(AtspiTransport::firstOf(parentGuess_->role));
            } else {
                parentRoleNow_ =
                    atspiRoleName(bus_.first(*of, kAccessible, QStringLiteral("GetRole"), {}, timeout_));
            }
        }
        return *parentRoleNow_;
    }

    // The words are read only once the element's role, and its parent's where that was asked for,
    // say no password: a toolkit's password field may hold a text part of its own.
    bool mayReadWords() {
        if (node_.roleName().value_or("") == kPasswordRole) {
            return false;
        }
        return !checksParent_ || !parent() || parentRole().value_or(kPasswordRole) != kPasswordRole;
    }

    AtspiAttributeReader& reader_;
    AtspiTransport& bus_;
    const AtSpiElement& element_;
    const std::vector<std::string>& names_;
    const AtSpiTimeout timeout_;
    const QString service_;
    const QString path_;
    // The answers of the calls sent ahead together, by call.
    Answers ahead_;
    const bool checksParent_;
    std::optional<ParentRoleAhead> parentGuess_;
    AtspiNode node_;
    std::optional<std::optional<AtSpiElement>> parentNow_;
    std::optional<std::optional<std::string>> parentRoleNow_;
    AtSpiAttributes answer_;
};

std::vector<AtspiAttributeReader::CallAhead> AtspiAttributeReader::callsAhead(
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
    if (wants({"role", "subrole", "selectedText", "value", "url", "editable"})) {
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

std::vector<AtspiTransport::Request> AtspiAttributeReader::requestsAhead(
    const std::vector<CallAhead>& calls) {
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

AtspiAttributeReader::AtspiAttributeReader(AtspiTransport& bus, AtspiFocusTracking& focus,
                                           double devicePixelRatio)
    : bus_(bus), focus_(focus), devicePixelRatio_(devicePixelRatio) {}

AtSpiAttributes AtspiAttributeReader::read(const AtSpiElement& element, const std::vector<std::string>& names,
                                           AtSpiTimeout timeout, Answers answered,
                                           const std::optional<ParentRoleAhead>& parentAhead) {
    return Read(*this, element, names, timeout, std::move(answered), parentAhead).run();
}

std::optional<QString> AtspiAttributeReader::selectedWords(const AtSpiElement& element, AtSpiTimeout timeout,
                                                           int depth, int& budget) {
    const auto count = bus_.first(element, kText, QStringLiteral("GetNSelections"), {}, timeout);
    const int selections = count ? std::min(count->toInt(), 16) : 0;
    QStringList parts;
    for (int index = 0; index < selections; ++index) {
        const auto bounds =
            bus_.call(QString::fromStdString(element.service), QString::fromStdString(element.path), kText,
                      QStringLiteral("GetSelection"), {index}, timeout);
        if (!bounds || bounds->size() < 2) {
            continue;
        }
        const int start = std::min(bounds->at(0).toInt(), bounds->at(1).toInt());
        const int end = std::max(bounds->at(0).toInt(), bounds->at(1).toInt());
        if (end <= start) {
            continue;
        }
        const auto text = bus_.first(element, kText, QStringLiteral("GetText"), {start, end}, timeout);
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

QString AtspiAttributeReader::expandEmbeddedObjects(const AtSpiElement& element, const QString& text,
                                                    int start, AtSpiTimeout timeout, int depth, int& budget) {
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
        const auto link = bus_.first(element, QStringLiteral("org.a11y.atspi.Hypertext"),
                                     QStringLiteral("GetLinkIndex"), {offset}, timeout);
        if (!link || link->toInt() < 0) {
            continue;
        }
        if (!children) {
            children.emplace();
            if (const auto value =
                    bus_.first(element, kAccessible, QStringLiteral("GetChildren"), {}, timeout)) {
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

}  // namespace glimmet
