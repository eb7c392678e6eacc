/*
 * Finds what lies under a screen point and which text is selected there, asking other programs
 * through the accessibility port and the windows through the workspace port. A hit test narrows
 * the window list to a few candidate programs, asks each in turn for its element, and hands back
 * that element with the attributes already read, so that later steps can work from them. The
 * extraction step turns one element's attributes into text, rectangle and editability, and the
 * dialog search walks a small tree of elements and applies it to the text ones. Password fields,
 * the program's own windows and programs refused by the rules end a hit test without an element to
 * read. Calls that share a read scope also share one window list, fetched on first use.
 */
#include "app/capture/AtSpiElementProbes.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "app/capture/AtSpiValues.h"
#include "core/actions/AppRulePolicy.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

namespace {

// Absent text and text of whitespace alone count alike, so a selection of two blanks and a newline
// does not end a search as a find.
bool probesIsBlank(const std::optional<std::string>& text) {
    return !text || unicode::trimWhitespaceAndNewlines(*text).empty();
}

// An absent value is in no set. An element without a role is therefore not ruled out by
// nonTextRoles and still gets the settable checks.
bool probesContains(const std::set<std::string>& set, const std::optional<std::string>& value) {
    return value && set.contains(*value);
}

// All four edges belong to the rectangle: with x 100 and width 10, both 100 and 110 are inside.
// Two windows that touch both contain a point on their common edge.
bool probesRectContains(const AtSpiRect& rect, AtSpiPoint point) {
    return point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y &&
           point.y <= rect.y + rect.height;
}

}  // namespace

AtSpiElementProbes::AtSpiElementProbes(AccessibilityPort& accessibility, WorkspacePort& workspace,
                                       std::string selfName)
    : accessibility_(accessibility), workspace_(workspace), selfName_(std::move(selfName)) {}

// Wider than the editable roles by static text and web areas, where words can be selected though
// the element takes no typing. The hit test and the tree search both go by this set.
const std::set<std::string>& AtSpiElementProbes::textRoles() {
    static const std::set<std::string> roles{"textField", "textArea",    "staticText",
                                             "webArea",   "searchField", "comboBox"};
    return roles;
}

// While climbing to an editable ancestor, the two settable calls are spent on these roles alone.
const std::set<std::string>& AtSpiElementProbes::editableRoles() {
    static const std::set<std::string> roles{"textField", "textArea", "comboBox", "searchField"};
    return roles;
}

// A hit on one of these ends as excludedChrome. The value indicator is left out on purpose of the
// set's use: it counts as chrome just under a scroll bar, which the hit test checks by its parent.
const std::set<std::string>& AtSpiElementProbes::chromeRoles() {
    static const std::set<std::string> roles{"scrollBar",   "dockItem", "menuBar",
                                             "menuBarItem", "growArea", "splitter"};
    return roles;
}

// Compared with the subrole, and just for elements whose role is "button"; any other button stays
// an ordinary hit.
const std::set<std::string>& AtSpiElementProbes::windowButtonSubroles() {
    static const std::set<std::string> roles{"closeButton", "minimizeButton", "zoomButton",
                                             "fullScreenButton"};
    return roles;
}

// Containers that end the climb in hasEditableAncestor. An explicit "editable" answer from the
// container itself is taken first, so a stop role that gives one still decides.
const std::set<std::string>& AtSpiElementProbes::ancestorStopRoles() {
    static const std::set<std::string> roles{"window", "application", "scrollArea", "splitGroup",
                                             "sheet",  "drawer",      "toolbar",    "menuBar"};
    return roles;
}

const std::set<std::string>& AtSpiElementProbes::dialogSubroles() {
    static const std::set<std::string> roles{"dialog", "systemDialog", "floatingWindow", "sheet"};
    return roles;
}

// Without includeAllWindows, a hit on any role outside this set, other than a window, gives no
// root to search. Sheets and dialogs are already taken as roots before the set is consulted.
const std::set<std::string>& AtSpiElementProbes::dialogContainerRoles() {
    static const std::set<std::string> roles{"sheet", "dialog", "group", "scrollArea", "splitGroup"};
    return roles;
}

// Controls whose settable "value" says nothing about text: a slider's value can be set, yet no
// words can be written there. The settable checks are skipped for them, but an explicit "editable"
// of true still overrides the set in the editability checks.
const std::set<std::string>& AtSpiElementProbes::nonTextRoles() {
    static const std::set<std::string> roles{"scrollBar",
                                             "splitter",
                                             "valueIndicator",
                                             "slider",
                                             "checkBox",
                                             "switch",
                                             "radioButton",
                                             "radioGroup",
                                             "popUpButton",
                                             "button",
                                             "menuButton",
                                             "incrementor",
                                             "progressIndicator",
                                             "busyIndicator",
                                             "levelIndicator",
                                             "relevanceIndicator",
                                             "colorWell",
                                             "disclosureTriangle",
                                             "dockItem",
                                             "menuBar",
                                             "menuBarItem",
                                             "menu",
                                             "menuItem",
                                             "growArea",
                                             "toolbar",
                                             "tabGroup",
                                             "tab",
                                             "link",
                                             "image",
                                             "sheet",
                                             "drawer",
                                             "window",
                                             "application"};
    return roles;
}

// What extractSelection and the password check read from an element, fetched in one call. The
// character count is not used as a number here; readCell just looks at whether it is present.
const std::vector<std::string>& AtSpiElementProbes::selectionAttributes() {
    static const std::vector<std::string> names{
        "role", "subrole", "selectedText", "selectedTextRange", "editable", "numberOfCharacters"};
    return names;
}

// Tells whether the focused element says something of its own. A bare container merely holds the
// focus somewhere inside: a "group" without "editable" gives false, the same group with "editable"
// true gives true, and a "button" gives true.
bool AtSpiElementProbes::isDescribedFocus(const AtSpiAttributes& attributes) {
    static const std::set<std::string> containers{"window", "application", "group", "scrollArea",
                                                  "splitGroup"};
    const auto role = AtSpiValues::string(attributes, "role");
    if (!role || isSecureTextField(attributes)) {
        return false;
    }
    return !containers.contains(*role) || AtSpiValues::boolean(attributes, "editable").value_or(false);
}

// Steps from a group to the text field or text area directly around it, and returns that parent
// with the requested attributes. It looks one level up and no further.
std::optional<std::pair<AtSpiElement, AtSpiAttributes>> AtSpiElementProbes::textAroundViewport(
    const AtSpiElement& element, const AtSpiAttributes& attributes, const std::vector<std::string>& names) {
    if (AtSpiValues::string(attributes, "role") != "group") {
        return std::nullopt;
    }
    auto parent = AtSpiValues::element(attributes, "parent");
    auto parentRole = AtSpiValues::string(attributes, "parentRole");
    if (!parent || !parentRole) {
        // Both values are read again even if one was there, so that the parent and its role come
        // from the same answer.
        const auto above =
            accessibility_.copyAttributes(element, {"parent", "parentRole"}, AtSpiTimeouts::probe);
        parent = AtSpiValues::element(above, "parent");
        parentRole = AtSpiValues::string(above, "parentRole");
    }
    // An absent role differs from both names, so a parent whose role could not be read is turned
    // down here too.
    if (!parent || (parentRole != "textArea" && parentRole != "textField")) {
        return std::nullopt;
    }
    return std::pair(*parent, accessibility_.copyAttributes(*parent, names, AtSpiTimeouts::focused));
}

// The exclusions outrank the role: role "textArea" with subrole "terminal" gives false, although
// "textArea" is a text role.
bool AtSpiElementProbes::isTextElement(const AtSpiAttributes& attributes) {
    const auto role = AtSpiValues::string(attributes, "role");
    return role && textRoles().contains(*role) && !isTerminalElement(attributes) &&
           !isSecureTextField(attributes);
}

bool AtSpiElementProbes::isTerminalElement(const AtSpiAttributes& attributes) {
    return AtSpiValues::string(attributes, "subrole") == "terminal";
}

bool AtSpiElementProbes::isCell(const AtSpiAttributes& attributes) {
    return AtSpiValues::string(attributes, "role") == "cell";
}

// Either place is enough, since a password field may show as role "textField" with subrole
// "secureTextField".
bool AtSpiElementProbes::isSecureTextField(const AtSpiAttributes& attributes) {
    return AtSpiValues::string(attributes, "role") == "secureTextField" ||
           AtSpiValues::string(attributes, "subrole") == "secureTextField";
}

// Checks the direct parent, because the words of a password field can sit in a child element whose
// own role does not tell. A parent role among the given attributes settles it without a call.
bool AtSpiElementProbes::isInsideSecureField(const AtSpiElement& element, const AtSpiAttributes& attributes) {
    // Read with the element's own attributes, where the backend could.
    if (const auto role = AtSpiValues::string(attributes, "parentRole")) {
        // The parent's role and subrole are put under the plain names so that the same password
        // test serves for both the element and its parent.
        AtSpiAttributes parent{{"role", *role}};
        if (const auto subrole = AtSpiValues::string(attributes, "parentSubrole")) {
            parent.emplace("subrole", *subrole);
        }
        return isSecureTextField(parent);
    }
    // Next best is a parent element among the attributes, which leaves one call for its role;
    // failing that, the parent has to be asked for as well. An element without a parent gives
    // false.
    auto parent = AtSpiValues::element(attributes, "parent");
    if (!parent) {
        parent = AtSpiValues::element(accessibility_.attribute(element, "parent", AtSpiTimeouts::probe));
    }
    return parent && isSecureTextField(
                         accessibility_.copyAttributes(*parent, {"role", "subrole"}, AtSpiTimeouts::probe));
}

// Accessibility measures y downwards from the top, the result upwards from the bottom, with the
// origin at the lower edge. On a screen 1080 high, y 100 with height 20 becomes 1080 - 100 - 20 =
// 960. The height must be that of the primary screen, whose corner both systems start from.
SelectionRect AtSpiElementProbes::convertAXRectToAppKit(const AtSpiRect& rect, double primaryScreenHeight) {
    return SelectionRect{rect.x, primaryScreenHeight - rect.y - rect.height, rect.width, rect.height};
}

// The process id, the element and the kind are set together at the end. If the element or a
// positive id cannot be had, the answer goes back as constructed, with none of them filled in.
AtSpiElementProbes::FocusedApplicationAnswer AtSpiElementProbes::focusedApplication(std::int32_t selfPID,
                                                                                    AtSpiTimeout timeout) {
    FocusedApplicationAnswer answer;
    const auto element = accessibility_.focusedApplication(timeout);
    if (!element) {
        return answer;
    }
    const auto pid = accessibility_.processID(*element, timeout);
    if (!pid || *pid <= 0) {
        return answer;
    }
    answer.pid = *pid;
    answer.element = element;
    answer.kind = *pid == selfPID ? FocusedApplication::self : FocusedApplication::other;
    return answer;
}

// Built from the program's own constants and name, so it needs no workspace lookup and is
// available even when the window list is not.
AppIdentity AtSpiElementProbes::selfIdentity(std::int32_t selfPID) const {
    return AppIdentity{selfPID, std::string(AppRulePolicy::selfBundleIdentifier), selfName_};
}

// The order matters: the scope's target comes first, as its names are already known, then this
// program, then a workspace lookup. A process the workspace does not know keeps its id but has no
// bundle or name, and the rules are then asked with an absent bundle.
AppIdentity AtSpiElementProbes::resolveAppIdentity(std::int32_t pid, const AtSpiReadScope& scope) {
    if (scope.targetPID && *scope.targetPID == pid) {
        return AppIdentity{pid, scope.targetBundleID, scope.targetAppName};
    }
    if (pid == scope.selfPID) {
        return selfIdentity(pid);
    }
    if (const auto app = workspace_.runningApplication(pid)) {
        return AppIdentity{pid, app->bundleID, app->localizedName};
    }
    return AppIdentity{pid, std::nullopt, std::nullopt};
}

// The user's rules hold for automatic triggers; a manual trigger or a scope without rules refuses
// nothing. Protected programs are tested separately by the callers, so a manual trigger does not
// lift that refusal.
bool AtSpiElementProbes::rulesRefuse(const std::optional<std::string>& bundleID,
                                     const AtSpiReadScope& scope) {
    if (scope.isManualTrigger || !scope.rulesConfig) {
        return false;
    }
    // The view points into bundleID and must not be kept beyond this call.
    const std::optional<std::string_view> id =
        bundleID ? std::optional<std::string_view>(*bundleID) : std::nullopt;
    return !AppRulePolicy::shouldAllowAutoTrigger(id, std::nullopt, *scope.rulesConfig);
}

bool AtSpiElementProbes::isExcludedTarget(std::int32_t pid, const std::optional<std::string>& bundleID,
                                          const AtSpiReadScope& scope) const {
    const std::optional<std::string_view> id =
        bundleID ? std::optional<std::string_view>(*bundleID) : std::nullopt;
    // These two refusals come before the rules because they hold for manual triggers as well.
    if (pid == scope.selfPID || AppRulePolicy::isProtectedApp(id)) {
        return true;
    }
    return rulesRefuse(bundleID, scope);
}

// The outer optional in the scope tells whether the workspace was asked, the inner one whether it
// gave a list. A failed fetch is thus remembered and not repeated. The reference points into the
// scope and lives no longer than it does.
const std::optional<std::vector<WindowDescription>>& AtSpiElementProbes::windowList(
    const AtSpiReadScope& scope) {
    if (!scope.windows) {
        scope.windows = workspace_.windowList();
    }
    return *scope.windows;
}

// Lists at most three programs to ask at the point, in the order of the window list. That order
// decides the result, since the walk stops at the first window of this program or when it adds one
// on layer 0. With programs A, B and C on layers 25, 3 and 0, all three are returned; if C comes
// first, C alone.
std::vector<WindowHitCandidate> AtSpiElementProbes::windowHitCandidates(AtSpiPoint point,
                                                                        const AtSpiReadScope& scope) {
    std::vector<WindowHitCandidate> candidates;
    const auto& windows = windowList(scope);
    if (!windows) {
        return candidates;
    }
    for (const auto& window : *windows) {
        if (window.ownerPID < 1) {
            continue;
        }
        const bool isSelf = window.ownerPID == scope.selfPID;
        // The scope can name windows of this program to look through, so that what lies behind
        // them can still be hit.
        if (isSelf && scope.ignoredSelfWindowNumbers.contains(window.number)) {
            continue;
        }
        // A window that is all but transparent does not cover what is behind it. One that reports
        // no alpha is taken as visible.
        if (window.alpha && *window.alpha <= 0.01) {
            continue;
        }
        if (!window.layer || *window.layer < 0) {
            continue;
        }
        // Windows of 2 units or less in either direction are left out even when the point falls on
        // them.
        if (!window.bounds || window.bounds->width <= 2 || window.bounds->height <= 2 ||
            !probesRectContains(*window.bounds, point)) {
            continue;
        }
        if (window.ownerName == "Window Server" || window.ownerName == "Dock") {
            continue;
        }
        if (isSelf) {
            // The walk ends here so that nothing behind this program's window is asked. Programs
            // already listed stay ahead of it and still get their turn.
            candidates.push_back(WindowHitCandidate{window.ownerPID, *window.layer, true});
            break;
        }
        // The application is later asked by process and point, not by window, so a second window
        // of the same program would repeat the same question. The layer of its first listed window
        // stands.
        const bool known = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const WindowHitCandidate& c) { return c.pid == window.ownerPID; });
        if (known) {
            continue;
        }
        candidates.push_back(WindowHitCandidate{window.ownerPID, *window.layer, false});
        if (*window.layer == 0 || candidates.size() >= 3) {
            break;
        }
    }
    return candidates;
}

// Asks the candidates from first to last and returns at the first one that settles the point. No
// value comes back just when there is no candidate and none of this program's own frames holds the
// point; candidates that yield no element end in noElement instead.
std::optional<HitTestOutcome> AtSpiElementProbes::hitTest(AtSpiPoint point, const AtSpiReadScope& scope) {
    using Kind = HitTestOutcome::Kind;
    const auto candidates = windowHitCandidates(point, scope);
    if (candidates.empty()) {
        // Without a candidate, which includes a window list that could not be had, the frames
        // given in the scope still tell whether the point is on this program's own window.
        for (const auto& frame : scope.selfVisibleWindowFramesAX) {
            if (probesRectContains(frame, point)) {
                return HitTestOutcome{Kind::protectedOrExcluded, std::nullopt, selfIdentity(scope.selfPID)};
            }
        }
        return std::nullopt;
    }
    // Asked twice for a candidate: first for the owner of the window, then for the owner of the
    // element found, which may be a different process.
    const auto refused = [&](const AppIdentity& identity) {
        const std::optional<std::string_view> id =
            identity.bundleID ? std::optional<std::string_view>(*identity.bundleID) : std::nullopt;
        return identity.pid == scope.selfPID || AppRulePolicy::isProtectedApp(id) ||
               rulesRefuse(identity.bundleID, scope);
    };
    // The first program above layer 0 that had no element at the point. It names the outcome if no
    // later candidate has one either.
    std::optional<AppIdentity> passedOver;
    // The toolkit takes single-precision coordinates.
    const double x = static_cast<float>(point.x);
    const double y = static_cast<float>(point.y);
    for (const auto& candidate : candidates) {
        AppIdentity identity = candidate.isSelf || candidate.pid == scope.selfPID
                                   ? selfIdentity(scope.selfPID)
                                   : resolveAppIdentity(candidate.pid, scope);
        // Comes before the first accessibility call, so a refused program is not asked for
        // anything.
        if (candidate.isSelf || refused(identity)) {
            return HitTestOutcome{Kind::protectedOrExcluded, std::nullopt, identity};
        }
        // With the selection attributes, whether it holds the keyboard focus: then it is the
        // focused element, and the application need not be asked for that; its parent and the
        // parent's role, for the password field around it; the words' bounds with the words.
        static const std::vector<std::string> hitAttributes = [] {
            auto names = selectionAttributes();
            names.insert(names.end(),
                         {"focused", "parent", "parentRole", "parentSubrole", "selectedTextBounds"});
            return names;
        }();
        const auto app = accessibility_.applicationElement(candidate.pid, AtSpiTimeouts::probe);
        const auto described =
            app ? accessibility_.describeElementAtPoint(*app, x, y, hitAttributes, AtSpiTimeouts::probe)
                : std::nullopt;
        const auto element = described ? std::optional<AtSpiElement>(described->element) : std::nullopt;
        if (!element) {
            // On layer 0 a window without an element ends the search, while one on a higher layer
            // may be an overlay and lets the next candidate be asked.
            if (candidate.layer == 0) {
                return HitTestOutcome{Kind::noElement, std::nullopt, identity};
            }
            if (!passedOver) {
                passedOver = identity;
            }
            continue;
        }
        const auto ownPID = accessibility_.processID(*element, AtSpiTimeouts::probe);
        // A window can show content of another process. The identity then becomes that of the
        // element's owner and has to pass the refusal again; if its id cannot be read, the
        // window's owner stands.
        if (ownPID && *ownPID > 0 && *ownPID != candidate.pid) {
            identity = resolveAppIdentity(*ownPID, scope);
        }
        if (refused(identity)) {
            return HitTestOutcome{Kind::protectedOrExcluded, std::nullopt, identity};
        }
        // The answer at the point may bring the element without its attributes, which then cost a
        // separate read of the same names.
        const auto attributes = described->attributes ? *described->attributes
                                                      : accessibility_.copyAttributes(*element, hitAttributes,
                                                                                      AtSpiTimeouts::probe);
        if (isSecureTextField(attributes)) {
            return HitTestOutcome{Kind::secureField, std::nullopt, identity};
        }
        const auto role = AtSpiValues::string(attributes, "role");
        HitTestOutcome found{Kind::element, HitElementInfo{*element, attributes, identity}, identity};
        // An element without a role is handled like text, so it too gets the check of its parent
        // for a password field.
        if (!role || textRoles().contains(*role)) {
            if (isInsideSecureField(*element, attributes)) {
                return HitTestOutcome{Kind::secureField, std::nullopt, identity};
            }
            // Records that the parent was looked at. For other roles the check is not made and the
            // flag is left unset.
            found.hit->parentNotSecure = true;
            return found;
        }
        if (chromeRoles().contains(*role)) {
            return HitTestOutcome{Kind::excludedChrome, std::nullopt, identity};
        }
        // The thumb of a scroll bar is chrome, while the same role under a slider stays an
        // ordinary hit, so the parent has to decide.
        if (*role == "valueIndicator") {
            const auto parent =
                AtSpiValues::element(accessibility_.attribute(*element, "parent", AtSpiTimeouts::probe));
            if (parent && AtSpiValues::string(accessibility_.attribute(
                              *parent, "role", AtSpiTimeouts::probe)) == "scrollBar") {
                return HitTestOutcome{Kind::excludedChrome, std::nullopt, identity};
            }
        }
        if (*role == "button" &&
            probesContains(windowButtonSubroles(), AtSpiValues::string(attributes, "subrole"))) {
            return HitTestOutcome{Kind::excludedChrome, std::nullopt, identity};
        }
        return found;
    }
    if (passedOver) {
        return HitTestOutcome{Kind::noElement, std::nullopt, *passedOver};
    }
    return std::nullopt;
}

// Asks for the bounds of a range in the form the element itself gave it: a character range with
// "boundsForRange", a marker range with "boundsForTextMarkerRange".
std::optional<SelectionRect> AtSpiElementProbes::screenRect(const std::string& attribute,
                                                            const AtSpiElement& element,
                                                            const AtSpiValue& range,
                                                            double primaryScreenHeight) {
    return rectOnScreen(
        accessibility_.parameterizedAttribute(element, attribute, range, AtSpiTimeouts::probe),
        primaryScreenHeight);
}

// Turns a reported value into a usable rectangle or nothing, so a caller can take any result as a
// real place on the screen.
std::optional<SelectionRect> AtSpiElementProbes::rectOnScreen(const std::optional<AtSpiValue>& value,
                                                              double primaryScreenHeight) {
    if (!value) {
        return std::nullopt;
    }
    const auto* rect = std::get_if<AtSpiRect>(&*value);
    // The coordinates need this test of their own, because the size limits below do not look at x
    // and y.
    if (rect == nullptr || !std::isfinite(rect->x) || !std::isfinite(rect->y) ||
        !std::isfinite(rect->width) || !std::isfinite(rect->height)) {
        return std::nullopt;
    }
    // The limits are exclusive: a caret of width 0 is dropped, a width of 3999 passes and 4000
    // does not. The position is not limited, as screens left of or above the primary one have
    // negative coordinates.
    if (!(rect->width > 0 && rect->width < 4000 && rect->height > 0 && rect->height < 2000)) {
        return std::nullopt;
    }
    return convertAXRectToAppKit(*rect, primaryScreenHeight);
}

// Looks for the words in three places, each tried when the ones before gave none: the selected
// text, the character range, and the text marker range. The rectangle is taken from the source
// that fits the words, and editability is settled last because it depends on whether there are
// any.
ElementSelectionExtraction AtSpiElementProbes::extractSelection(const AtSpiElement& element,
                                                                const AtSpiAttributes& attributes,
                                                                double primaryScreenHeight) {
    const auto role = AtSpiValues::string(attributes, "role");
    const auto editableAttribute = AtSpiValues::boolean(attributes, "editable");
    bool editable = false;
    // The element's own answer, even false, spares the settable calls. Without one, a settable
    // value or selection counts as editable, except for the non-text roles.
    if (editableAttribute) {
        editable = *editableAttribute;
    } else if (!probesContains(nonTextRoles(), role)) {
        editable = accessibility_.isSettable(element, "value", AtSpiTimeouts::probe) ||
                   accessibility_.isSettable(element, "selectedText", AtSpiTimeouts::probe);
    }

    ElementSelectionExtraction result;
    result.text = AtSpiValues::string(attributes, "selectedText");
    // The raw value is kept beside the parsed range, as it is the raw one that goes back to the
    // port; the parsed one just gives the length.
    const auto rangeValue = attributes.find("selectedTextRange");
    const auto range = AtSpiValues::range(attributes, "selectedTextRange");
    const bool haveRangeValue = rangeValue != attributes.end();
    // The words of the range come with their bounds, in one exchange where the bus allows.
    std::optional<AccessibilityPort::TextAndBounds> readWithBounds;
    // Skipped when the words are already there. A range of 1 to 200000 is read; a longer one falls
    // through to the marker range below.
    if ((!result.text || result.text->empty()) && haveRangeValue && range && range->length >= 1 &&
        range->length <= 200000) {
        readWithBounds = accessibility_.textAndBounds(element, rangeValue->second, AtSpiTimeouts::probe);
        const auto text = AtSpiValues::string(readWithBounds->text);
        if (text && !text->empty()) {
            result.text = text;
        }
    }

    const bool haveText = result.text && !result.text->empty();
    // Separates "nothing is selected", told by a range of length 0, from an element that gave no
    // usable range, where this stays false.
    result.toldNoSelection = !haveText && range && range->length == 0;
    bool readMarkers = false;
    bool textOpen = false;
    if (haveText && haveRangeValue) {
        const auto boundsWithWords = attributes.find("selectedTextBounds");
        // Bounds that came with the attributes belong to the words that came with them. If the
        // words were read through the range instead, the bounds of that exchange are used, and
        // only when neither is there does it take another call.
        if (range && range->length > 0 && !readWithBounds && boundsWithWords != attributes.end()) {
            result.selectionRect = rectOnScreen(boundsWithWords->second, primaryScreenHeight);
        } else if (range && range->length > 0) {
            result.selectionRect = readWithBounds ? rectOnScreen(readWithBounds->bounds, primaryScreenHeight)
                                                  : screenRect("boundsForRange", element, rangeValue->second,
                                                               primaryScreenHeight);
        } else {
            // There are words, but the range is empty or unreadable and cannot place them, so the
            // markers are used for the rectangle alone.
            readMarkers = true;
        }
    } else if (haveText) {
        readMarkers = true;
    } else if (!(range && range->length == 0)) {
        // Neither words nor an empty range: the markers have to supply both text and place. An
        // empty range skips this, as the element has already said that nothing is selected.
        readMarkers = true;
        textOpen = true;
    }
    if (readMarkers) {
        const auto markers =
            accessibility_.attribute(element, "selectedTextMarkerRange", AtSpiTimeouts::probe);
        if (markers) {
            // Text from the markers fills a gap and does not replace words already found.
            if (textOpen) {
                const auto text = AtSpiValues::string(accessibility_.parameterizedAttribute(
                    element, "stringForTextMarkerRange", *markers, AtSpiTimeouts::probe));
                if (text && !text->empty()) {
                    result.text = text;
                }
            }
            // Bounds are asked for when there are words to place, so an empty marker range costs
            // no further call.
            if (result.text && !result.text->empty()) {
                result.selectionRect =
                    screenRect("boundsForTextMarkerRange", element, *markers, primaryScreenHeight);
            }
        }
    }

    if (editable) {
        // Blank text settles to false before the climb through the ancestors, which can take many
        // calls. Without an "editable" answer any remaining role may climb; with an explicit false
        // just static text does, since it can be the inner part of an editable field.
        result.isEditable = true;
    } else if (probesIsBlank(result.text) || role == "webArea" || probesContains(nonTextRoles(), role)) {
        result.isEditable = false;
    } else if (!editableAttribute) {
        result.isEditable = hasEditableAncestor(element);
    } else {
        result.isEditable = role == "staticText" && hasEditableAncestor(element);
    }
    return result;
}

// Reads a cell as a whole, not a selection inside it: its value becomes the text and its frame the
// rectangle.
ElementSelectionExtraction AtSpiElementProbes::readCell(const AtSpiElement& cell,
                                                        const AtSpiAttributes& attributes,
                                                        double primaryScreenHeight, AtSpiTimeout timeout) {
    const auto more = accessibility_.copyAttributes(cell, {"value", "title", "position", "size"}, timeout);
    ElementSelectionExtraction result;
    // A value that is present decides, even if it is empty or not a string; the title is not tried
    // after it.
    if (more.contains("value")) {
        result.text = AtSpiValues::string(more, "value");
    } else if (!attributes.contains("numberOfCharacters")) {
        // A cell without a text of its own is known by its name; one whose text did not come in
        // time is not known by its address.
        result.text = AtSpiValues::string(more, "title");
    }
    const auto position = more.find("position");
    const auto size = more.find("size");
    // Position and size arrive apart and both must have the expected type. The joined frame passes
    // the same limits as a selection's bounds, so an oversized cell keeps its text but has no
    // rectangle.
    if (position != more.end() && size != more.end()) {
        const auto* origin = std::get_if<AtSpiPoint>(&position->second);
        const auto* extent = std::get_if<AtSpiSize>(&size->second);
        if (origin != nullptr && extent != nullptr) {
            result.selectionRect = rectOnScreen(
                AtSpiRect{origin->x, origin->y, extent->width, extent->height}, primaryScreenHeight);
        }
    }
    // No settable calls here: a cell that does not say it is editable counts as not editable.
    result.isEditable = AtSpiValues::boolean(attributes, "editable").value_or(false);
    return result;
}

// Decides editability without looking at text. Cheap answers come first, then up to two settable
// calls, and the climb last. The flag governs the climb for every role, not just static text:
// without an "editable" answer any role but a web area may climb.
bool AtSpiElementProbes::isEditableElement(const AtSpiElement& element,
                                           const std::optional<std::string>& role,
                                           std::optional<bool> editableAttribute,
                                           bool allowStaticTextAncestor) {
    if (editableAttribute) {
        if (*editableAttribute) {
            return true;
        }
        return allowStaticTextAncestor && role == "staticText" && hasEditableAncestor(element);
    }
    if (probesContains(nonTextRoles(), role)) {
        return false;
    }
    if (accessibility_.isSettable(element, "value", AtSpiTimeouts::probe) ||
        accessibility_.isSettable(element, "selectedText", AtSpiTimeouts::probe)) {
        return true;
    }
    if (!allowStaticTextAncestor || role == "webArea") {
        return false;
    }
    return hasEditableAncestor(element);
}

// Climbs at most four parents. A level can cost four calls, for the parent, its attributes and two
// settable checks, so the worst case is sixteen, each with its own time-out.
bool AtSpiElementProbes::hasEditableAncestor(const AtSpiElement& element) {
    AtSpiElement current = element;
    for (int level = 0; level < 4; ++level) {
        const auto parent =
            AtSpiValues::element(accessibility_.attribute(current, "parent", AtSpiTimeouts::probe));
        if (!parent) {
            return false;
        }
        const auto attributes =
            accessibility_.copyAttributes(*parent, {"role", "editable"}, AtSpiTimeouts::probe);
        // An explicit answer ends the climb either way; a parent that says false is not overruled
        // by one further up.
        if (const auto editable = AtSpiValues::boolean(attributes, "editable")) {
            return *editable;
        }
        const auto role = AtSpiValues::string(attributes, "role");
        if (probesContains(editableRoles(), role) &&
            (accessibility_.isSettable(*parent, "value", AtSpiTimeouts::probe) ||
             accessibility_.isSettable(*parent, "selectedText", AtSpiTimeouts::probe))) {
            return true;
        }
        // Tested after the checks above, so the stopping container is still examined itself before
        // the climb ends.
        if (role == "webArea" || probesContains(ancestorStopRoles(), role)) {
            return false;
        }
        current = *parent;
    }
    return false;
}

// Adds the place to search for one hit. It appends to roots already collected and skips equal
// elements, so two hits in the same sheet lead to one search.
void AtSpiElementProbes::collectDialogRoots(const std::optional<HitElementInfo>& info,
                                            std::vector<AtSpiElement>& roots, bool includeAllWindows) {
    const auto add = [&](const AtSpiElement& element) {
        if (std::find(roots.begin(), roots.end(), element) == roots.end()) {
            roots.push_back(element);
        }
    };
    if (!info) {
        return;
    }
    const auto role = AtSpiValues::string(info->attributes, "role");
    if (!role) {
        return;
    }
    if (*role == "sheet" || *role == "dialog") {
        add(info->element);
        return;
    }
    if (*role == "window") {
        if (includeAllWindows ||
            probesContains(dialogSubroles(), AtSpiValues::string(info->attributes, "subrole"))) {
            add(info->element);
        }
        return;
    }
    if (!includeAllWindows && !dialogContainerRoles().contains(*role)) {
        return;
    }
    const auto window =
        AtSpiValues::element(accessibility_.attribute(info->element, "window", AtSpiTimeouts::probe));
    // If the window cannot be had, the hit element itself serves as the root.
    if (!window) {
        add(info->element);
        return;
    }
    if (includeAllWindows) {
        add(*window);
        return;
    }
    const auto attributes = accessibility_.copyAttributes(*window, {"role", "subrole"}, AtSpiTimeouts::probe);
    // In an ordinary window the search stays within the group or scroll area that was hit. A split
    // group there adds nothing.
    if (probesContains(dialogSubroles(), AtSpiValues::string(attributes, "subrole"))) {
        add(*window);
    } else if (*role == "group" || *role == "scrollArea") {
        add(info->element);
    }
}

// Tries the roots of the first hit before those of the second. The application's own windows are
// looked at just when neither hit gave a root.
std::optional<ElementSelectionExtraction> AtSpiElementProbes::findSelectionInDialogs(
    const AtSpiElement& appElement, const std::optional<HitElementInfo>& hitInfo,
    const std::optional<HitElementInfo>& secondaryHitInfo, bool includeAllWindows,
    double primaryScreenHeight) {
    std::vector<AtSpiElement> roots;
    collectDialogRoots(hitInfo, roots, includeAllWindows);
    collectDialogRoots(secondaryHitInfo, roots, includeAllWindows);
    if (roots.empty()) {
        // From the most to the least specific: the focused window, the main window, then the first
        // in the list. The next is asked for when the one before is absent.
        auto window = AtSpiValues::element(
            accessibility_.attribute(appElement, "focusedWindow", AtSpiTimeouts::focused));
        if (!window) {
            window = AtSpiValues::element(
                accessibility_.attribute(appElement, "mainWindow", AtSpiTimeouts::focused));
        }
        if (!window) {
            const auto windows = AtSpiValues::elements(
                accessibility_.attribute(appElement, "windows", AtSpiTimeouts::focused));
            if (!windows.empty()) {
                window = windows.front();
            }
        }
        if (window) {
            const auto attributes =
                accessibility_.copyAttributes(*window, {"role", "subrole"}, AtSpiTimeouts::probe);
            if (includeAllWindows ||
                probesContains(dialogSubroles(), AtSpiValues::string(attributes, "subrole"))) {
                roots.push_back(*window);
            } else {
                // An ordinary window is not searched itself, but a sheet attached to it is; its
                // first eight children are looked at for one.
                const auto children = AtSpiValues::elements(
                    accessibility_.attribute(*window, "children", AtSpiTimeouts::probe));
                for (std::size_t i = 0; i < children.size() && i < 8; ++i) {
                    if (AtSpiValues::string(
                            accessibility_.attribute(children[i], "role", AtSpiTimeouts::probe)) == "sheet") {
                        roots.push_back(children[i]);
                        break;
                    }
                }
            }
        }
    }
    // The first root with text ends the search, so the order in which the roots were added is
    // their priority.
    for (const auto& root : roots) {
        if (auto found = searchSelection(root, primaryScreenHeight)) {
            return found;
        }
    }
    return std::nullopt;
}

// Goes breadth first, so text near the root is found before deeper text. It reads at most 24
// elements, the root included, down to depth 3, which bounds the number of calls to the other
// program.
std::optional<ElementSelectionExtraction> AtSpiElementProbes::searchSelection(const AtSpiElement& root,
                                                                              double primaryScreenHeight) {
    static const std::set<std::string> expandable{"window",     "sheet",      "dialog", "group",
                                                  "scrollArea", "splitGroup", "unknown"};
    constexpr std::size_t limit = 24;
    std::deque<std::pair<AtSpiElement, int>> queue{{root, 0}};
    std::size_t visited = 0;
    while (!queue.empty() && visited < limit) {
        // This is a copy of the entry; a reference would dangle after the pop.
        const auto [node, depth] = queue.front();
        queue.pop_front();
        ++visited;
        const auto attributes =
            accessibility_.copyAttributes(node, selectionAttributes(), AtSpiTimeouts::probe);
        // Skips the field together with its children, since they would not be queued after this.
        if (isSecureTextField(attributes)) {
            continue;
        }
        const auto role = AtSpiValues::string(attributes, "role");
        if (probesContains(textRoles(), role)) {
            auto extraction = extractSelection(node, attributes, primaryScreenHeight);
            // A text element without a selection does not end the search; it goes on to the other
            // elements.
            if (!probesIsBlank(extraction.text)) {
                return extraction;
            }
        }
        // The root is opened whatever its role. At depths 1 and 2 the role must be a container,
        // and elements at depth 3 are read but not opened.
        const bool expand = depth == 0 || (depth <= 2 && probesContains(expandable, role));
        if (!expand || depth >= 3) {
            continue;
        }
        const auto children =
            AtSpiValues::elements(accessibility_.attribute(node, "children", AtSpiTimeouts::probe));
        // Keeps the waiting entries at 24 at most: with 20 waiting, 4 more children are taken and
        // the rest are dropped.
        const std::size_t room = queue.size() < limit ? limit - queue.size() : 0;
        for (std::size_t i = 0; i < children.size() && i < room; ++i) {
            queue.emplace_back(children[i], depth + 1);
        }
    }
    return std::nullopt;
}

// Decides whether the place under the pointer can take text, given that the selection is editable.
// Results passed in are used before new calls are made, and the frame of the focused element is
// the last resort.
bool AtSpiElementProbes::evaluateHitTargetEditable(const std::optional<AtSpiElement>& focusedElement,
                                                   bool isEditable, bool focusedIsHit,
                                                   const std::optional<HitElementInfo>& hitInfo,
                                                   Evaluated hitTargetEditability, Evaluated parentEditable,
                                                   AtSpiPoint mousePoint) {
    // Kept as a function because it costs a call; the branches below run it just where the answer
    // depends on it.
    const auto focusedContains = [&] {
        return focusedElement && elementFrameContains(*focusedElement, mousePoint);
    };
    if (!isEditable) {
        return false;
    }
    if (!hitInfo) {
        return focusedContains();
    }
    const auto role = AtSpiValues::string(hitInfo->attributes, "role");
    const auto editable = AtSpiValues::boolean(hitInfo->attributes, "editable");
    // The comparison with true also holds for an absent answer, so a button that does not say it
    // is editable is turned down.
    if (probesContains(nonTextRoles(), role) && editable != true) {
        return false;
    }
    if (focusedIsHit) {
        return true;
    }
    // The target itself says no, so two signs are needed against it: an editable parent and the
    // pointer within the focused element's frame.
    if (editable == false) {
        return parentEditable == Evaluated::yes && focusedContains();
    }
    if (hitTargetEditability == Evaluated::yes) {
        return true;
    }
    // The settable calls are made when nobody has evaluated the target yet; an earlier "no" is not
    // asked again.
    if (hitTargetEditability == Evaluated::notEvaluated) {
        if (editable == true) {
            return true;
        }
        if (accessibility_.isSettable(hitInfo->element, "value", AtSpiTimeouts::probe) ||
            accessibility_.isSettable(hitInfo->element, "selectedText", AtSpiTimeouts::probe)) {
            return true;
        }
    }
    return parentEditable == Evaluated::yes || focusedContains();
}

// Tells whether a point is on the element's frame, in the top-down coordinates of accessibility. A
// frame that is absent, of another type or not finite gives false.
bool AtSpiElementProbes::elementFrameContains(const AtSpiElement& element, AtSpiPoint point) {
    const auto attributes =
        accessibility_.copyAttributes(element, {"position", "size"}, AtSpiTimeouts::focused);
    const auto position = attributes.find("position");
    const auto size = attributes.find("size");
    if (position == attributes.end() || size == attributes.end()) {
        return false;
    }
    const auto* origin = std::get_if<AtSpiPoint>(&position->second);
    const auto* extent = std::get_if<AtSpiSize>(&size->second);
    if (origin == nullptr || extent == nullptr || !std::isfinite(origin->x) || !std::isfinite(origin->y) ||
        !std::isfinite(extent->width) || !std::isfinite(extent->height)) {
        return false;
    }
    // The limits are wider than those for selection bounds, because a whole text area can be far
    // larger than the words selected in it.
    if (!(extent->width > 0 && extent->width < 10000 && extent->height > 0 && extent->height < 10000)) {
        return false;
    }
    // A margin of 2 on each side allows for points just off the edge: a frame from 100 to 200
    // accepts 98 to 202.
    return probesRectContains(AtSpiRect{origin->x - 2, origin->y - 2, extent->width + 4, extent->height + 4},
                              point);
}

// Finds the layer of the program's window at the selection or the pointer. Without such a window
// it falls back to the first sizeable one, and without a window list or any fitting window there
// is no value.
std::optional<int> AtSpiElementProbes::resolveTargetWindowLayer(
    std::int32_t pid, std::optional<AtSpiPoint> mousePoint, std::optional<AtSpiPoint> secondaryPoint,
    const std::optional<SelectionRect>& selectionRect, double primaryScreenHeight,
    const AtSpiReadScope* scope) {
    std::vector<AtSpiPoint> probes;
    if (selectionRect) {
        // The middle of the selection, turned back to top-down coordinates to match the window
        // bounds. With y 960, height 20 and a screen 1080 high, the middle 970 becomes 110.
        probes.push_back(AtSpiPoint{selectionRect->x + selectionRect->width / 2,
                                    primaryScreenHeight - (selectionRect->y + selectionRect->height / 2)});
    }
    if (mousePoint) {
        probes.push_back(*mousePoint);
    }
    if (secondaryPoint) {
        probes.push_back(*secondaryPoint);
    }
    // Must live to the end of the method, as the window list is held by reference inside the
    // scope.
    const AtSpiReadScope fresh;
    const auto& windows = windowList(scope != nullptr ? *scope : fresh);
    if (!windows) {
        return std::nullopt;
    }
    std::optional<int> hit;
    std::optional<int> fallback;
    for (const auto& window : *windows) {
        if (window.ownerPID != pid || (window.alpha && *window.alpha <= 0.01) || !window.layer ||
            *window.layer < 0 || !window.bounds || window.bounds->width <= 2 || window.bounds->height <= 2) {
            continue;
        }
        const bool contains = std::any_of(probes.begin(), probes.end(), [&](AtSpiPoint p) {
            return probesRectContains(*window.bounds, p);
        });
        if (contains) {
            // Of all windows that hold one of the points, the highest layer wins, whatever their
            // order in the list.
            hit = std::max(hit.value_or(*window.layer), *window.layer);
        } else if (!fallback && window.bounds->height > 44) {
            // Kept from the first window that holds no point and is taller than 44; later ones do
            // not replace it.
            fallback = *window.layer;
        }
    }
    return hit ? hit : fallback;
}

}  // namespace glimmet
