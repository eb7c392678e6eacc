#include "core/text/detail/DangerousCommand.h"

#include <algorithm>
#include <array>
#include <bit>

#include "core/support/Unicode.h"
#include "core/text/detail/DangerCandidates.h"
#include "core/text/detail/DangerRules.h"
#include "core/text/detail/HomeClimbs.h"
#include "core/text/detail/ShellExpansions.h"
#include "core/text/detail/ShellUnquoting.h"

namespace glimmet::TextContextDetector {

namespace {

std::optional<std::string> firstMatchingRule(std::string_view text, BoundedRegex::WorkBudget& budget,
                                             const ShortAsciiBytes* shortBytes = nullptr) {
    const std::uint32_t mask =
        shortBytes != nullptr ? dangerCandidateMask(text, shortBytes) : dangerCandidateMask(text);
    if (mask == 0) {
        return std::nullopt;
    }
    const std::u16string utf16 = toUtf16(text);
    for (const auto& rule : dangerRules()) {
        if ((mask & rule.bit) == 0) {
            continue;
        }
        // A search that ran out of time counts as a match: the command then needs confirmation.
        if (rule.regex.search(utf16, budget) != BoundedRegex::Search::notFound) {
            return rule.reason;
        }
    }
    return std::nullopt;
}

// "alias" around one of the "l"s of the mask (its second byte), as written.
bool hasAliasAt(std::string_view text, std::uint64_t letterL) {
    for (; letterL != 0; letterL &= letterL - 1) {
        const auto l = static_cast<std::size_t>(std::countr_zero(letterL));
        if (l >= 1 && text.substr(l - 1, 5) == "alias") {
            return true;
        }
    }
    return false;
}

// The commands whose danger lies in their arguments (not the ones dangerous whatever follows them,
// such as reboot): one of each rule family is enough.
constexpr std::array<std::string_view, 14> argumentDangerCommands{
    "rm",  "chmod", "mv",      "dd",   "find",      "git",    "crontab",
    "tee", "sed",   "python3", "kill", "systemctl", "sgdisk", "rsync"};
// How much of the text around an expanded command name its variants keep: the command's line, and
// enough before it for a cd that moved into home.
constexpr std::size_t maxVariantPrefix = 300;
constexpr std::size_t maxVariantSuffix = 2000;

}  // namespace

std::optional<std::string> detectDangerousCommand(std::string_view text, const ShortAsciiBytes* shortBytes) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Quotes and escapes hide a command name from the rules ("'rm'", "r\m", "rm${IFS}-rf"): the
    // rules read the text as the shell does. The masks tell at once that none of them is there.
    const bool mayBeQuoted = shortBytes == nullptr || shortBytes->has(ShortAsciiBytes::bitsOf("\\'\"$"));
    const std::optional<std::string> unquoted = mayBeQuoted ? shellUnquoted(text) : std::nullopt;
    std::string_view checked = unquoted ? std::string_view(*unquoted) : text;
    // Home reached by climbing from it names what it reaches ("~/.." is /home); the masks tell
    // when no "/.." is there. The shell's reading only drops bytes (or makes blanks), so a text
    // without a "/" and two dots has no "/.." after it either.
    const bool textChecked = checked.data() == text.data() && shortBytes != nullptr;
    const bool mayClimb =
        shortBytes == nullptr ||
        (textChecked ? (shortBytes->slashes & (shortBytes->dots >> 1) & (shortBytes->dots >> 2)) != 0
                     : shortBytes->slashes != 0 && std::popcount(shortBytes->dots) >= 2);
    const std::optional<std::string> resolved = mayClimb ? homeClimbsResolved(checked) : std::nullopt;
    if (resolved) {
        checked = *resolved;
    }
    BoundedRegex::WorkBudget budget{dangerCheckWorkLimit};
    // The masks are the text's: a text the shell's reading changed has masks of its own.
    bool sameText = textChecked && !resolved;
    if (auto reason = firstMatchingRule(checked, budget, sameText ? shortBytes : nullptr)) {
        return reason;
    }
    // Values and aliases the text itself defines stand where it uses them, read as above; the
    // expansions left are judged on that reading.
    std::string assigned;
    // An assignment is used only through "$" or an alias: the masks tell when neither is there.
    const bool mayAssign =
        shortBytes == nullptr ||
        (shortBytes->has(ShortAsciiBytes::bitsOf("=")) &&
         (shortBytes->has(ShortAsciiBytes::bitsOf("$")) || hasAliasAt(text, shortBytes->letterL)));
    bool assignedExpanded = false;
    if (auto expanded = mayAssign ? assignedValuesExpanded(text) : std::nullopt) {
        std::optional<std::string> expandedUnquoted = shellUnquoted(*expanded);
        assigned = expandedUnquoted ? std::move(*expandedUnquoted) : std::move(*expanded);
        if (auto climbed = homeClimbsResolved(assigned)) {
            assigned = std::move(*climbed);
        }
        BoundedRegex::WorkBudget assignedBudget{dangerCheckWorkLimit};
        if (auto reason = firstMatchingRule(assigned, assignedBudget)) {
            return reason;
        }
        checked = assigned;
        sameText = false;
        assignedExpanded = true;
    }
    // A command whose name an expansion makes ("$x", "$(echo rm)", "${x}m") may be any program: it is as
    // dangerous as its arguments are to one of the commands whose danger lies in them. Every
    // expansion starts at "$" or "`". The shell's reading and a resolved climb keep only bytes of
    // the text (and blanks, "~", "/" and "home"), so the text's masks answer for them too.
    if (shortBytes != nullptr && !assignedExpanded
            ? !shortBytes->has(ShortAsciiBytes::bitsOf("$`"))
            : checked.find('$') == std::string_view::npos && checked.find('`') == std::string_view::npos) {
        return std::nullopt;
    }
    const std::vector<ExpansionName> names = expansionCommandNames(checked);
    if (names.empty()) {
        return std::nullopt;
    }
    BoundedRegex::WorkBudget variants{dangerCheckWorkLimit};
    for (const ExpansionName& name : names) {
        const std::size_t from = name.start > maxVariantPrefix ? name.start - maxVariantPrefix : 0;
        const std::size_t lineEnd = std::min(checked.find('\n', name.end), checked.size());
        const std::string_view before = checked.substr(from, name.start - from);
        const std::string_view after =
            checked.substr(name.end, std::min(lineEnd - name.end, maxVariantSuffix));
        for (const std::string_view command : argumentDangerCommands) {
            const std::string variant = std::string(before) + std::string(command) + std::string(after);
            if (auto reason = firstMatchingRule(variant, variants)) {
                return reason;
            }
        }
    }
    return std::nullopt;
}

}  // namespace glimmet::TextContextDetector
