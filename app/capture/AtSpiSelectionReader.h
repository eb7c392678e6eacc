#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/capture/AtSpiElementProbes.h"
#include "app/capture/ScreenHeightCache.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

struct AtSpiReadResult {
    std::optional<std::string> text;
    bool isEditable = false;
    bool isHitTargetEditable = false;
    bool isConfirmedEmptyEditable = false;
    bool isSecureField = false;
    bool isExcludedChrome = false;
    bool isProtectedOrExcluded = false;
    bool isTargetKeyboardFocused = true;
    // The bus named the role of the element holding the keyboard focus, and it is no password
    // field: a key typed there reaches no secret.
    bool isFocusDescribed = false;
    // The bus called that element a text (a field, a text area, a document) and no terminal, or a
    // terminal widget.
    bool isFocusText = false;
    bool isFocusTerminal = false;
    // That text told its selected range, and it is empty: the program shows no selection there.
    bool focusShowsNoSelection = false;
    // The words came from a program that tells a hidden field by its role and shows none of its
    // words (see AccessibilityPort::masksHiddenFields): its PRIMARY need not be read to tell one.
    bool masksHiddenFields = false;
    std::optional<SelectionRect> selectionRect;
    std::optional<std::int32_t> pid;
    std::optional<std::string> bundleID;
    std::optional<std::string> appName;
    std::optional<int> targetWindowLayer;

    bool operator==(const AtSpiReadResult&) const = default;
};

struct AtSpiReadRequest {
    // The target's compatibility profile asks for manual accessibility.
    bool enableManualAX = false;
    // Pointer location of a mouse gesture; none for keyboard, hotkey, palette and explicit triggers.
    std::optional<AtSpiPoint> mouseScreenPointAX;
    // The frontmost application when the capture began; none: ask the workspace.
    std::optional<std::int32_t> targetPID;
    std::optional<std::string> targetBundleID;
    std::optional<std::string> targetAppName;
    std::optional<double> primaryScreenHeight;
    // The other end of a drag.
    std::optional<AtSpiPoint> secondaryMousePointAX;
    bool isManualTrigger = false;
    std::optional<AppRuleConfig> rulesConfig;
    // This program's click-through windows, which hit tests look through.
    std::set<std::int64_t> ignoredSelfWindowNumbers;
    std::vector<AtSpiRect> selfVisibleWindowFramesAX;
};

// Reads what the user selected in another application, writes over it, probes its Edit menu and
// keeps the set of applications switched to manual accessibility. Blocking: call it on the capture
// thread. The only state is that set, behind its own lock.
class AtSpiSelectionReader {
  public:
    // `screenHeight` answers when a read is given no height of its own.
    AtSpiSelectionReader(AccessibilityPort& accessibility, WorkspacePort& workspace,
                         ScreenHeightCache& screenHeight, const Scheduler& clock,
                         std::string selfName = "glimmet");

    AtSpiReadResult readSelection(const AtSpiReadRequest& request);

    // True when the text was written and the element's state shows the change.
    bool replaceFocusedSelection(const std::string& text, std::optional<std::int32_t> targetPID,
                                 std::optional<std::string> targetBundleID);

    // Whether Cut is enabled in the application's Edit menu; none when the menus do not tell.
    std::optional<bool> isCutMenuItemEnabled(const AtSpiElement& appElement);
    std::optional<bool> menuItemEnabled(const AtSpiElement& appElement, char commandCharacter);

    void enableManualAccessibilityIfNeeded(const AtSpiElement& appElement, std::int32_t pid);
    std::set<std::int32_t> manualAccessibilityPIDs() const;

    static const std::vector<std::string>& editMenuTitles();
    static SelectionRect convertAXPointToAppKit(AtSpiPoint point, double primaryScreenHeight);

    AtSpiElementProbes& probes() { return probes_; }

  private:
    struct ReadState;
    AtSpiReadResult readApplication(std::int32_t pid, std::optional<AtSpiElement> knownFocused,
                                    const std::optional<HitElementInfo>& hit,
                                    const std::optional<HitElementInfo>& secondaryHit,
                                    const AtSpiReadRequest& request, const AtSpiReadScope& scope,
                                    double height);
    AtSpiReadResult protectedResult(const AppIdentity& identity) const;
    bool refuses(const AppIdentity& identity, const AtSpiReadScope& scope) const;

    AtSpiElementProbes probes_;
    AccessibilityPort& accessibility_;
    WorkspacePort& workspace_;
    ScreenHeightCache& screenHeight_;
    const Scheduler& clock_;

    mutable std::mutex manualAccessibilityLock_;
    std::set<std::int32_t> manualAccessibilityPIDs_;
    std::uint64_t lastManualAccessibilityPruneNs_ = 0;
};

}  // namespace glimmet
