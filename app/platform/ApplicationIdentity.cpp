#include "app/platform/ApplicationIdentity.h"

#include <algorithm>
#include <map>

namespace glimmet::ApplicationIdentity {

namespace {

std::string identityLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return lower;
}

std::string_view identityTrim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

const std::map<std::string, std::string, std::less<>>& identityTable() {
    static const std::map<std::string, std::string, std::less<>> table{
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
        {"kitty", "net.kovidgoyal.kitty"},
        {"alacritty", "org.alacritty"},
        {"org.wezfurlong.wezterm", "com.github.wez.wezterm"},
        {"com.mitchellh.ghostty", "com.mitchellh.ghostty"},
        {"glimmet", "app.harbisle.glimmet"},
        {"claude-desktop", "com.anthropic.claudefordesktop"},
        {"cherry-studio", "com.kangfenmao.cherrystudio"},
        {"cherrystudio", "com.kangfenmao.cherrystudio"},
        {"doubao", "com.bytedance.doubao"},
        // Remote desktops, virtual machines and design tools, under what their windows say on the
        // common builds (GTK application id, Qt desktop file, window class) and their package's
        // desktop file.
        {"remmina", "org.remmina.remmina"},
        {"org.remmina.remmina", "org.remmina.remmina"},
        {"tigervnc viewer", "xtigervncviewer"},
        {"vncviewer", "xtigervncviewer"},
        {"xtigervncviewer", "xtigervncviewer"},
        {"remote-viewer", "org.virt-manager.virt-viewer"},
        {"virt-viewer", "org.virt-manager.virt-viewer"},
        {"org.virt-manager.virt-viewer", "org.virt-manager.virt-viewer"},
        {"virt-manager", "org.virt-manager.virt-manager"},
        {"org.virt_manager.virt-manager", "org.virt-manager.virt-manager"},
        {"org.virt-manager.virt-manager", "org.virt-manager.virt-manager"},
        {"gnome-boxes", "org.gnome.boxes"},
        {"org.gnome.boxes", "org.gnome.boxes"},
        {"virtualbox manager", "virtualbox"},
        {"virtualbox machine", "virtualbox"},
        {"virtualboxvm", "virtualbox"},
        {"virtualbox", "virtualbox"},
        {"anydesk", "com.anydesk.anydesk"},
        {"com.anydesk.anydesk", "com.anydesk.anydesk"},
        {"teamviewer", "com.teamviewer.teamviewer"},
        {"com.teamviewer.teamviewer", "com.teamviewer.teamviewer"},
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
    return table;
}

// Programs that guard secrets, by every name they go by, and the identity each is protected under.
const std::map<std::string, std::string, std::less<>>& guardianTable() {
    static const std::map<std::string, std::string, std::less<>> table{
        {"keepassxc", "org.keepassxc.keepassxc"},
        {"org.keepassxc.keepassxc", "org.keepassxc.keepassxc"},
        {"keepassx", "org.keepassxc.keepassxc"},
        {"bitwarden", "com.bitwarden.desktop"},
        {"com.bitwarden.desktop", "com.bitwarden.desktop"},
        {"1password", "com.1password.1password"},
        {"enpass", "in.sinew.enpass-desktop"},
        {"in.sinew.enpass", "in.sinew.enpass-desktop"},
        {"seahorse", "org.gnome.seahorse.application"},
        {"org.gnome.seahorse", "org.gnome.seahorse.application"},
        {"org.gnome.seahorse.application", "org.gnome.seahorse.application"},
        {"keepass2", "keepass2"},
        {"keepass", "keepass2"},
        {"keepass.exe", "keepass2"},
        {"org.gnome.world.secrets", "org.gnome.world.secrets"},
        {"org.gnome.passwordsafe", "org.gnome.world.secrets"},
        {"gnome-passwordsafe", "org.gnome.world.secrets"},
        {"secrets", "org.gnome.world.secrets"},
        {"qtpass", "qtpass"},
        {"org.qtpass.qtpass", "qtpass"},
        {"ijhack.qtpass", "qtpass"},
        {"keeweb", "net.antelle.keeweb"},
        {"net.antelle.keeweb", "net.antelle.keeweb"},
        {"proton-pass", "me.proton.pass"},
        {"proton pass", "me.proton.pass"},
        {"me.proton.pass", "me.proton.pass"},
        {"nordpass", "com.nordpass.nordpass"},
        {"com.nordpass.nordpass", "com.nordpass.nordpass"},
        {"buttercup", "pw.buttercup.desktop"},
        {"pw.buttercup.desktop", "pw.buttercup.desktop"},
        {"pwsafe", "org.pwsafe.pwsafe"},
        {"passwordsafe", "org.pwsafe.pwsafe"},
        {"org.pwsafe.pwsafe", "org.pwsafe.pwsafe"},
        {"lxqt-sudo", "lxqt-sudo"},
        {"lxsu", "lxqt-sudo"},
        {"lxsudo", "lxqt-sudo"},
        {"lxdoas", "lxqt-sudo"},
        {"org.gnome.keyring.systemprompter", "gcr-prompter"},
        {"org.gnome.keyring.prompter", "gcr-prompter"},
        {"light-locker", "screen-locker"},
        {"slock", "screen-locker"},
        {"sflock", "screen-locker"},
        {"xsecurelock", "screen-locker"},
        {"xlock", "screen-locker"},
        {"xtrlock", "screen-locker"},
        {"physlock", "screen-locker"},
        {"swaylock", "screen-locker"},
        {"betterlockscreen", "screen-locker"},
    };
    return table;
}

// Families known by a part of their names: every pinentry and askpass flavour, the polkit
// authentication agents of each desktop (whose process names the kernel cuts to 15 characters;
// lxqt-policykit-agent among them), the keyring's prompter, KWallet, kdesu and the screen savers
// that lock the screen.
std::optional<std::string> guardianFamily(std::string_view key) {
    if (key.starts_with("pinentry")) {
        return "pinentry";
    }
    if (key.find("askpass") != std::string_view::npos) {
        return "ssh-askpass";
    }
    if (key.find("polkit") != std::string_view::npos || key.find("policykit") != std::string_view::npos) {
        return "polkit-agent";
    }
    if (key.starts_with("gcr-prompter")) {
        return "gcr-prompter";
    }
    // KWallet's daemons (whose prompts ask for the wallet's password) and its manager, of each KDE
    // release; kdesu and kdesudo, which ask for a password to run a command as another user.
    if (key.find("kwallet") != std::string_view::npos) {
        return "kwallet";
    }
    if (key.starts_with("kdesu") || key.starts_with("org.kde.kdesu")) {
        return "kdesu";
    }
    if (key.starts_with("i3lock") || key.find("screensav") != std::string_view::npos ||
        key.find("screenlocker") != std::string_view::npos) {
        return "screen-locker";
    }
    return std::nullopt;
}

std::string clueKey(std::string_view clue) {
    std::string key = identityLower(identityTrim(clue));
    if (key.ends_with(".desktop")) {
        key.resize(key.size() - 8);
    }
    return key;
}

}  // namespace

std::optional<std::string> protectedIdentity(std::string_view name) {
    const std::string key = clueKey(name);
    if (key.empty()) {
        return std::nullopt;
    }
    const auto& table = guardianTable();
    if (const auto found = table.find(key); found != table.end()) {
        return found->second;
    }
    return guardianFamily(key);
}

std::string wellKnown(std::string_view linuxIdentity) {
    const auto key = identityLower(identityTrim(linuxIdentity));
    if (const auto guarded = guardianTable().find(key); guarded != guardianTable().end()) {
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
    for (const auto* table : {&guardianTable(), &identityTable()}) {
        for (const auto& [linuxName, known] : *table) {
            if (identityLower(known) == wanted) {
                found.push_back(linuxName);
            }
        }
    }
    return found;
}

std::optional<std::string> identify(const WindowClues& clues) {
    for (const auto* clue : {&clues.gtkApplicationID, &clues.kdeDesktopFile, &clues.flatpakID, &clues.wmClass,
                             &clues.wmInstance, &clues.processName}) {
        if (*clue) {
            if (auto guarded = protectedIdentity(**clue)) {
                return guarded;
            }
        }
    }
    for (const auto* clue :
         {&clues.gtkApplicationID, &clues.kdeDesktopFile, &clues.flatpakID, &clues.wmClass}) {
        if (!*clue) {
            continue;
        }
        std::string key = identityLower(identityTrim(**clue));
        if (clue == &clues.kdeDesktopFile && key.ends_with(".desktop")) {
            key.resize(key.size() - 8);
        }
        if (!key.empty()) {
            return wellKnown(key);
        }
    }
    return std::nullopt;
}

}  // namespace glimmet::ApplicationIdentity
