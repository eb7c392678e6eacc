#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/platform/AccessibilityPort.h"
#include "app/platform/WorkspacePort.h"
#include "core/config/AppRuleConfig.h"
#include "core/text/SelectionRect.h"

namespace glimmet {

namespace AtSpiTimeouts {
// Focused, system-wide and application elements.
inline constexpr AtSpiTimeout focused{80};
// Hit-test probes, hit elements, parents, ancestors, dialog searches.
inline constexpr AtSpiTimeout probe{60};
// Menu probes and the browser-address walk.
inline constexpr AtSpiTimeout menu{40};
// The hotkey's questions about the program in front and its focused element: the hotkey's key
// grab has just taken the focus from it and given it back, and a program busy with that
// (LibreOffice) answers late.
inline constexpr AtSpiTimeout afterHotkey{300};
}  // namespace AtSpiTimeouts

// Who the reader is and which rules hold for this read.
struct AtSpiReadScope {
    std::int32_t selfPID = 0;
    std::optional<std::int32_t> targetPID;
    std::optional<std::string> targetBundleID;
    std::optional<std::string> targetAppName;
    bool isManualTrigger = false;
    std::optional<AppRuleConfig> rulesConfig;
    std::set<std::int64_t> ignoredSelfWindowNumbers;
    std::vector<AtSpiRect> selfVisibleWindowFramesAX;
    // The window list, asked once per read: each window costs the X server several questions.
    mutable std::optional<std::optional<std::vector<WindowDescription>>> windows;
};

namespace AtSpiTimeouts {
// The bound for the focused program and element: longer for the hotkey's read.
inline AtSpiTimeout forFocused(const AtSpiReadScope& scope) {
    return scope.isManualTrigger ? afterHotkey : focused;
}
}  // namespace AtSpiTimeouts

struct AppIdentity {
    std::optional<std::int32_t> pid;
    std::optional<std::string> bundleID;
    std::optional<std::string> appName;
    bool operator==(const AppIdentity&) const = default;
};

struct WindowHitCandidate {
    std::int32_t pid = 0;
    int layer = 0;
    bool isSelf = false;
    bool operator==(const WindowHitCandidate&) const = default;
};

struct HitElementInfo {
    AtSpiElement element;
    AtSpiAttributes attributes;
    AppIdentity identity;
    // Its parent was found not to be a password field.
    bool parentNotSecure = false;
};

struct ElementSelectionExtraction {
    std::optional<std::string> text;
    std::optional<SelectionRect> selectionRect;
    bool isEditable = false;
    // The element told its selected range, and it is empty.
    bool toldNoSelection = false;
};

struct HitTestOutcome {
    enum class Kind { element, noElement, excludedChrome, secureField, protectedOrExcluded };
    Kind kind = Kind::noElement;
    // For `element`: the element found.
    std::optional<HitElementInfo> hit;
    AppIdentity identity;
};

// Tri-state for editabilities that may not have been evaluated.
enum class Evaluated { notEvaluated, yes, no };

// The single-element probes of the selection reader: attribute batches, identity, hit testing,
// extraction of one element's selection, editability, the dialog search, the click-target test and
// the window layer. Stateless; every answer that fails or times out counts as absent.
class AtSpiElementProbes {
  public:
    AtSpiElementProbes(AccessibilityPort& accessibility, WorkspacePort& workspace,
                       std::string selfName = "glimmet");

    static const std::set<std::string>& textRoles();
    static const std::set<std::string>& editableRoles();
    static const std::set<std::string>& chromeRoles();
    static const std::set<std::string>& windowButtonSubroles();
    static const std::set<std::string>& ancestorStopRoles();
    static const std::set<std::string>& dialogSubroles();
    static const std::set<std::string>& dialogContainerRoles();
    static const std::set<std::string>& nonTextRoles();
    static const std::vector<std::string>& selectionAttributes();

    static bool isSecureTextField(const AtSpiAttributes& attributes);
    // Whether a focused element of these attributes is one a key would reach: a role was read and
    // it is no window, application or container around other elements (a program that keeps its
    // contents off the bus reports its window as the focus), unless it is editable itself.
    static bool isDescribedFocus(const AtSpiAttributes& attributes);
    // The element is a text (a field, a text area, a document) and no terminal widget, which the
    // backend names by the subrole "terminal".
    static bool isTextElement(const AtSpiAttributes& attributes);
    static bool isTerminalElement(const AtSpiAttributes& attributes);
    // A table's cell (a spreadsheet's, a list's), which a program may show selected whole, with
    // no text selection in it.
    static bool isCell(const AtSpiAttributes& attributes);
    // The element's parent is a password field; `attributes`: the element's, read already, whose
    // parent (when among them) is not asked for again.
    bool isInsideSecureField(const AtSpiElement& element, const AtSpiAttributes& attributes = {});
    // A focused container whose parent is a text area or field: the viewport of a Qt scroll area
    // (QPlainTextEdit, QTextEdit), which Qt marks focused with the text it scrolls and may name in
    // its focus event. The text, with `names` read from it; none for any other element.
    std::optional<std::pair<AtSpiElement, AtSpiAttributes>> textAroundViewport(
        const AtSpiElement& element, const AtSpiAttributes& attributes,
        const std::vector<std::string>& names);
    static SelectionRect convertAXRectToAppKit(const AtSpiRect& rect, double primaryScreenHeight);

    enum class FocusedApplication { other, self, unavailable };
    struct FocusedApplicationAnswer {
        FocusedApplication kind = FocusedApplication::unavailable;
        std::optional<AtSpiElement> element;
        std::int32_t pid = 0;
    };
    FocusedApplicationAnswer focusedApplication(std::int32_t selfPID,
                                                AtSpiTimeout timeout = AtSpiTimeouts::focused);

    AppIdentity selfIdentity(std::int32_t selfPID) const;
    AppIdentity resolveAppIdentity(std::int32_t pid, const AtSpiReadScope& scope);
    bool isExcludedTarget(std::int32_t pid, const std::optional<std::string>& bundleID,
                          const AtSpiReadScope& scope) const;
    // The user's rules hold back the automatic trigger for this application.
    static bool rulesRefuse(const std::optional<std::string>& bundleID, const AtSpiReadScope& scope);

    std::vector<WindowHitCandidate> windowHitCandidates(AtSpiPoint point, const AtSpiReadScope& scope);
    std::optional<HitTestOutcome> hitTest(AtSpiPoint point, const AtSpiReadScope& scope);

    ElementSelectionExtraction extractSelection(const AtSpiElement& element,
                                                const AtSpiAttributes& attributes,
                                                double primaryScreenHeight);
    // The words of a cell selected whole, as it stands: its text where it has one (its name may
    // then be its address; a text not read in time gives no words), else its name; its frame as their
    // rectangle; editable as the bus calls it (`attributes`, read already).
    ElementSelectionExtraction readCell(const AtSpiElement& cell, const AtSpiAttributes& attributes,
                                        double primaryScreenHeight, AtSpiTimeout timeout);
    std::optional<SelectionRect> screenRect(const std::string& attribute, const AtSpiElement& element,
                                            const AtSpiValue& range, double primaryScreenHeight);
    // A rectangle of the bus on the screen, bottom-left origin; none when it is missing or absurd.
    static std::optional<SelectionRect> rectOnScreen(const std::optional<AtSpiValue>& value,
                                                     double primaryScreenHeight);
    bool isEditableElement(const AtSpiElement& element, const std::optional<std::string>& role,
                           std::optional<bool> editableAttribute, bool allowStaticTextAncestor);
    bool hasEditableAncestor(const AtSpiElement& element);

    void collectDialogRoots(const std::optional<HitElementInfo>& info, std::vector<AtSpiElement>& roots,
                            bool includeAllWindows);
    std::optional<ElementSelectionExtraction> findSelectionInDialogs(
        const AtSpiElement& appElement, const std::optional<HitElementInfo>& hitInfo,
        const std::optional<HitElementInfo>& secondaryHitInfo, bool includeAllWindows,
        double primaryScreenHeight);
    std::optional<ElementSelectionExtraction> searchSelection(const AtSpiElement& root,
                                                              double primaryScreenHeight);

    bool evaluateHitTargetEditable(const std::optional<AtSpiElement>& focusedElement, bool isEditable,
                                   bool focusedIsHit, const std::optional<HitElementInfo>& hitInfo,
                                   Evaluated hitTargetEditability, Evaluated parentEditable,
                                   AtSpiPoint mousePoint);
    bool elementFrameContains(const AtSpiElement& element, AtSpiPoint point);

    std::optional<int> resolveTargetWindowLayer(std::int32_t pid, std::optional<AtSpiPoint> mousePoint,
                                                std::optional<AtSpiPoint> secondaryPoint,
                                                const std::optional<SelectionRect>& selectionRect,
                                                double primaryScreenHeight,
                                                const AtSpiReadScope* scope = nullptr);

    AccessibilityPort& accessibility() { return accessibility_; }
    WorkspacePort& workspace() { return workspace_; }

  private:
    const std::optional<std::vector<WindowDescription>>& windowList(const AtSpiReadScope& scope);

    AccessibilityPort& accessibility_;
    WorkspacePort& workspace_;
    const std::string selfName_;
};

}  // namespace glimmet
