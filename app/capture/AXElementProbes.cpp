#include "app/capture/AXElementProbes.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "app/capture/AXValues.h"
#include "core/actions/AppRulePolicy.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

namespace {

bool probesIsBlank(const std::optional<std::string>& text) {
    return !text || unicode::trimWhitespaceAndNewlines(*text).empty();
}

bool probesContains(const std::set<std::string>& set, const std::optional<std::string>& value) {
    return value && set.contains(*value);
}

bool probesRectContains(const AXRect& rect, AXPoint point) {
    return point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y &&
           point.y <= rect.y + rect.height;
}

}  // namespace

AXElementProbes::AXElementProbes(AccessibilityPort& accessibility, WorkspacePort& workspace,
                                 std::string selfName)
    : accessibility_(accessibility), workspace_(workspace), selfName_(std::move(selfName)) {}

const std::set<std::string>& AXElementProbes::textRoles() {
    static const std::set<std::string> roles{"AXTextField", "AXTextArea",    "AXStaticText",
                                             "AXWebArea",   "AXSearchField", "AXComboBox"};
    return roles;
}

const std::set<std::string>& AXElementProbes::editableRoles() {
    static const std::set<std::string> roles{"AXTextField", "AXTextArea", "AXComboBox", "AXSearchField"};
    return roles;
}

const std::set<std::string>& AXElementProbes::chromeRoles() {
    static const std::set<std::string> roles{"AXScrollBar",   "AXDockItem", "AXMenuBar",
                                             "AXMenuBarItem", "AXGrowArea", "AXSplitter"};
    return roles;
}

const std::set<std::string>& AXElementProbes::windowButtonSubroles() {
    static const std::set<std::string> roles{"AXCloseButton", "AXMinimizeButton", "AXZoomButton",
                                             "AXFullScreenButton"};
    return roles;
}

const std::set<std::string>& AXElementProbes::ancestorStopRoles() {
    static const std::set<std::string> roles{"AXWindow", "AXApplication", "AXScrollArea", "AXSplitGroup",
                                             "AXSheet",  "AXDrawer",      "AXToolbar",    "AXMenuBar"};
    return roles;
}

const std::set<std::string>& AXElementProbes::dialogSubroles() {
    static const std::set<std::string> roles{"AXDialog", "AXSystemDialog", "AXFloatingWindow", "AXSheet"};
    return roles;
}

const std::set<std::string>& AXElementProbes::dialogContainerRoles() {
    static const std::set<std::string> roles{"AXSheet", "AXDialog", "AXGroup", "AXScrollArea",
                                             "AXSplitGroup"};
    return roles;
}

const std::set<std::string>& AXElementProbes::nonTextRoles() {
    static const std::set<std::string> roles{"AXScrollBar",
                                             "AXSplitter",
                                             "AXValueIndicator",
                                             "AXSlider",
                                             "AXCheckBox",
                                             "AXSwitch",
                                             "AXRadioButton",
                                             "AXRadioGroup",
                                             "AXPopUpButton",
                                             "AXButton",
                                             "AXMenuButton",
                                             "AXIncrementor",
                                             "AXProgressIndicator",
                                             "AXBusyIndicator",
                                             "AXLevelIndicator",
                                             "AXRelevanceIndicator",
                                             "AXColorWell",
                                             "AXDisclosureTriangle",
                                             "AXDockItem",
                                             "AXMenuBar",
                                             "AXMenuBarItem",
                                             "AXMenu",
                                             "AXMenuItem",
                                             "AXGrowArea",
                                             "AXToolbar",
                                             "AXTabGroup",
                                             "AXTab",
                                             "AXLink",
                                             "AXImage",
                                             "AXSheet",
                                             "AXDrawer",
                                             "AXWindow",
                                             "AXApplication"};
    return roles;
}

const std::vector<std::string>& AXElementProbes::selectionAttributes() {
    static const std::vector<std::string> names{
        "AXRole", "AXSubrole", "AXSelectedText", "AXSelectedTextRange", "AXEditable", "AXNumberOfCharacters"};
    return names;
}

bool AXElementProbes::isSecureTextField(const AXAttributes& attributes) {
    return AXValues::string(attributes, "AXRole") == "AXSecureTextField" ||
           AXValues::string(attributes, "AXSubrole") == "AXSecureTextField";
}

bool AXElementProbes::isInsideSecureField(const AXElement& element) {
    const auto parent = AXValues::element(accessibility_.attribute(element, "AXParent", AXTimeouts::probe));
    return parent && isSecureTextField(
                         accessibility_.copyAttributes(*parent, {"AXRole", "AXSubrole"}, AXTimeouts::probe));
}

SelectionRect AXElementProbes::convertAXRectToAppKit(const AXRect& rect, double primaryScreenHeight) {
    return SelectionRect{rect.x, primaryScreenHeight - rect.y - rect.height, rect.width, rect.height};
}

AXElementProbes::FocusedApplicationAnswer AXElementProbes::focusedApplication(std::int32_t selfPID,
                                                                              AXTimeout timeout) {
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

AppIdentity AXElementProbes::selfIdentity(std::int32_t selfPID) const {
    return AppIdentity{selfPID, std::string(AppRulePolicy::selfBundleIdentifier), selfName_};
}

AppIdentity AXElementProbes::resolveAppIdentity(std::int32_t pid, const AXReadScope& scope) {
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

bool AXElementProbes::rulesRefuse(const std::optional<std::string>& bundleID, const AXReadScope& scope) {
    if (scope.isManualTrigger || !scope.rulesConfig) {
        return false;
    }
    const std::optional<std::string_view> id =
        bundleID ? std::optional<std::string_view>(*bundleID) : std::nullopt;
    return !AppRulePolicy::shouldAllowAutoTrigger(id, std::nullopt, *scope.rulesConfig);
}

bool AXElementProbes::isExcludedTarget(std::int32_t pid, const std::optional<std::string>& bundleID,
                                       const AXReadScope& scope) const {
    const std::optional<std::string_view> id =
        bundleID ? std::optional<std::string_view>(*bundleID) : std::nullopt;
    if (pid == scope.selfPID || AppRulePolicy::isProtectedApp(id)) {
        return true;
    }
    return rulesRefuse(bundleID, scope);
}

const std::optional<std::vector<WindowDescription>>& AXElementProbes::windowList(const AXReadScope& scope) {
    if (!scope.windows) {
        scope.windows = workspace_.windowList();
    }
    return *scope.windows;
}

std::vector<WindowHitCandidate> AXElementProbes::windowHitCandidates(AXPoint point,
                                                                     const AXReadScope& scope) {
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
        if (isSelf && scope.ignoredSelfWindowNumbers.contains(window.number)) {
            continue;
        }
        if (window.alpha && *window.alpha <= 0.01) {
            continue;
        }
        if (!window.layer || *window.layer < 0) {
            continue;
        }
        if (!window.bounds || window.bounds->width <= 2 || window.bounds->height <= 2 ||
            !probesRectContains(*window.bounds, point)) {
            continue;
        }
        if (window.ownerName == "Window Server" || window.ownerName == "Dock") {
            continue;
        }
        if (isSelf) {
            candidates.push_back(WindowHitCandidate{window.ownerPID, *window.layer, true});
            break;
        }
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

std::optional<HitTestOutcome> AXElementProbes::hitTest(AXPoint point, const AXReadScope& scope) {
    using Kind = HitTestOutcome::Kind;
    const auto candidates = windowHitCandidates(point, scope);
    if (candidates.empty()) {
        for (const auto& frame : scope.selfVisibleWindowFramesAX) {
            if (probesRectContains(frame, point)) {
                return HitTestOutcome{Kind::protectedOrExcluded, std::nullopt, selfIdentity(scope.selfPID)};
            }
        }
        return std::nullopt;
    }
    const auto refused = [&](const AppIdentity& identity) {
        const std::optional<std::string_view> id =
            identity.bundleID ? std::optional<std::string_view>(*identity.bundleID) : std::nullopt;
        return identity.pid == scope.selfPID || AppRulePolicy::isProtectedApp(id) ||
               rulesRefuse(identity.bundleID, scope);
    };
    std::optional<AppIdentity> passedOver;
    // The toolkit takes single-precision coordinates.
    const double x = static_cast<float>(point.x);
    const double y = static_cast<float>(point.y);
    for (const auto& candidate : candidates) {
        AppIdentity identity = candidate.isSelf || candidate.pid == scope.selfPID
                                   ? selfIdentity(scope.selfPID)
                                   : resolveAppIdentity(candidate.pid, scope);
        if (candidate.isSelf || refused(identity)) {
            return HitTestOutcome{Kind::protectedOrExcluded, std::nullopt, identity};
        }
        const auto app = accessibility_.applicationElement(candidate.pid, AXTimeouts::probe);
        const auto element =
            app ? accessibility_.elementAtPoint(*app, x, y, AXTimeouts::probe) : std::nullopt;
        if (!element) {
            if (candidate.layer == 0) {
                return HitTestOutcome{Kind::noElement, std::nullopt, identity};
            }
            if (!passedOver) {
                passedOver = identity;
            }
            continue;
        }
        const auto ownPID = accessibility_.processID(*element, AXTimeouts::probe);
        if (ownPID && *ownPID > 0 && *ownPID != candidate.pid) {
            identity = resolveAppIdentity(*ownPID, scope);
        }
        if (refused(identity)) {
            return HitTestOutcome{Kind::protectedOrExcluded, std::nullopt, identity};
        }
        // With the selection attributes, whether it holds the keyboard focus: then it is the
        // focused element, and the application need not be asked for that.
        static const std::vector<std::string> hitAttributes = [] {
            auto names = selectionAttributes();
            names.emplace_back("AXFocused");
            return names;
        }();
        const auto attributes = accessibility_.copyAttributes(*element, hitAttributes, AXTimeouts::probe);
        if (isSecureTextField(attributes)) {
            return HitTestOutcome{Kind::secureField, std::nullopt, identity};
        }
        const auto role = AXValues::string(attributes, "AXRole");
        HitTestOutcome found{Kind::element, HitElementInfo{*element, attributes, identity}, identity};
        if (!role || textRoles().contains(*role)) {
            if (isInsideSecureField(*element)) {
                return HitTestOutcome{Kind::secureField, std::nullopt, identity};
            }
            return found;
        }
        if (chromeRoles().contains(*role)) {
            return HitTestOutcome{Kind::excludedChrome, std::nullopt, identity};
        }
        if (*role == "AXValueIndicator") {
            const auto parent =
                AXValues::element(accessibility_.attribute(*element, "AXParent", AXTimeouts::probe));
            if (parent && AXValues::string(accessibility_.attribute(*parent, "AXRole", AXTimeouts::probe)) ==
                              "AXScrollBar") {
                return HitTestOutcome{Kind::excludedChrome, std::nullopt, identity};
            }
        }
        if (*role == "AXButton" &&
            probesContains(windowButtonSubroles(), AXValues::string(attributes, "AXSubrole"))) {
            return HitTestOutcome{Kind::excludedChrome, std::nullopt, identity};
        }
        return found;
    }
    if (passedOver) {
        return HitTestOutcome{Kind::noElement, std::nullopt, *passedOver};
    }
    return std::nullopt;
}

std::optional<SelectionRect> AXElementProbes::screenRect(const std::string& attribute,
                                                         const AXElement& element, const AXValue& range,
                                                         double primaryScreenHeight) {
    const auto value = accessibility_.parameterizedAttribute(element, attribute, range, AXTimeouts::probe);
    if (!value) {
        return std::nullopt;
    }
    const auto* rect = std::get_if<AXRect>(&*value);
    if (rect == nullptr || !std::isfinite(rect->x) || !std::isfinite(rect->y) ||
        !std::isfinite(rect->width) || !std::isfinite(rect->height)) {
        return std::nullopt;
    }
    if (!(rect->width > 0 && rect->width < 4000 && rect->height > 0 && rect->height < 2000)) {
        return std::nullopt;
    }
    return convertAXRectToAppKit(*rect, primaryScreenHeight);
}

ElementSelectionExtraction AXElementProbes::extractSelection(const AXElement& element,
                                                             const AXAttributes& attributes,
                                                             double primaryScreenHeight) {
    const auto role = AXValues::string(attributes, "AXRole");
    const auto editableAttribute = AXValues::boolean(attributes, "AXEditable");
    bool editable = false;
    if (editableAttribute) {
        editable = *editableAttribute;
    } else if (!probesContains(nonTextRoles(), role)) {
        editable = accessibility_.isSettable(element, "AXValue", AXTimeouts::probe) ||
                   accessibility_.isSettable(element, "AXSelectedText", AXTimeouts::probe);
    }

    ElementSelectionExtraction result;
    result.text = AXValues::string(attributes, "AXSelectedText");
    const auto rangeValue = attributes.find("AXSelectedTextRange");
    const auto range = AXValues::range(attributes, "AXSelectedTextRange");
    const bool haveRangeValue = rangeValue != attributes.end();
    if ((!result.text || result.text->empty()) && haveRangeValue && range && range->length >= 1 &&
        range->length <= 200000) {
        const auto text = AXValues::string(accessibility_.parameterizedAttribute(
            element, "AXStringForRange", rangeValue->second, AXTimeouts::probe));
        if (text && !text->empty()) {
            result.text = text;
        }
    }

    const bool haveText = result.text && !result.text->empty();
    bool readMarkers = false;
    bool textOpen = false;
    if (haveText && haveRangeValue) {
        if (range && range->length > 0) {
            result.selectionRect =
                screenRect("AXBoundsForRange", element, rangeValue->second, primaryScreenHeight);
        } else {
            readMarkers = true;
        }
    } else if (haveText) {
        readMarkers = true;
    } else if (!(range && range->length == 0)) {
        readMarkers = true;
        textOpen = true;
    }
    if (readMarkers) {
        const auto markers =
            accessibility_.attribute(element, "AXSelectedTextMarkerRange", AXTimeouts::probe);
        if (markers) {
            if (textOpen) {
                const auto text = AXValues::string(accessibility_.parameterizedAttribute(
                    element, "AXStringForTextMarkerRange", *markers, AXTimeouts::probe));
                if (text && !text->empty()) {
                    result.text = text;
                }
            }
            if (result.text && !result.text->empty()) {
                result.selectionRect =
                    screenRect("AXBoundsForTextMarkerRange", element, *markers, primaryScreenHeight);
            }
        }
    }

    if (editable) {
        result.isEditable = true;
    } else if (probesIsBlank(result.text) || role == "AXWebArea" || probesContains(nonTextRoles(), role)) {
        result.isEditable = false;
    } else if (!editableAttribute) {
        result.isEditable = hasEditableAncestor(element);
    } else {
        result.isEditable = role == "AXStaticText" && hasEditableAncestor(element);
    }
    return result;
}

bool AXElementProbes::isEditableElement(const AXElement& element, const std::optional<std::string>& role,
                                        std::optional<bool> editableAttribute, bool allowStaticTextAncestor) {
    if (editableAttribute) {
        if (*editableAttribute) {
            return true;
        }
        return allowStaticTextAncestor && role == "AXStaticText" && hasEditableAncestor(element);
    }
    if (probesContains(nonTextRoles(), role)) {
        return false;
    }
    if (accessibility_.isSettable(element, "AXValue", AXTimeouts::probe) ||
        accessibility_.isSettable(element, "AXSelectedText", AXTimeouts::probe)) {
        return true;
    }
    if (!allowStaticTextAncestor || role == "AXWebArea") {
        return false;
    }
    return hasEditableAncestor(element);
}

bool AXElementProbes::hasEditableAncestor(const AXElement& element) {
    AXElement current = element;
    for (int level = 0; level < 4; ++level) {
        const auto parent =
            AXValues::element(accessibility_.attribute(current, "AXParent", AXTimeouts::probe));
        if (!parent) {
            return false;
        }
        const auto attributes =
            accessibility_.copyAttributes(*parent, {"AXRole", "AXEditable"}, AXTimeouts::probe);
        if (const auto editable = AXValues::boolean(attributes, "AXEditable")) {
            return *editable;
        }
        const auto role = AXValues::string(attributes, "AXRole");
        if (probesContains(editableRoles(), role) &&
            (accessibility_.isSettable(*parent, "AXValue", AXTimeouts::probe) ||
             accessibility_.isSettable(*parent, "AXSelectedText", AXTimeouts::probe))) {
            return true;
        }
        if (role == "AXWebArea" || probesContains(ancestorStopRoles(), role)) {
            return false;
        }
        current = *parent;
    }
    return false;
}

void AXElementProbes::collectDialogRoots(const std::optional<HitElementInfo>& info,
                                         std::vector<AXElement>& roots, bool includeAllWindows) {
    const auto add = [&](const AXElement& element) {
        if (std::find(roots.begin(), roots.end(), element) == roots.end()) {
            roots.push_back(element);
        }
    };
    if (!info) {
        return;
    }
    const auto role = AXValues::string(info->attributes, "AXRole");
    if (!role) {
        return;
    }
    if (*role == "AXSheet" || *role == "AXDialog") {
        add(info->element);
        return;
    }
    if (*role == "AXWindow") {
        if (includeAllWindows ||
            probesContains(dialogSubroles(), AXValues::string(info->attributes, "AXSubrole"))) {
            add(info->element);
        }
        return;
    }
    if (!includeAllWindows && !dialogContainerRoles().contains(*role)) {
        return;
    }
    const auto window =
        AXValues::element(accessibility_.attribute(info->element, "AXWindow", AXTimeouts::probe));
    if (!window) {
        add(info->element);
        return;
    }
    if (includeAllWindows) {
        add(*window);
        return;
    }
    const auto attributes =
        accessibility_.copyAttributes(*window, {"AXRole", "AXSubrole"}, AXTimeouts::probe);
    if (probesContains(dialogSubroles(), AXValues::string(attributes, "AXSubrole"))) {
        add(*window);
    } else if (*role == "AXGroup" || *role == "AXScrollArea") {
        add(info->element);
    }
}

std::optional<ElementSelectionExtraction> AXElementProbes::findSelectionInDialogs(
    const AXElement& appElement, const std::optional<HitElementInfo>& hitInfo,
    const std::optional<HitElementInfo>& secondaryHitInfo, bool includeAllWindows,
    double primaryScreenHeight) {
    std::vector<AXElement> roots;
    collectDialogRoots(hitInfo, roots, includeAllWindows);
    collectDialogRoots(secondaryHitInfo, roots, includeAllWindows);
    if (roots.empty()) {
        auto window =
            AXValues::element(accessibility_.attribute(appElement, "AXFocusedWindow", AXTimeouts::focused));
        if (!window) {
            window =
                AXValues::element(accessibility_.attribute(appElement, "AXMainWindow", AXTimeouts::focused));
        }
        if (!window) {
            const auto windows =
                AXValues::elements(accessibility_.attribute(appElement, "AXWindows", AXTimeouts::focused));
            if (!windows.empty()) {
                window = windows.front();
            }
        }
        if (window) {
            const auto attributes =
                accessibility_.copyAttributes(*window, {"AXRole", "AXSubrole"}, AXTimeouts::probe);
            if (includeAllWindows ||
                probesContains(dialogSubroles(), AXValues::string(attributes, "AXSubrole"))) {
                roots.push_back(*window);
            } else {
                const auto children =
                    AXValues::elements(accessibility_.attribute(*window, "AXChildren", AXTimeouts::probe));
                for (std::size_t i = 0; i < children.size() && i < 8; ++i) {
                    if (AXValues::string(accessibility_.attribute(children[i], "AXRole",
                                                                  AXTimeouts::probe)) == "AXSheet") {
                        roots.push_back(children[i]);
                        break;
                    }
                }
            }
        }
    }
    for (const auto& root : roots) {
        if (auto found = searchSelection(root, primaryScreenHeight)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<ElementSelectionExtraction> AXElementProbes::searchSelection(const AXElement& root,
                                                                           double primaryScreenHeight) {
    static const std::set<std::string> expandable{"AXWindow",     "AXSheet",      "AXDialog", "AXGroup",
                                                  "AXScrollArea", "AXSplitGroup", "AXUnknown"};
    constexpr std::size_t limit = 24;
    std::deque<std::pair<AXElement, int>> queue{{root, 0}};
    std::size_t visited = 0;
    while (!queue.empty() && visited < limit) {
        const auto [node, depth] = queue.front();
        queue.pop_front();
        ++visited;
        const auto attributes = accessibility_.copyAttributes(node, selectionAttributes(), AXTimeouts::probe);
        if (isSecureTextField(attributes)) {
            continue;
        }
        const auto role = AXValues::string(attributes, "AXRole");
        if (probesContains(textRoles(), role)) {
            auto extraction = extractSelection(node, attributes, primaryScreenHeight);
            if (!probesIsBlank(extraction.text)) {
                return extraction;
            }
        }
        const bool expand = depth == 0 || (depth <= 2 && probesContains(expandable, role));
        if (!expand || depth >= 3) {
            continue;
        }
        const auto children =
            AXValues::elements(accessibility_.attribute(node, "AXChildren", AXTimeouts::probe));
        const std::size_t room = queue.size() < limit ? limit - queue.size() : 0;
        for (std::size_t i = 0; i < children.size() && i < room; ++i) {
            queue.emplace_back(children[i], depth + 1);
        }
    }
    return std::nullopt;
}

bool AXElementProbes::evaluateHitTargetEditable(const std::optional<AXElement>& focusedElement,
                                                bool isEditable, bool focusedIsHit,
                                                const std::optional<HitElementInfo>& hitInfo,
                                                Evaluated hitTargetEditability, Evaluated parentEditable,
                                                AXPoint mousePoint) {
    const auto focusedContains = [&] {
        return focusedElement && elementFrameContains(*focusedElement, mousePoint);
    };
    if (!isEditable) {
        return false;
    }
    if (!hitInfo) {
        return focusedContains();
    }
    const auto role = AXValues::string(hitInfo->attributes, "AXRole");
    const auto editable = AXValues::boolean(hitInfo->attributes, "AXEditable");
    if (probesContains(nonTextRoles(), role) && editable != true) {
        return false;
    }
    if (focusedIsHit) {
        return true;
    }
    if (editable == false) {
        return parentEditable == Evaluated::yes && focusedContains();
    }
    if (hitTargetEditability == Evaluated::yes) {
        return true;
    }
    if (hitTargetEditability == Evaluated::notEvaluated) {
        if (editable == true) {
            return true;
        }
        if (accessibility_.isSettable(hitInfo->element, "AXValue", AXTimeouts::probe) ||
            accessibility_.isSettable(hitInfo->element, "AXSelectedText", AXTimeouts::probe)) {
            return true;
        }
    }
    return parentEditable == Evaluated::yes || focusedContains();
}

bool AXElementProbes::elementFrameContains(const AXElement& element, AXPoint point) {
    const auto attributes =
        accessibility_.copyAttributes(element, {"AXPosition", "AXSize"}, AXTimeouts::focused);
    const auto position = attributes.find("AXPosition");
    const auto size = attributes.find("AXSize");
    if (position == attributes.end() || size == attributes.end()) {
        return false;
    }
    const auto* origin = std::get_if<AXPoint>(&position->second);
    const auto* extent = std::get_if<AXSize>(&size->second);
    if (origin == nullptr || extent == nullptr || !std::isfinite(origin->x) || !std::isfinite(origin->y) ||
        !std::isfinite(extent->width) || !std::isfinite(extent->height)) {
        return false;
    }
    if (!(extent->width > 0 && extent->width < 10000 && extent->height > 0 && extent->height < 10000)) {
        return false;
    }
    return probesRectContains(AXRect{origin->x - 2, origin->y - 2, extent->width + 4, extent->height + 4},
                              point);
}

std::optional<int> AXElementProbes::resolveTargetWindowLayer(
    std::int32_t pid, std::optional<AXPoint> mousePoint, std::optional<AXPoint> secondaryPoint,
    const std::optional<SelectionRect>& selectionRect, double primaryScreenHeight, const AXReadScope* scope) {
    std::vector<AXPoint> probes;
    if (selectionRect) {
        probes.push_back(AXPoint{selectionRect->x + selectionRect->width / 2,
                                 primaryScreenHeight - (selectionRect->y + selectionRect->height / 2)});
    }
    if (mousePoint) {
        probes.push_back(*mousePoint);
    }
    if (secondaryPoint) {
        probes.push_back(*secondaryPoint);
    }
    const AXReadScope fresh;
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
        const bool contains = std::any_of(probes.begin(), probes.end(),
                                          [&](AXPoint p) { return probesRectContains(*window.bounds, p); });
        if (contains) {
            hit = std::max(hit.value_or(*window.layer), *window.layer);
        } else if (!fallback && window.bounds->height > 44) {
            fallback = *window.layer;
        }
    }
    return hit ? hit : fallback;
}

}  // namespace glimmet
