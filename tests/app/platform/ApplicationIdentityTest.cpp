/*
 * Checks how the clues a window gives about its program become one application identity, and how
 * the rules judge that identity. A set of clues goes through identify, and the resulting string is
 * handed to AppRulePolicy, once against the default rules and once against the protected programs.
 * The reverse lookup, from an identity to the names a program uses on Linux, is tested on its own.
 * The tests are tables walked by a loop or plain lists of expectations, and they share no state.
 */
#include <gtest/gtest.h>

#include "app/platform/ApplicationIdentity.h"
#include "core/actions/AppRulePolicy.h"
#include "core/config/AppRuleConfig.h"

namespace glimmet {
namespace {

// Clues are given in the order they are tried, so a row that fills an early slot and a late one
// shows which of them wins. An identity comes out in lower case, either taken from the clue itself
// or replaced by a well-known identifier.
TEST(ApplicationIdentity, FirstClueWinsAndWellKnownNamesMap) {
    using ApplicationIdentity::identify;
    using Clues = ApplicationIdentity::WindowClues;
    // Three clues compete here and the first is taken. It has no well-known replacement, so it is
    // merely lowered: org.gnome.TextEditor becomes org.gnome.texteditor, and neither
    // firefox.desktop nor Xterm has a say.
    EXPECT_EQ(identify(Clues{"org.gnome.TextEditor", "firefox.desktop", std::nullopt, "Xterm"}),
              "org.gnome.texteditor");
    // With the first slot empty the desktop file name decides. Its .desktop ending does not get in
    // the way of the lookup, which turns firefox into org.mozilla.firefox.
    EXPECT_EQ(identify(Clues{std::nullopt, "firefox.desktop", std::nullopt, "Xterm"}), "org.mozilla.firefox");
    EXPECT_EQ(identify(Clues{std::nullopt, std::nullopt, "com.visualstudio.code", "Code"}),
              "com.microsoft.vscode");
    // From here the window class is the sole clue. Letter case must not matter to the lookup:
    // Google-chrome and KeePassXC are found as written, and code gives the same identity as the
    // Code style of spelling would.
    EXPECT_EQ(identify(Clues{std::nullopt, std::nullopt, std::nullopt, "Google-chrome"}),
              "com.google.chrome");
    EXPECT_EQ(identify(Clues{std::nullopt, std::nullopt, std::nullopt, "code"}), "com.microsoft.vscode");
    EXPECT_EQ(identify(Clues{std::nullopt, std::nullopt, std::nullopt, "kitty"}), "net.kovidgoyal.kitty");
    EXPECT_EQ(identify(Clues{std::nullopt, std::nullopt, std::nullopt, "KeePassXC"}),
              "org.keepassxc.keepassxc");
    // A clue of nothing but blanks counts as missing, so the search goes on to the class. XTerm
    // has no well-known identifier and is therefore just lowered to xterm.
    EXPECT_EQ(identify(Clues{"  ", std::nullopt, std::nullopt, "XTerm"}), "xterm");
    // Without a single clue there is no identity at all, which callers must tell apart from an
    // empty string.
    EXPECT_EQ(identify(Clues{}), std::nullopt);
}

// The reverse direction: one identifier may stand for several Linux names. The lists are compared
// as vectors, so their order is part of what is checked.
TEST(ApplicationIdentity, KnownIdentifiersMapBackToTheirLinuxIdentities) {
    EXPECT_EQ(ApplicationIdentity::linuxIdentities("com.anthropic.claudefordesktop"),
              (std::vector<std::string>{"claude-desktop"}));
    // The blanks around the identifier and its capital letters must not hinder the lookup, since
    // text like this may be typed by hand.
    EXPECT_EQ(ApplicationIdentity::linuxIdentities(" com.kangfenmao.CherryStudio "),
              (std::vector<std::string>{"cherry-studio", "cherrystudio"}));
    EXPECT_EQ(ApplicationIdentity::linuxIdentities("com.microsoft.vscode"),
              (std::vector<std::string>{"code", "com.visualstudio.code"}));
    // An identifier without a Linux counterpart gives an empty list, not the identifier itself; so
    // does an empty string.
    EXPECT_TRUE(ApplicationIdentity::linuxIdentities("com.openai.chat").empty());
    EXPECT_TRUE(ApplicationIdentity::linuxIdentities("").empty());
}

// What the windows of the programs a fresh install holds back really say (read from Debian 12's
// packages and the programs' toolkits), and what a program of another kind says.
TEST(ApplicationIdentity, TheDefaultRulesHoldBackWhatThoseProgramsReport) {
    using Clues = ApplicationIdentity::WindowClues;
    // One window as a program presents it, with the verdict expected from the default rules. The
    // program text serves the failure messages alone and takes no part in the check.
    struct Case {
        const char* program;
        Clues clues;
        bool heldBack;
    };
    // Stands for a clue the window does not give, to keep the rows below short.
    const std::optional<std::string> none;
    // Several programs appear more than once because their builds report different clues. GIMP,
    // for example, comes as class Gimp-2.10, as application id org.gimp.GIMP and as a third clue
    // beside the old class; the rules have to catch each of these forms. The last three rows are
    // ordinary programs that must stay free, so a rule that matches too broadly fails here.
    const Case cases[] = {
        {"Remmina (GTK application)", Clues{"org.remmina.Remmina", none, none, "Org.remmina.Remmina"}, true},
        {"Remmina, older build", Clues{none, none, none, "Remmina"}, true},
        {"TigerVNC viewer (FLTK class)", Clues{none, none, none, "TigerVNC Viewer"}, true},
        {"TigerVNC viewer, older class", Clues{none, none, none, "Vncviewer"}, true},
        {"virt-viewer's remote-viewer", Clues{"org.virt-manager.virt-viewer", none, none, "Remote-viewer"},
         true},
        {"virt-viewer without an application id", Clues{none, none, none, "Remote-viewer"}, true},
        {"virt-manager", Clues{"org.virt-manager.virt-manager", none, none, "Virt-manager"}, true},
        {"GNOME Boxes", Clues{"org.gnome.Boxes", none, none, "Gnome-boxes"}, true},
        {"VirtualBox manager", Clues{none, none, none, "VirtualBox Manager"}, true},
        {"VirtualBox machine window", Clues{none, none, none, "VirtualBox Machine"}, true},
        {"VirtualBox with its desktop file", Clues{none, "virtualbox.desktop", none, "VirtualBox Manager"},
         true},
        {"AnyDesk", Clues{none, none, none, "Anydesk"}, true},
        {"AnyDesk from Flathub", Clues{none, none, "com.anydesk.Anydesk", "Anydesk"}, true},
        {"TeamViewer", Clues{none, none, none, "TeamViewer"}, true},
        {"GIMP 2.10 (GTK 2 class)", Clues{none, none, none, "Gimp-2.10"}, true},
        {"GIMP 3 (GTK application)", Clues{"org.gimp.GIMP", none, none, "Gimp"}, true},
        {"GIMP from Flathub", Clues{none, none, "org.gimp.GIMP", "Gimp-2.10"}, true},
        {"Krita (Qt desktop file)", Clues{none, "org.kde.krita.desktop", none, "krita"}, true},
        {"Krita by its class", Clues{none, none, none, "krita"}, true},
        {"Inkscape 1.x", Clues{"org.inkscape.Inkscape", none, none, "Inkscape"}, true},
        {"Inkscape 0.92", Clues{none, none, none, "Inkscape"}, true},
        {"Blender", Clues{none, none, none, "Blender"}, true},
        {"Blender from Flathub", Clues{none, none, "org.blender.Blender", "Blender"}, true},
        {"a text editor", Clues{"org.gnome.TextEditor", none, none, "Gnome-text-editor"}, false},
        {"a terminal", Clues{none, none, none, "XTerm"}, false},
        {"a browser", Clues{none, "firefox.desktop", none, "firefox"}, false},
    };
    // Left as constructed, so that the defaults themselves are under test. A change to the default
    // rules has to be matched by the table above.
    const AppRuleConfig rules;
    for (const Case& c : cases) {
        const std::optional<std::string> identity = ApplicationIdentity::identify(c.clues);
        // The identity is dereferenced below, so a missing one must end the test here. The
        // streamed name tells which row it was.
        ASSERT_TRUE(identity) << c.program;
        // Compared with the expected verdict instead of merely expecting true, so the same line
        // covers the programs held back and those let through.
        EXPECT_EQ(AppRulePolicy::isExcludedByUser(*identity, rules), c.heldBack)
            << c.program << " reports " << *identity;
    }
}

// Programs that guard secrets are known by whichever clue names them, even when an earlier clue
// names something else, and always map to an identity the protection holds.
TEST(ApplicationIdentity, ProgramsThatGuardSecretsAreKnownByAnyClue) {
    using Clues = ApplicationIdentity::WindowClues;
    // The clues of one window and the exact identity expected for them. Many spellings share one
    // identity, which lets the protection list hold a single entry for a whole family.
    struct Case {
        Clues clues;
        const char* protectedAs;
    };
    // Names are matched as the system reports them, including the cut ones: kscreenlocker_greet is
    // 19 characters long and arrives as kscreenlocker_g, so the table behind identify has to know
    // the short form. In the last row the usual order would give org.example.launcher, yet the
    // sixth clue, pinentry-qt, makes it pinentry. A new spelling of a guard belongs here together
    // with the identity it should fall under.
    const Case cases[] = {
        {Clues{std::nullopt, std::nullopt, std::nullopt, "KeePassXC"}, "org.keepassxc.keepassxc"},
        {Clues{std::nullopt, "org.keepassxc.KeePassXC.desktop", std::nullopt, std::nullopt},
         "org.keepassxc.keepassxc"},
        {Clues{std::nullopt, std::nullopt, std::nullopt, "Bitwarden"}, "com.bitwarden.desktop"},
        {Clues{std::nullopt, std::nullopt, std::nullopt, "1Password"}, "com.1password.1password"},
        {Clues{std::nullopt, std::nullopt, std::nullopt, "Enpass"}, "in.sinew.enpass-desktop"},
        {Clues{"org.gnome.seahorse.Application", std::nullopt, std::nullopt, "Seahorse"},
         "org.gnome.seahorse.application"},
        {Clues{std::nullopt, std::nullopt, std::nullopt, "Pinentry-gtk-2", "pinentry-gtk-2"}, "pinentry"},
        {Clues{std::nullopt, std::nullopt, std::nullopt, "Gcr-prompter", "gcr-prompter"}, "gcr-prompter"},
        {Clues{std::nullopt, std::nullopt, std::nullopt, "SshAskpass", "ssh-askpass"}, "ssh-askpass"},
        {Clues{std::nullopt, std::nullopt, std::nullopt, "Ksshaskpass"}, "ssh-askpass"},
        // Process names as the kernel keeps them, cut to 15 characters.
        {Clues{.wmClass = "Polkit-gnome-authentication-agent-1"}, "polkit-agent"},
        {Clues{.processName = "polkit-kde-auth"}, "polkit-agent"},
        {Clues{.processName = "lxqt-policykit-"}, "polkit-agent"},
        {Clues{.wmClass = "XScreenSaver"}, "screen-locker"},
        {Clues{.processName = "xfce4-screensav"}, "screen-locker"},
        {Clues{.processName = "i3lock"}, "screen-locker"},
        {Clues{.processName = "kscreenlocker_g"}, "screen-locker"},
        {Clues{.processName = "light-locker"}, "screen-locker"},
        // Password managers, wallets and password prompts beyond the first ones, by the names their
        // packages give their windows, desktop files and processes.
        {Clues{.wmClass = "KeePass2", .processName = "mono"}, "keepass2"},
        {Clues{.wmClass = "kwalletd5", .processName = "kwalletd5"}, "kwallet"},
        {Clues{.kdeDesktopFile = "org.kde.kwalletmanager5.desktop"}, "kwallet"},
        {Clues{.wmClass = "kdesu", .processName = "kdesu"}, "kdesu"},
        {Clues{.processName = "kdesudo"}, "kdesu"},
        {Clues{.wmClass = "lxqt-sudo"}, "lxqt-sudo"},
        {Clues{.processName = "lxsudo"}, "lxqt-sudo"},
        {Clues{.wmClass = "lxqt-policykit-agent"}, "polkit-agent"},
        {Clues{.gtkApplicationID = "org.gnome.World.Secrets"}, "org.gnome.world.secrets"},
        {Clues{.gtkApplicationID = "org.gnome.PasswordSafe"}, "org.gnome.world.secrets"},
        {Clues{.wmClass = "QtPass"}, "qtpass"},
        {Clues{.wmClass = "KeeWeb"}, "net.antelle.keeweb"},
        {Clues{.wmClass = "Proton Pass"}, "me.proton.pass"},
        {Clues{.wmClass = "NordPass"}, "com.nordpass.nordpass"},
        {Clues{.wmClass = "Buttercup"}, "pw.buttercup.desktop"},
        {Clues{.wmClass = "Pwsafe", .processName = "pwsafe"}, "org.pwsafe.pwsafe"},
        // A later clue names the guard: it wins over an earlier, ordinary one.
        {Clues{"org.example.Launcher", std::nullopt, std::nullopt, "Example", "example", "pinentry-qt"},
         "pinentry"},
    };
    for (const auto& item : cases) {
        const auto identity = ApplicationIdentity::identify(item.clues);
        // Stops before the dereferences below if a guard was not recognised at all.
        ASSERT_TRUE(identity.has_value());
        // Pins the exact identity, because the protection looks it up by that string.
        EXPECT_EQ(*identity, item.protectedAs);
        // The second half of the agreement: the string identify gives must also be one the policy
        // protects. Renaming an identity on one side alone passes one of these two checks and
        // fails the other.
        EXPECT_TRUE(AppRulePolicy::isProtectedApp(std::string_view(*identity))) << *identity;
    }
    // Ordinary programs keep their identity and are not protected.
    for (const char* name : {"XTerm", "Emacs", "Chromium", "org.gnome.TextEditor", "Gnome-terminal"}) {
        // Each ordinary name is paired with the process name python3, so that the search through
        // the later clues also has something to look at. It must not turn a common interpreter
        // into a guard.
        const auto identity = ApplicationIdentity::identify(Clues{.wmClass = name, .processName = "python3"});
        ASSERT_TRUE(identity.has_value());
        // Guards against a match that is too loose. Gnome-terminal, for instance, must not be
        // caught for sharing a prefix with a protected GNOME program.
        EXPECT_FALSE(AppRulePolicy::isProtectedApp(std::string_view(*identity))) << name;
    }
}

}  // namespace
}  // namespace glimmet
