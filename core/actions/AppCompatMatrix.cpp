/*
 * Maps an application identifier to a capture profile, and answers narrower questions from that
 * profile. Lookups go through profile(), which tries protection, then an exact table row, then an
 * identifier prefix, and settles for the default. The table is put together on the first lookup
 * that needs it, from the rows written here and the terminal entries of ProgramIdentities, and is
 * only read after that. Two functions stand apart: terminalProfile() works on a profile the caller
 * already has, and prefersDirectClipboardCopy() checks a small set of its own.
 */
#include "core/actions/AppCompatMatrix.h"

#include <array>
#include <initializer_list>
#include <unordered_set>

#include "core/actions/AppRulePolicy.h"
#include "core/model/ProgramIdentities.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet::AppCompatMatrix {
namespace {

// Fixes the strategy to accessibilityThenCopy, so a row built here can vary the quirks but not
// turn capture off. The values fill AppCompatProfile by position: reordering its fields means
// reordering them here too, as swapped booleans would still compile.
constexpr AppCompatProfile row(bool manualAccessibility, std::optional<BrowserFamily> family,
                               bool mouseAnchor, bool copyOnSelect, bool alwaysCopy) {
    return AppCompatProfile{CaptureStrategy::accessibilityThenCopy,
                            manualAccessibility,
                            family,
                            mouseAnchor,
                            copyOnSelect,
                            alwaysCopy};
}

// Electron-style editors and chat clients: manual accessibility and the copy fallback.
constexpr AppCompatProfile kElectronLike = row(true, std::nullopt, false, false, true);

// Every terminal emulator, whatever its identity: no manual accessibility, a copy of what was
// selected, and the capsule at the gesture's place, as its bus gives no rectangle worth trusting.
constexpr AppCompatProfile kTerminal = row(false, std::nullopt, true, true, true);

// Compared with the normalised key, so they must be lower case. The final dot keeps a match to
// whole components: "com.electron.foo" matches, "com.electronics.foo" does not.
constexpr std::array<std::string_view, 3> kElectronLikePrefixes{"com.jetbrains.", "com.electron.",
                                                                "com.todesktop."};

// A reverse-domain application id ("org.alacritty"), as against a command or class ("xterm").
bool isApplicationID(std::string_view name) {
    return name.find('.') != std::string_view::npos;
}

// One profile shared by several identifiers. The list does not own its elements; they live as long
// as the Pattern it was initialised in, so a copy must not outlast buildTable()'s local array.
struct Pattern {
    AppCompatProfile profile;
    std::initializer_list<std::string_view> identifiers;
};

// Flattens the grouped rows into one entry per identifier. Every insertion uses emplace, which
// leaves an existing key alone, so the first entry for an identifier wins and the order of the two
// passes matters.
std::unordered_map<std::string, AppCompatProfile> buildTable() {
    // Identifiers are written in lower case because lookups are exact on the normalised key; one
    // with a capital letter would never be found.
    const Pattern patterns[] = {
        {row(false, BrowserFamily::safari, false, false, true),
         {"com.apple.safari", "com.apple.safaritechnologypreview"}},
        {row(true, BrowserFamily::chromium, false, false, true),
         {"com.google.chrome", "com.google.chrome.canary", "com.google.chrome.beta", "com.google.chrome.dev",
          "org.chromium.chromium", "com.brave.browser", "com.brave.browser.beta", "com.brave.browser.nightly",
          "com.vivaldi.vivaldi", "com.operasoftware.opera", "com.operasoftware.operagx"}},
        {row(true, BrowserFamily::arc, false, false, true), {"company.thebrowser.browser"}},
        {row(true, BrowserFamily::edge, false, false, true),
         {"com.microsoft.edgemac", "com.microsoft.edgemac.beta", "com.microsoft.edgemac.dev",
          "com.microsoft.edgemac.canary"}},
        {row(true, BrowserFamily::firefox, false, false, true),
         {"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "org.mozilla.nightly",
          "app.zen-browser.zen"}},
        {kElectronLike,
         {"com.microsoft.vscode", "com.microsoft.vscodeinsiders", "com.todesktop.230313mzl4w4u92",
          "com.google.antigravity", "com.google.antigravity.insider", "dev.antigravity.app",
          "com.exafunction.windsurf", "com.tinyspeck.slackmacgap", "notion.id", "md.obsidian",
          "com.hnc.discord", "com.linear", "abnerworks.typora", "com.openai.chat",
          "com.anthropic.claudefordesktop", "com.bytedance.doubao"}},
        {row(true, std::nullopt, true, false, true),
         {"com.electron.lark", "com.bytedance.feishu", "com.larksuite.larkapp", "com.alibaba.dingtalkmac"}},
        {row(false, std::nullopt, false, false, false),
         {"com.apple.notes", "com.apple.dt.xcode", "com.apple.textedit", "com.apple.finder",
          "net.shinyfrog.bear"}},
        {row(false, std::nullopt, false, false, true),
         {"com.lukilabs.lukiapp", "com.apple.mail", "com.apple.mobilesms", "com.apple.preview",
          "com.apple.ibooksx", "com.apple.books", "net.sourceforge.skim-app.skim"}},
        {row(false, std::nullopt, true, false, true),
         {"com.apple.iwork.pages", "com.apple.quicklook.quicklookuiservice", "com.apple.quicklook.uibrowser",
          "com.apple.quicklook.satellite", "com.adobe.reader", "com.adobe.acrobat.pro",
          "com.readdle.pdfexpert-mac", "com.sublimetext.4", "com.sublimetext.3", "com.sublimetext.2",
          "dev.zed.zed", "dev.zed.zed-preview", "dev.zed.zed-nightly", "com.tencent.xinwechat",
          "com.tencent.qq", "ru.keepcoder.telegram", "org.telegram.desktop"}},
    };
    std::unordered_map<std::string, AppCompatProfile> table;
    for (const Pattern& pattern : patterns) {
        for (const std::string_view id : pattern.identifiers) {
            table.emplace(std::string(id), pattern.profile);
        }
    }
    // The terminals of the one table of program identities, by each application id they go by:
    // their identity and each of their names that is one.
    for (const ProgramIdentities::Family& family : ProgramIdentities::families()) {
        if (family.kind != ProgramKind::terminal) {
            continue;
        }
        // A family without an identity can still get rows through its names below.
        if (!family.identity.empty()) {
            // Runs after the handwritten rows, so an identifier listed in both places keeps its
            // handwritten profile.
            table.emplace(std::string(family.identity), kTerminal);
        }
        // Names without a dot, such as "xterm", are left out of the table. A name equal to the
        // identity adds nothing, as that key is already taken.
        for (const std::string_view name : family.names) {
            if (isApplicationID(name)) {
                table.emplace(std::string(name), kTerminal);
            }
        }
    }
    return table;
}

}  // namespace

// The function-local static is initialised once even when several threads arrive together, and the
// returned reference stays valid until static objects are destroyed at exit.
const std::unordered_map<std::string, AppCompatProfile>& profileTable() {
    static const std::unordered_map<std::string, AppCompatProfile> table = buildTable();
    return table;
}

// Protection is tested first, so no row or prefix can re-enable capture for a protected
// application. A missing or blank identifier that is not protected gets the default profile.
AppCompatProfile profile(std::optional<std::string_view> bundleID) {
    if (AppRulePolicy::isProtectedApp(bundleID)) {
        return AppCompatProfile::disabled;
    }
    if (!bundleID) {
        return AppCompatProfile::defaultProfile;
    }
    const std::string key = AppRulePolicy::bundleIdentifierKey(*bundleID);
    if (key.empty()) {
        return AppCompatProfile::defaultProfile;
    }
    const auto& table = profileTable();
    // Exact rows come before prefixes: "com.electron.lark" also starts with "com.electron.", but
    // its own row adds the mouse anchor that kElectronLike lacks.
    if (const auto found = table.find(key); found != table.end()) {
        return found->second;
    }
    for (const std::string_view prefix : kElectronLikePrefixes) {
        if (key.starts_with(prefix)) {
            return kElectronLike;
        }
    }
    return AppCompatProfile::defaultProfile;
}

// Replaces the whole profile instead of merging, so a default profile passed in comes back with
// copy-on-select and the mouse anchor set. Only a disabled strategy survives.
AppCompatProfile terminalProfile(const AppCompatProfile& own) {
    if (own.strategy == CaptureStrategy::disabled) {
        return own;
    }
    return kTerminal;
}

// Empty for applications that are not browsers, and for protected ones, since the disabled profile
// sets no family.
std::optional<BrowserFamily> browserFamily(std::optional<std::string_view> bundleID) {
    return profile(bundleID).browserFamily;
}

bool shouldEnableManualAccessibility(std::optional<std::string_view> bundleID) {
    return profile(bundleID).enableManualAccessibility;
}

// Goes by identifier alone: a terminal without a row gets false here, though terminalProfile()
// would give it a profile with this flag set.
bool supportsCopyOnSelect(std::optional<std::string_view> bundleID) {
    return profile(bundleID).supportsCopyOnSelect;
}

// Any one quirk is enough. Safari qualifies by its browser family alone, while
// "com.apple.textedit" has none of the four and gives false. alwaysAttemptCopyFallback does not
// count, so "com.apple.mail" gives false as well.
bool prefersPasteForReplacement(std::optional<std::string_view> bundleID) {
    const AppCompatProfile found = profile(bundleID);
    return found.enableManualAccessibility || found.browserFamily.has_value() ||
           found.prefersMouseAnchorFallback || found.supportsCopyOnSelect;
}

// Independent of profile(): neither the table nor the protection check affects the answer. The
// set's entries must be lower case to match the normalised key.
bool prefersDirectClipboardCopy(std::optional<std::string_view> bundleID) {
    static const std::unordered_set<std::string> directCopy{"com.apple.unmountassistantagent",
                                                            "com.apple.usernotificationcenter"};
    if (!bundleID) {
        return false;
    }
    const std::string key = AppRulePolicy::bundleIdentifierKey(*bundleID);
    return !key.empty() && directCopy.contains(key);
}

}  // namespace glimmet::AppCompatMatrix
