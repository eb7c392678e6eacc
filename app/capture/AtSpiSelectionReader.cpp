/*
 * Reads the words selected in another program through the accessibility port, and can also write
 * over them or ask that program's menu whether Cut is enabled. readSelection settles which program
 * to read, from the pointer's hit test when there is a pointer point and otherwise from the
 * keyboard focus, then hands over to readApplication. That method tries the focused element, the
 * element under the pointer, its parent, the second pointer point, a focused table cell and last
 * the dialogs, stopping at the first that gives words that are not blank. Password fields and
 * refused programs end a read early with a result that carries flags and identity but no words.
 * The state kept between reads is the lock-guarded set of process ids whose manual accessibility
 * was already switched on.
 */
#include "app/capture/AtSpiSelectionReader.h"

#include <algorithm>
#include <cmath>

#include "app/capture/AtSpiValues.h"
#include "core/actions/AppCompatMatrix.h"
#include "core/actions/AppRulePolicy.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/text/PointerLineBox.h"

namespace glimmet {

namespace {

// Missing, empty and whitespace-only text all count as blank, so a selection of " \n" makes the
// search go on to the next element.
bool readerIsBlank(const std::optional<std::string>& text) {
    return !text || unicode::trimWhitespaceAndNewlines(*text).empty();
}

// The view borrows the characters of the argument, so the optional passed in has to outlive every
// use of the result.
std::optional<std::string_view> readerView(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

double readerDistance(AtSpiPoint a, AtSpiPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Fills the gaps field by field and keeps what the hit test found: an identity with a pid but no
// name keeps its pid and takes the target's name.
AppIdentity withMissingFrom(AppIdentity identity, const AtSpiReadScope& scope) {
    if (!identity.pid) {
        identity.pid = scope.targetPID;
    }
    if (!identity.bundleID) {
        identity.bundleID = scope.targetBundleID;
    }
    if (!identity.appName) {
        identity.appName = scope.targetAppName;
    }
    return identity;
}

// Base of the results that end a read before any words are taken: it names the program and leaves
// the other fields at their defaults.
AtSpiReadResult earlyResult(const AppIdentity& identity) {
    AtSpiReadResult result;
    result.pid = identity.pid;
    result.bundleID = identity.bundleID;
    result.appName = identity.appName;
    return result;
}

AtSpiReadResult secureResult(const AppIdentity& identity) {
    auto result = earlyResult(identity);
    result.isSecureField = true;
    return result;
}

AtSpiReadResult chromeResult(const AppIdentity& identity) {
    auto result = earlyResult(identity);
    result.isExcludedChrome = true;
    return result;
}

}  // namespace

// probes_ is built from the parameters and not from the members, so it does not depend on the
// order in which the members are declared.
AtSpiSelectionReader::AtSpiSelectionReader(AccessibilityPort& accessibility, WorkspacePort& workspace,
                                           ScreenHeightCache& screenHeight, const Scheduler& clock,
                                           std::string selfName)
    : probes_(accessibility, workspace, std::move(selfName)),
      accessibility_(accessibility),
      workspace_(workspace),
      screenHeight_(screenHeight),
      clock_(clock) {}

// Entries have to be lower case, because menuItemEnabled lowers and trims a title before it looks
// for an exact match here. An upper-case entry would never match.
const std::vector<std::string>& AtSpiSelectionReader::editMenuTitles() {
    static const std::vector<std::string> titles{"edit",       "编辑",   "編輯",     "編集", "édition",
                                                 "bearbeiten", "editar", "modifica", "편집", "правка"};
    return titles;
}

// Flips the vertical axis, from y counted down from the top to y counted up from the bottom of the
// primary screen: with a height of 1080, a point at y 100 lands at 980. x is unchanged.
SelectionRect AtSpiSelectionReader::convertAXPointToAppKit(AtSpiPoint point, double primaryScreenHeight) {
    return PointerLineBox::around(point.x, primaryScreenHeight - point.y);
}

AtSpiReadResult AtSpiSelectionReader::protectedResult(const AppIdentity& identity) const {
    auto result = earlyResult(identity);
    result.isProtectedOrExcluded = true;
    return result;
}

// One test for three reasons to leave a program alone: it is this process, it is a protected app,
// or the user's rules exclude it. An identity without a pid does not match the first and is judged
// by its bundle id alone.
bool AtSpiSelectionReader::refuses(const AppIdentity& identity, const AtSpiReadScope& scope) const {
    return identity.pid == scope.selfPID || AppRulePolicy::isProtectedApp(readerView(identity.bundleID)) ||
           AtSpiElementProbes::rulesRefuse(identity.bundleID, scope);
}

// The scope is filled first because the probes, the refusals and readApplication all work from it.
// Each path below then either returns an early result or ends in one call of readApplication.
AtSpiReadResult AtSpiSelectionReader::readSelection(const AtSpiReadRequest& request) {
    AtSpiReadScope scope;
    scope.selfPID = workspace_.selfPID();
    scope.targetPID = request.targetPID;
    scope.targetBundleID = request.targetBundleID;
    scope.targetAppName = request.targetAppName;
    // The front program replaces all three target fields together, so pid, bundle id and name
    // describe the same program even when the request brought a bundle id without a pid.
    if (!scope.targetPID) {
        if (const auto front = workspace_.frontmostApplication()) {
            scope.targetPID = front->pid;
            scope.targetBundleID = front->bundleID;
            scope.targetAppName = front->localizedName;
        }
    }
    scope.isManualTrigger = request.isManualTrigger;
    scope.rulesConfig = request.rulesConfig;
    scope.ignoredSelfWindowNumbers = request.ignoredSelfWindowNumbers;
    scope.selfVisibleWindowFramesAX = request.selfVisibleWindowFramesAX;
    const double height = request.primaryScreenHeight ? *request.primaryScreenHeight : screenHeight_.height();
    const AppIdentity target{scope.targetPID, scope.targetBundleID, scope.targetAppName};
    // Request, scope and height are the same for every path, so the paths differ only in the pid
    // and in which elements they already know. The captures are references, which is fine as the
    // lambda does not leave this method.
    const auto read = [&](std::int32_t pid, std::optional<AtSpiElement> focused,
                          const std::optional<HitElementInfo>& hit,
                          const std::optional<HitElementInfo>& secondary) {
        return readApplication(pid, std::move(focused), hit, secondary, request, scope, height);
    };

    // With no pointer point the keyboard focus decides which program is read. With one, the
    // program under the pointer does, and the focus is looked up later inside readApplication.
    if (!request.mouseScreenPointAX) {
        // A program in front that is not on the accessibility bus (xterm) holds the keyboard
        // focus with no tree to read: whatever the bus calls focused belongs to a program behind
        // it, so the bus is not asked.
        if (scope.targetPID && *scope.targetPID != scope.selfPID &&
            !accessibility_.applicationElement(*scope.targetPID, AtSpiTimeouts::focused)) {
            if (refuses(target, scope)) {
                return protectedResult(target);
            }
            return read(*scope.targetPID, std::nullopt, std::nullopt, std::nullopt);
        }
        const auto focused = probes_.focusedApplication(scope.selfPID, AtSpiTimeouts::forFocused(scope));
        using Focused = AtSpiElementProbes::FocusedApplication;
        // With no focused application to be had, the target is still read by its pid. Without a
        // target there is nobody to read, and the empty result says so.
        if (focused.kind == Focused::unavailable) {
            if (!scope.targetPID) {
                return AtSpiReadResult{};
            }
            if (refuses(target, scope)) {
                return protectedResult(target);
            }
            return read(*scope.targetPID, std::nullopt, std::nullopt, std::nullopt);
        }
        // Focus in this process gives a protected result rather than a fallback to the target, so
        // the program never reads its own windows as a selection.
        if (focused.kind == Focused::self) {
            return protectedResult(probes_.resolveAppIdentity(scope.selfPID, scope));
        }
        const auto identity = probes_.resolveAppIdentity(focused.pid, scope);
        if (refuses(identity, scope)) {
            return protectedResult(identity);
        }
        // This may come back empty. readApplication then looks for the focus itself, as it does
        // for the calls that pass none.
        const auto element = AtSpiValues::element(
            accessibility_.attribute(*focused.element, "focusedUIElement", AtSpiTimeouts::forFocused(scope)));
        return read(focused.pid, element, std::nullopt, std::nullopt);
    }

    using Kind = HitTestOutcome::Kind;
    const AtSpiPoint mouse = *request.mouseScreenPointAX;
    const auto first = probes_.hitTest(mouse, scope);
    if (first) {
        // The three refusals come before the element, so nothing is read from a password field,
        // from excluded chrome or from a protected program under the pointer.
        if (first->kind == Kind::secureField) {
            return secureResult(withMissingFrom(first->identity, scope));
        }
        if (first->kind == Kind::excludedChrome) {
            return chromeResult(withMissingFrom(first->identity, scope));
        }
        if (first->kind == Kind::protectedOrExcluded) {
            return protectedResult(first->identity);
        }
        // An element that names its program settles the read at once. The second point is not
        // tested here; readApplication turns to it only if the nearer elements give no words.
        if (first->kind == Kind::element && first->hit->identity.pid) {
            return read(*first->hit->identity.pid, std::nullopt, first->hit, std::nullopt);
        }
    }
    std::optional<HitElementInfo> hit;
    std::optional<HitElementInfo> secondaryHit;
    std::optional<AppIdentity> owner;
    if (first && first->kind == Kind::element) {
        hit = first->hit;
    } else if (first && first->kind == Kind::noElement) {
        owner = first->identity;
    }
    // Points less than one unit apart count as one place and are not tested twice: (10, 10) and
    // (10.6, 10.6) are about 0.85 apart and skip this, while (10, 10) and (11, 10) are exactly 1
    // apart and do not.
    if (request.secondaryMousePointAX && readerDistance(*request.secondaryMousePointAX, mouse) >= 1) {
        const auto second = probes_.hitTest(*request.secondaryMousePointAX, scope);
        if (second) {
            if (second->kind == Kind::secureField) {
                return secureResult(withMissingFrom(second->identity, scope));
            }
            if (second->kind == Kind::protectedOrExcluded) {
                return protectedResult(second->identity);
            }
            if (second->kind == Kind::element) {
                secondaryHit = second->hit;
            } else if (second->kind == Kind::noElement && !first) {
                owner = second->identity;
            }
        }
    }
    // Neither point gave an element, but a program is known to own the place. It is checked here
    // by the identity the hit test found, and again in readApplication by the identity resolved
    // from its pid.
    if (!hit && !secondaryHit && owner && owner->pid) {
        if (refuses(*owner, scope)) {
            return protectedResult(*owner);
        }
        return read(*owner->pid, std::nullopt, std::nullopt, std::nullopt);
    }
    // A hit that is still set at this point has no pid, as one with a pid returned above, so the
    // second element's program is the better known one and is read. The first element goes along
    // as a place to look for words.
    if (secondaryHit && secondaryHit->identity.pid) {
        return read(*secondaryHit->identity.pid, std::nullopt, hit, secondaryHit);
    }
    if (!scope.targetPID) {
        return AtSpiReadResult{};
    }
    // The elements found name no program, so the target stands in as their owner.
    if (hit || secondaryHit) {
        return read(*scope.targetPID, std::nullopt, hit, secondaryHit);
    }
    if (probes_.isExcludedTarget(*scope.targetPID, scope.targetBundleID, scope)) {
        return protectedResult(target);
    }
    return read(*scope.targetPID, std::nullopt, std::nullopt, std::nullopt);
}

AtSpiReadResult AtSpiSelectionReader::readApplication(std::int32_t pid,
                                                      std::optional<AtSpiElement> knownFocused,
                                                      const std::optional<HitElementInfo>& hit,
                                                      const std::optional<HitElementInfo>& secondaryHit,
                                                      const AtSpiReadRequest& request,
                                                      const AtSpiReadScope& scope, double height) {
    // The identity is resolved from the pid and checked again here, whatever the caller checked,
    // so no path reaches the application element of a refused program.
    const auto identity = probes_.resolveAppIdentity(pid, scope);
    if (refuses(identity, scope)) {
        return protectedResult(identity);
    }
    const bool isTarget = scope.targetPID && *scope.targetPID == pid;
    const auto app = accessibility_.applicationElement(pid, AtSpiTimeouts::focused);
    if (app) {
        // The request decided this for the target program only. For any other program that the
        // pointer or the focus led to, the compatibility table decides.
        const bool manual =
            isTarget ? request.enableManualAX
                     : AppCompatMatrix::shouldEnableManualAccessibility(readerView(identity.bundleID));
        if (manual) {
            enableManualAccessibilityIfNeeded(*app, pid);
        }
    }

    const auto hitHasPID = [](const std::optional<HitElementInfo>& info) {
        return info && info->identity.pid.has_value();
    };
    // The focus is sought from the surest source to the least: what the caller knows, the hit
    // element if it belongs to this pid and reports itself focused, the application's own answer,
    // and last the system's focused application.
    std::optional<AtSpiElement> focused = knownFocused;
    if (!focused && hit && hit->identity.pid == pid &&
        AtSpiValues::boolean(hit->attributes, "focused").value_or(false)) {
        focused = hit->element;
    }
    if (!focused && app) {
        focused = AtSpiValues::element(
            accessibility_.attribute(*app, "focusedUIElement", AtSpiTimeouts::forFocused(scope)));
    }
    // Without a tree of its own, the focused element of another program cannot stand for it.
    if (!focused && !hitHasPID(hit) && app) {
        const auto system = probes_.focusedApplication(scope.selfPID);
        if (system.kind == AtSpiElementProbes::FocusedApplication::other && system.pid != pid) {
            const auto other = probes_.resolveAppIdentity(system.pid, scope);
            // The other program passes its own exclusion check before its focused element is
            // fetched, since the check at the top covered only pid.
            if (!probes_.isExcludedTarget(system.pid, other.bundleID, scope)) {
                focused = AtSpiValues::element(
                    accessibility_.attribute(*system.element, "focusedUIElement", AtSpiTimeouts::focused));
            }
        }
    }

    std::optional<std::string> text;
    std::optional<SelectionRect> rect;
    bool isEditable = false;
    bool focusedIsHit = false;
    std::optional<std::int64_t> characterCount;
    Evaluated hitTargetEditability = Evaluated::notEvaluated;
    Evaluated parentEditable = Evaluated::notEvaluated;
    bool focusDescribed = false;
    bool focusIsText = false;
    bool focusIsTerminal = false;
    bool focusShowsNoSelection = false;
    // The element the words were found in; none while none gave words (a dialog's words name none).
    std::optional<AtSpiElement> wordsFrom;
    // The focused element's attributes when it is a table's cell.
    std::optional<AtSpiAttributes> focusedCell;

    if (focused) {
        // Its parent and the parent's role with them, for the password field around it, and the
        // words' bounds with the words.
        static const std::vector<std::string> focusedAttributes = [] {
            auto names = AtSpiElementProbes::selectionAttributes();
            names.insert(names.end(), {"parent", "parentRole", "parentSubrole", "selectedTextBounds"});
            return names;
        }();
        AtSpiAttributes attributes;
        // Attributes from the hit test are used again, which saves a call. The password check sits
        // in the other branch only, because a hit on a password field is an outcome of its own and
        // never arrives here as an element.
        if (hit && hit->element == *focused && !hit->attributes.empty()) {
            attributes = hit->attributes;
            focusedIsHit = true;
        } else {
            attributes =
                accessibility_.copyAttributes(*focused, focusedAttributes, AtSpiTimeouts::forFocused(scope));
            if (AtSpiElementProbes::isSecureTextField(attributes)) {
                return secureResult(identity);
            }
        }
        // Inside this block, text is a pair of an element and its attributes and hides the outer
        // text that holds the words. When the focus moves to the text around a viewport,
        // focusedIsHit is cleared and the password check repeated, since neither the hit nor the
        // earlier check was about this element.
        if (auto text = probes_.textAroundViewport(*focused, attributes, focusedAttributes)) {
            focused = text->first;
            attributes = std::move(text->second);
            focusedIsHit = false;
            if (AtSpiElementProbes::isSecureTextField(attributes)) {
                return secureResult(identity);
            }
        }
        // A toolkit may hand the focus to the text part inside a password field (the hit test
        // looked already where the focused element is the one hit).
        if (!(focusedIsHit && hit->parentNotSecure) && probes_.isInsideSecureField(*focused, attributes)) {
            return secureResult(identity);
        }
        focusDescribed = AtSpiElementProbes::isDescribedFocus(attributes);
        focusIsText = AtSpiElementProbes::isTextElement(attributes);
        focusIsTerminal = AtSpiElementProbes::isTerminalElement(attributes);
        const auto extraction = probes_.extractSelection(*focused, attributes, height);
        // Only a text element that said it has no selection counts. An element that merely gave no
        // words leaves this false.
        focusShowsNoSelection = focusIsText && extraction.toldNoSelection;
        characterCount = AtSpiValues::integer(attributes, "numberOfCharacters");
        if (AtSpiElementProbes::isCell(attributes)) {
            focusedCell = attributes;
        }
        text = extraction.text;
        rect = extraction.selectionRect;
        isEditable = extraction.isEditable;
        if (!readerIsBlank(text)) {
            wordsFrom = *focused;
            // The words come from the focus, but the pointer rests on another element. If the
            // focus is not editable, the pointer's element may still make the result so; wordsFrom
            // stays with the focus.
            if (!isEditable && hit && hit->element != *focused) {
                isEditable =
                    probes_.isEditableElement(hit->element, AtSpiValues::string(hit->attributes, "role"),
                                              AtSpiValues::boolean(hit->attributes, "editable"), true);
                hitTargetEditability = isEditable ? Evaluated::yes : Evaluated::no;
            }
        }
    }

    // Second place to look: the element under the pointer, unless it is the focused one, which was
    // read above.
    if (!wordsFrom && hit && !(focused && hit->element == *focused)) {
        const auto extraction = probes_.extractSelection(hit->element, hit->attributes, height);
        hitTargetEditability = extraction.isEditable ? Evaluated::yes : Evaluated::no;
        if (!readerIsBlank(extraction.text)) {
            wordsFrom = hit->element;
            text = extraction.text;
            // An element with words but no bounds leaves the rectangle found earlier in place. The
            // later places follow the same rule.
            rect = extraction.selectionRect ? extraction.selectionRect : rect;
            isEditable = isEditable || extraction.isEditable;
        } else {
            // When there is a focused element its editability stands. The hit element's answer is
            // taken over only when there is no focus to ask.
            if (!focused) {
                isEditable = extraction.isEditable;
            }
            const auto parent =
                AtSpiValues::element(accessibility_.attribute(hit->element, "parent", AtSpiTimeouts::probe));
            // The parent is the focused element, which was read above, so its known answer is used
            // and it is not asked again.
            if (parent && focused && *parent == *focused) {
                parentEditable = isEditable ? Evaluated::yes : Evaluated::no;
            } else if (parent) {
                const auto attributes = accessibility_.copyAttributes(
                    *parent, AtSpiElementProbes::selectionAttributes(), AtSpiTimeouts::probe);
                if (AtSpiElementProbes::isSecureTextField(attributes)) {
                    return secureResult(identity);
                }
                const auto role = AtSpiValues::string(attributes, "role");
                // A window or application as parent is marked not editable without looking for
                // words in it. A parent with no role does not match and is searched.
                if (role == "window" || role == "application") {
                    parentEditable = Evaluated::no;
                } else {
                    const auto parentExtraction = probes_.extractSelection(*parent, attributes, height);
                    parentEditable = parentExtraction.isEditable ? Evaluated::yes : Evaluated::no;
                    if (!readerIsBlank(parentExtraction.text)) {
                        wordsFrom = *parent;
                        text = parentExtraction.text;
                        rect = parentExtraction.selectionRect ? parentExtraction.selectionRect : rect;
                        isEditable = isEditable || parentExtraction.isEditable;
                    }
                }
            }
        }
    }

    if (!wordsFrom) {
        const auto& secondary = request.secondaryMousePointAX;
        if (secondary &&
            (!request.mouseScreenPointAX || readerDistance(*secondary, *request.mouseScreenPointAX) >= 1)) {
            const auto outcome = probes_.hitTest(*secondary, scope);
            // If the pointer's element names its program, the second point counts only when it
            // lies in the program being read. If there is no such element or it has no pid, the
            // second point may lie in any program.
            const bool openToOthers = !hit || !hit->identity.pid;
            if (outcome && outcome->kind == HitTestOutcome::Kind::secureField &&
                (openToOthers || outcome->identity.pid == pid)) {
                auto secureIdentity = outcome->identity;
                if (!secureIdentity.pid) {
                    secureIdentity = identity;
                }
                return secureResult(secureIdentity);
            }
            // Elements already tried as focus or as hit are left out, as they gave no words the
            // first time.
            if (outcome && outcome->kind == HitTestOutcome::Kind::element &&
                (openToOthers || outcome->hit->identity.pid == pid) &&
                !(focused && outcome->hit->element == *focused) &&
                !(hit && outcome->hit->element == hit->element)) {
                const auto extraction =
                    probes_.extractSelection(outcome->hit->element, outcome->hit->attributes, height);
                if (!readerIsBlank(extraction.text)) {
                    wordsFrom = outcome->hit->element;
                    text = extraction.text;
                    rect = extraction.selectionRect ? extraction.selectionRect : rect;
                    isEditable = isEditable || extraction.isEditable;
                } else if (!focused) {
                    isEditable = isEditable || extraction.isEditable;
                }
            }
        }
        // A cell selected whole shows no text selection: its words as they stand are the
        // selection, unless the pointer's element showed one.
        if (!wordsFrom && focusedCell) {
            // Here the cell's own answer replaces isEditable instead of being merged with it,
            // because the cell as a whole now is the selection.
            const auto cell =
                probes_.readCell(*focused, *focusedCell, height, AtSpiTimeouts::forFocused(scope));
            if (!readerIsBlank(cell.text)) {
                wordsFrom = *focused;
                text = cell.text;
                rect = cell.selectionRect ? cell.selectionRect : rect;
                isEditable = cell.isEditable;
            }
        }
        if (!wordsFrom && app) {
            // The search is widened to all windows only when a target is known and the program
            // being read is a different one.
            const bool includeAllWindows = scope.targetPID && !isTarget;
            if (const auto dialog =
                    probes_.findSelectionInDialogs(*app, hit, secondaryHit, includeAllWindows, height)) {
                text = dialog->text;
                rect = dialog->selectionRect ? dialog->selectionRect : rect;
                isEditable = isEditable || dialog->isEditable;
            }
        }
    }

    AtSpiReadResult result;
    // Blank text is still handed on in the result as it is, but every decision below treats it as
    // no selection.
    const bool empty = readerIsBlank(text);
    result.text = text;
    result.selectionRect = rect;
    result.isEditable = isEditable;
    result.isHitTargetEditable = isEditable;
    result.isFocusDescribed = focusDescribed;
    result.isFocusText = focusIsText;
    result.isFocusTerminal = focusIsTerminal;
    result.focusShowsNoSelection = focusShowsNoSelection;
    result.masksHiddenFields = !empty && wordsFrom && accessibility_.masksHiddenFields(*wordsFrom);
    // With a pointer and no words, whether the place under the pointer can be typed in is worked
    // out afresh from what was learnt about focus, hit and parent. Otherwise it stays equal to
    // isEditable.
    if (request.mouseScreenPointAX && empty) {
        result.isHitTargetEditable =
            probes_.evaluateHitTargetEditable(focused, isEditable, focusedIsHit, hit, hitTargetEditability,
                                              parentEditable, *request.mouseScreenPointAX);
    }
    // Confirmed takes every sign at once: the focus is the hit element, it is editable and it
    // reports exactly 0 characters. A count that is missing does not pass for 0, and a focus moved
    // to the text around a viewport does not qualify.
    result.isConfirmedEmptyEditable = focusedIsHit && isEditable && result.isHitTargetEditable && empty &&
                                      characterCount && *characterCount == 0;
    bool askedSystem = false;
    // Words found, no pointer, no target, or a read of the target itself: in these cases the
    // keyboard focus is taken as given, and the extra call to the system is saved.
    if (!empty || !request.mouseScreenPointAX || !scope.targetPID || isTarget) {
        result.isTargetKeyboardFocused = true;
    } else {
        askedSystem = true;
        const auto system = probes_.focusedApplication(scope.selfPID, AtSpiTimeouts::probe);
        if (system.kind != AtSpiElementProbes::FocusedApplication::unavailable) {
            result.isTargetKeyboardFocused = system.pid == pid;
        } else {
            const auto front = workspace_.frontmostApplication();
            result.isTargetKeyboardFocused = front && front->pid == pid;
        }
    }
    // The window layer is left out in one case only: the system was asked, and the place is
    // neither editable nor focused.
    if (!askedSystem || result.isHitTargetEditable || result.isTargetKeyboardFocused) {
        result.targetWindowLayer = probes_.resolveTargetWindowLayer(
            pid, request.mouseScreenPointAX, request.secondaryMousePointAX, rect, height, &scope);
    }
    result.pid = pid;
    result.bundleID = identity.bundleID;
    result.appName = identity.appName;
    return result;
}

// Returns true only when reading the element again shows a change, not merely because the write
// was accepted. Every doubt before the write gives false and leaves the other program's text
// untouched.
bool AtSpiSelectionReader::replaceFocusedSelection(const std::string& text,
                                                   std::optional<std::int32_t> targetPID,
                                                   std::optional<std::string> targetBundleID) {
    const auto selfPID = workspace_.selfPID();
    const auto front = workspace_.frontmostApplication();
    std::int32_t pid = 0;
    if (!targetPID) {
        if (!front || front->pid == selfPID) {
            return false;
        }
        pid = front->pid;
        if (!targetBundleID) {
            targetBundleID = front->bundleID;
        }
    } else {
        pid = *targetPID;
        if (pid == selfPID) {
            return false;
        }
        // The bundle id is needed only to choose the compatibility profile below. If the process
        // is not found, the profile is looked up without one.
        if (!targetBundleID) {
            if (const auto running = workspace_.runningApplication(pid)) {
                targetBundleID = running->bundleID;
            }
        }
    }
    const auto profile = AppCompatMatrix::profile(readerView(targetBundleID));
    // Programs with any of these traits are turned away before the first accessibility call.
    if (profile.browserFamily || profile.enableManualAccessibility || profile.prefersMouseAnchorFallback ||
        profile.supportsCopyOnSelect) {
        return false;
    }

    const auto app = accessibility_.applicationElement(pid, AtSpiTimeouts::focused);
    auto focused =
        app ? AtSpiValues::element(accessibility_.attribute(*app, "focusedUIElement", AtSpiTimeouts::focused))
            : std::nullopt;
    if (!focused) {
        // The system's focused application may stand in only if the wanted program is in front and
        // the focus is in that same pid. Without both checks the text could be written into
        // another program.
        if (!front || front->pid != pid) {
            return false;
        }
        const auto system = probes_.focusedApplication(selfPID);
        if (system.kind != AtSpiElementProbes::FocusedApplication::other || system.pid != pid) {
            return false;
        }
        focused = AtSpiValues::element(
            accessibility_.attribute(*system.element, "focusedUIElement", AtSpiTimeouts::focused));
        if (!focused) {
            return false;
        }
    }
    // The same list goes to textAroundViewport, so that before holds the same kinds of values
    // whichever of the two elements is written.
    static const std::vector<std::string> checked{"role", "subrole", "selectedText", "selectedTextRange",
                                                  "numberOfCharacters"};
    auto before = accessibility_.copyAttributes(*focused, checked, AtSpiTimeouts::focused);
    // Qt may name the viewport of a multi-line editor as the focus: the text it scrolls is written.
    if (auto text = probes_.textAroundViewport(*focused, before, checked)) {
        focused = text->first;
        before = std::move(text->second);
    }
    const auto role = AtSpiValues::string(before, "role");
    // All of this is checked on the element that will be written, after the step out of the
    // viewport: not a password field, a role known to be editable, and a selected text that can be
    // set.
    if (AtSpiElementProbes::isSecureTextField(before) || !role ||
        !AtSpiElementProbes::editableRoles().contains(*role) ||
        !accessibility_.isSettable(*focused, "selectedText", AtSpiTimeouts::focused)) {
        return false;
    }
    const auto beforeText = AtSpiValues::string(before, "selectedText");
    const auto beforeRange = AtSpiValues::range(before, "selectedTextRange");
    const auto beforeCount = AtSpiValues::integer(before, "numberOfCharacters");
    // At least a range or a text is needed as a state to compare with afterwards; a character
    // count alone is not enough.
    if (!beforeRange && !beforeText) {
        return false;
    }
    // Empty text means deleting the selection, so something has to be selected. A range of length
    // 0 with selected text "" stops here, while a range of length 3 goes on.
    if (text.empty() && (!beforeRange || beforeRange->length < 1) && !(beforeText && !beforeText->empty())) {
        return false;
    }
    if (!accessibility_.setAttribute(*focused, "selectedText", text, AtSpiTimeouts::focused)) {
        return false;
    }
    const auto after = accessibility_.copyAttributes(
        *focused, {"selectedText", "selectedTextRange", "numberOfCharacters"}, AtSpiTimeouts::focused);
    const auto afterText = AtSpiValues::string(after, "selectedText");
    const auto afterRange = AtSpiValues::range(after, "selectedTextRange");
    const auto afterCount = AtSpiValues::integer(after, "numberOfCharacters");
    // Any one sign is enough, such as a range that shrinks from length 3 to 0 or a count that goes
    // from 20 to 22. A range or count missing on either side proves nothing, but selected text
    // that was there before and is now gone does count as a change.
    return (beforeRange && afterRange && *beforeRange != *afterRange) ||
           (beforeText && !beforeText->empty() && (!afterText || *afterText != *beforeText)) ||
           (beforeCount && afterCount && *beforeCount != *afterCount);
}

std::optional<bool> AtSpiSelectionReader::isCutMenuItemEnabled(const AtSpiElement& appElement) {
    return menuItemEnabled(appElement, 'X');
}

// The answer has three states: enabled, disabled, or empty when no menu bar, no matching item or
// no enabled value was found. Callers have to keep empty apart from disabled.
std::optional<bool> AtSpiSelectionReader::menuItemEnabled(const AtSpiElement& appElement,
                                                          char commandCharacter) {
    // Both sides are raised to upper case, so 'x' and 'X' name the same shortcut.
    const std::string wanted = unicode::toUpper(std::string(1, commandCharacter));
    const auto menuBar =
        AtSpiValues::element(accessibility_.attribute(appElement, "menuBar", AtSpiTimeouts::menu));
    if (!menuBar) {
        return std::nullopt;
    }
    const auto items =
        AtSpiValues::elements(accessibility_.attribute(*menuBar, "children", AtSpiTimeouts::menu));
    if (items.empty()) {
        return std::nullopt;
    }
    std::vector<std::size_t> candidates;
    // Looks at no more than six titles and skips the item at 0, which the fixed positions below do
    // not reach either.
    for (std::size_t index = 1; index <= 6 && index < items.size(); ++index) {
        const auto title =
            AtSpiValues::string(accessibility_.attribute(items[index], "title", AtSpiTimeouts::menu));
        if (!title) {
            continue;
        }
        const auto key = unicode::toLower(unicode::trimWhitespaceAndNewlines(*title));
        const auto& titles = editMenuTitles();
        if (std::find(titles.begin(), titles.end(), key) != titles.end()) {
            candidates.push_back(index);
        }
    }
    // Fixed positions follow the title matches, for menus in a language that editMenuTitles does
    // not have. With 8 items and a match at 2, the order becomes 2, 3, 4; with only 3 items and no
    // match, just 2 is tried.
    const auto addOnce = [&](std::size_t index) {
        if (std::find(candidates.begin(), candidates.end(), index) == candidates.end()) {
            candidates.push_back(index);
        }
    };
    if (items.size() > 3) {
        addOnce(3);
    }
    if (items.size() >= 3) {
        addOnce(2);
    }
    if (items.size() > 4) {
        addOnce(4);
    }
    // Each candidate costs several calls to the other program, so at most four menus are opened
    // up.
    for (std::size_t tried = 0; tried < candidates.size() && tried < 4; ++tried) {
        const auto children = AtSpiValues::elements(
            accessibility_.attribute(items[candidates[tried]], "children", AtSpiTimeouts::menu));
        if (children.empty()) {
            continue;
        }
        // The menu bar item holds a menu as its first child, and the entries are the children of
        // that menu, hence the two levels.
        const auto menuItems = AtSpiValues::elements(
            accessibility_.attribute(children.front(), "children", AtSpiTimeouts::menu));
        for (const auto& item : menuItems) {
            const auto attributes = accessibility_.copyAttributes(
                item, {"menuItemCmdChar", "menuItemCmdModifiers", "enabled"}, AtSpiTimeouts::menu);
            const auto character = AtSpiValues::string(attributes, "menuItemCmdChar");
            if (!character || unicode::toUpper(*character) != wanted) {
                continue;
            }
            const auto modifiers = attributes.find("menuItemCmdModifiers");
            if (modifiers != attributes.end()) {
                const auto number = AtSpiValues::integer(attributes, "menuItemCmdModifiers");
                // A boolean is not taken for a number. Only a real number other than 0 marks a
                // different shortcut on the same letter and moves the search on; a missing or
                // unreadable value lets the item through.
                const bool isNumber = !std::holds_alternative<bool>(modifiers->second) && number.has_value();
                if (isNumber && *number != 0) {
                    continue;
                }
            }
            // The first match ends the search, even if it has no enabled value, in which case the
            // answer is empty.
            return AtSpiValues::boolean(attributes, "enabled");
        }
    }
    return std::nullopt;
}

void AtSpiSelectionReader::enableManualAccessibilityIfNeeded(const AtSpiElement& appElement,
                                                             std::int32_t pid) {
    {
        // The lock is held only for the lookup, so a slow program does not block other threads
        // during the call below. Two threads may both get past this for one pid; the second insert
        // then changes nothing.
        const std::lock_guard lock(manualAccessibilityLock_);
        if (manualAccessibilityPIDs_.contains(pid)) {
            return;
        }
    }
    // A failed call is not recorded, so the next read of that program tries again.
    if (!accessibility_.setAttribute(appElement, "manualAccessibility", true, AtSpiTimeouts::focused)) {
        return;
    }
    // 0 stands for "never pruned", so a clock that starts at 0 counts from 1.
    const auto now = std::max<std::uint64_t>(
        1,
        static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.now().time_since_epoch()).count()));
    const std::lock_guard lock(manualAccessibilityLock_);
    constexpr std::uint64_t pruneInterval = 300'000'000'000ULL;
    // Ended processes are dropped once 64 or more pids are held, or when 300 seconds have passed
    // since the last pruning. Without this the set would keep growing, and a pid given to a new
    // process would pass for done.
    if (manualAccessibilityPIDs_.size() > 63 ||
        (lastManualAccessibilityPruneNs_ != 0 && now - lastManualAccessibilityPruneNs_ >= pruneInterval)) {
        std::erase_if(manualAccessibilityPIDs_,
                      [&](std::int32_t known) { return !workspace_.processExists(known); });
        lastManualAccessibilityPruneNs_ = now;
        // If 128 or more are still running after the pruning, the whole set is dropped. Those
        // programs are simply switched on again at their next read.
        if (manualAccessibilityPIDs_.size() >= 128) {
            manualAccessibilityPIDs_.clear();
        }
    }
    // The first pid recorded starts the interval, so the time rule cannot apply before then.
    if (lastManualAccessibilityPruneNs_ == 0) {
        lastManualAccessibilityPruneNs_ = now;
    }
    manualAccessibilityPIDs_.insert(pid);
}

// Returns a copy made under the lock, so the caller can go through it while other threads add
// pids.
std::set<std::int32_t> AtSpiSelectionReader::manualAccessibilityPIDs() const {
    const std::lock_guard lock(manualAccessibilityLock_);
    return manualAccessibilityPIDs_;
}

}  // namespace glimmet
