#include "app/capture/SyntheticKeyRule.h"

#include <algorithm>

#include "core/actions/AppRulePolicy.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet::SyntheticKeyRule {

namespace {

std::string nameKey(std::string_view name) {
    return utf8::asciiLowercased(unicode::trimWhitespaceAndNewlines(name));
}

}  // namespace

ProgramKind kindOf(const KeyTarget& target) {
    // A name that tells decides: an editor with its own keys stays one whatever its libraries.
    std::vector<std::string_view> names(target.programNames.begin(), target.programNames.end());
    if (target.identity) {
        names.insert(names.begin(), *target.identity);
    }
    for (const auto name : names) {
        if (const auto kind = kindOfName(name); kind != ProgramKind::ordinary) {
            return kind;
        }
    }
    if (target.terminalEntry || target.focus == FocusDescription::terminal) {
        return ProgramKind::terminal;
    }
    // An editor or a file manager maps a terminal library for a terminal panel beside its text: a
    // focus the bus describes as text is that text.
    if (target.toolkits && target.toolkits->terminalWidget && target.focus != FocusDescription::text) {
        return ProgramKind::terminal;
    }
    return ProgramKind::ordinary;
}

bool keysMeanCopyAndPaste(const KeyTarget& target) {
    if (AppRulePolicy::isProtectedApp(target.identity)) {
        return false;
    }
    return target.focus == FocusDescription::text && target.toolkits &&
           target.toolkits->textTakesClipboardKeys() && kindOf(target) == ProgramKind::ordinary;
}

bool reaches(const KeyDestination& destination, const std::optional<RunningApplication>& front,
             std::optional<std::int64_t> focusedWindow, std::int32_t selfPID) {
    // A window the road found is known by itself, whoever the window manager says owns it.
    if (destination.window) {
        return focusedWindow == destination.window;
    }
    if (!front || front->pid == selfPID) {
        return false;
    }
    const std::optional<std::string> identity =
        front->bundleID ? std::optional<std::string>(nameKey(*front->bundleID)) : std::nullopt;
    if (identity && *identity == AppRulePolicy::selfBundleIdentifier) {
        return false;
    }
    if (destination.pids.empty() && destination.identities.empty()) {
        return identity.has_value();
    }
    if (std::ranges::find(destination.pids, front->pid) != destination.pids.end()) {
        return true;
    }
    return identity && std::ranges::any_of(destination.identities, [&](const std::string& name) {
               return nameKey(name) == *identity;
           });
}

bool pastesPrimaryWithShiftInsert(std::string_view programOrIdentity) {
    const std::size_t slash = programOrIdentity.rfind('/');
    const auto* family = ProgramIdentities::familyOf(
        slash == std::string_view::npos ? programOrIdentity : programOrIdentity.substr(slash + 1));
    return family != nullptr && family->pastesPrimaryWithShiftInsert;
}

}  // namespace glimmet::SyntheticKeyRule
