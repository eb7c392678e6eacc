#include "core/actions/ProtectedPrograms.h"

#include <array>

namespace glimmet::ProtectedPrograms {

namespace {

// The identities of the families `familyOf` knows.
constexpr std::array<std::string_view, 7> familyIdentities{
    "pinentry", "ssh-askpass", "polkit-agent", "gcr-prompter", "kwallet", "kdesu", "screen-locker"};

}  // namespace

const std::map<std::string, std::string, std::less<>>& names() {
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
std::optional<std::string> familyOf(std::string_view key) {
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

const std::set<std::string, std::less<>>& identities() {
    static const std::set<std::string, std::less<>> all = [] {
        std::set<std::string, std::less<>> built(familyIdentities.begin(), familyIdentities.end());
        for (const auto& [name, identity] : names()) {
            built.insert(identity);
        }
        return built;
    }();
    return all;
}

}  // namespace glimmet::ProtectedPrograms
