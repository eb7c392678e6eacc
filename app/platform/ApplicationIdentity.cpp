/*
 * Turns the names a window or program goes by into one identifier, and back. Names are trimmed and
 * lower-cased before they are looked up in two tables: the protected programs, asked first, and
 * the well-known identities built here. A window's clues pass through twice, once for a protected
 * program under any of them, then for the first usable name. The reverse lookup scans both tables
 * by value.
 */
#include "app/platform/ApplicationIdentity.h"

#include <algorithm>
#include <map>

#include "core/actions/ProtectedPrograms.h"
#include "core/model/ProgramIdentities.h"

namespace glimmet::ApplicationIdentity {

namespace {

// Lowers ASCII letters only; bytes from 0x80 up pass unchanged, so UTF-8 names stay intact. The
// unsigned char parameter keeps such bytes from reaching tolower as negative values.
std::string identityLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return lower;
}

// Returns a view into the caller's text, so it must not outlive that text. Blank input gives an
// empty view.
std::string_view identityTrim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // For "  code " first is 2 and the last kept index is 5, so the length is 5 - 2 + 1 = 4.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The well-known identities; the terminals' and remote viewers' are the table of ProgramIdentities.
std::map<std::string, std::string, std::less<>> buildIdentityTable() {
    // Keys must be lower-case, since lookups lower the name first; a key with a capital would
    // never match.
    std::map<std::string, std::string, std::less<>> table{
        {"firefox", "org.mozilla.firefox"},
        {"firefox-esr", "org.mozilla.firefox"},
        {"org.mozilla.firefox", "org.mozilla.firefox"},
        {"google-chrome", "com.google.chrome"},
        {"google-chrome-beta", "com.google.chrome.beta"},
        {"com.google.chrome", "com.google.chrome"},
        {"chromium", "org.chromium.chromium"},
        {"chromium-browser", "org.chromium.chromium"},
        {"org.chromium.chromium", "org.chromium.chromium"},
        {"brave-browser", "com.brave.browser"},
        {"com.brave.browser", "com.brave.browser"},
        {"vivaldi-stable", "com.vivaldi.vivaldi"},
        {"opera", "com.operasoftware.opera"},
        {"microsoft-edge", "com.microsoft.edgemac"},
        {"com.microsoft.edge", "com.microsoft.edgemac"},
        {"code", "com.microsoft.vscode"},
        {"com.visualstudio.code", "com.microsoft.vscode"},
        {"code-insiders", "com.microsoft.vscodeinsiders"},
        {"cursor", "com.todesktop.230313mzl4w4u92"},
        {"obsidian", "md.obsidian"},
        {"md.obsidian.obsidian", "md.obsidian"},
        {"slack", "com.tinyspeck.slackmacgap"},
        {"com.slack.slack", "com.tinyspeck.slackmacgap"},
        {"discord", "com.hnc.discord"},
        {"com.discordapp.discord", "com.hnc.discord"},
        {"telegram-desktop", "org.telegram.desktop"},
        {"org.telegram.desktop", "org.telegram.desktop"},
        {"sublime_text", "com.sublimetext.4"},
        {"com.sublimetext.three", "com.sublimetext.3"},
        {"zed", "dev.zed.zed"},
        {"dev.zed.zed", "dev.zed.zed"},
        {"glimmet", "app.harbisle.glimmet"},
        {"claude-desktop", "com.anthropic.claudefordesktop"},
        {"cherry-studio", "com.kangfenmao.cherrystudio"},
        {"cherrystudio", "com.kangfenmao.cherrystudio"},
        {"doubao", "com.bytedance.doubao"},
        // Design tools, under what their windows say on the common builds (GTK application id,
        // Qt desktop file, window class) and their package's desktop file.
        {"gimp", "org.gimp.gimp"},
        {"gimp-2.10", "org.gimp.gimp"},
        {"gimp-2.99", "org.gimp.gimp"},
        {"gimp-3.0", "org.gimp.gimp"},
        {"org.gimp.gimp", "org.gimp.gimp"},
        {"krita", "org.kde.krita"},
        {"org.kde.krita", "org.kde.krita"},
        {"inkscape", "org.inkscape.inkscape"},
        {"org.inkscape.inkscape", "org.inkscape.inkscape"},
        {"blender", "org.blender.blender"},
        {"org.blender.blender", "org.blender.blender"},
    };
    // emplace leaves an existing key alone, so a row written above wins over a family's name.
    for (const auto& family : ProgramIdentities::families()) {
        for (const std::string_view name : family.rewritten) {
            table.emplace(name, family.identity);
        }
    }
    return table;
}

// Built at the first call and kept until the program ends, so the reference stays valid.
const std::map<std::string, std::string, std::less<>>& identityTable() {
    static const std::map<std::string, std::string, std::less<>> table = buildIdentityTable();
    return table;
}

// " Org.Gimp.GIMP.desktop " becomes "org.gimp.gimp"; the 8 cut off is the length of ".desktop". A
// clue of nothing but the suffix becomes empty.
std::string clueKey(std::string_view clue) {
    std::string key = identityLower(identityTrim(clue));
    if (key.ends_with(".desktop")) {
        key.resize(key.size() - 8);
    }
    return key;
}

}  // namespace

// An exact name in the table decides first; familyOf is asked only about names the table lacks.
std::optional<std::string> protectedIdentity(std::string_view name) {
    const std::string key = clueKey(name);
    if (key.empty()) {
        return std::nullopt;
    }
    const auto& table = ProtectedPrograms::names();
    if (const auto found = table.find(key); found != table.end()) {
        return found->second;
    }
    return ProtectedPrograms::familyOf(key);
}

// The protected table comes before the well-known one, so it wins where both hold a name. A name
// in neither comes back trimmed and lower-cased. A ".desktop" ending is not removed here.
std::string wellKnown(std::string_view linuxIdentity) {
    const auto key = identityLower(identityTrim(linuxIdentity));
    if (const auto guarded = ProtectedPrograms::names().find(key);
        guarded != ProtectedPrograms::names().end()) {
        return guarded->second;
    }
    const auto& table = identityTable();
    const auto found = table.find(key);
    return found == table.end() ? key : found->second;
}

std::vector<std::string> linuxIdentities(std::string_view identifier) {
    const std::string wanted = identityLower(identityTrim(identifier));
    std::vector<std::string> found;
    if (wanted.empty()) {
        return found;
    }
    // Protected names come first, then well-known ones, each in key order; a name both tables map
    // to the identifier is listed twice. From the well-known table "org.mozilla.firefox" gives
    // "firefox", "firefox-esr" and "org.mozilla.firefox".
    for (const auto* table : {&ProtectedPrograms::names(), &identityTable()}) {
        for (const auto& [linuxName, known] : *table) {
            if (identityLower(known) == wanted) {
                found.push_back(linuxName);
            }
        }
    }
    return found;
}

std::optional<std::string> identify(const WindowClues& clues) {
    // All six clues are tried before any ordinary name is accepted, so a protected process name
    // outranks an ordinary GTK id.
    for (const auto* clue : {&clues.gtkApplicationID, &clues.kdeDesktopFile, &clues.flatpakID, &clues.wmClass,
                             &clues.wmInstance, &clues.processName}) {
        if (*clue) {
            if (auto guarded = protectedIdentity(**clue)) {
                return guarded;
            }
        }
    }
    // The instance and process name are left out here: they can reveal a protected program but
    // never name an ordinary one. A class of "Google-chrome" alone gives "com.google.chrome".
    for (const auto* clue :
         {&clues.gtkApplicationID, &clues.kdeDesktopFile, &clues.flatpakID, &clues.wmClass}) {
        if (!*clue) {
            continue;
        }
        std::string key = identityLower(identityTrim(**clue));
        // Comparing addresses tells which field this is; only the KDE clue loses its suffix.
        if (clue == &clues.kdeDesktopFile && key.ends_with(".desktop")) {
            key.resize(key.size() - 8);
        }
        // A blank clue does not end the search; the next one is tried.
        if (!key.empty()) {
            return wellKnown(key);
        }
    }
    return std::nullopt;
}

}  // namespace glimmet::ApplicationIdentity
