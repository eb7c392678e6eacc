#include <gtest/gtest.h>

#include "app/platform/ApplicationIdentity.h"
#include "core/actions/AppRulePolicy.h"

namespace glimmet {
namespace {

TEST(ApplicationIdentity, FirstClueWinsAndWellKnownNamesMap) {
    using ApplicationIdentity::identify;
    using Clues = ApplicationIdentity::WindowClues;
    EXPECT_EQ(identify(Clues{"org.gnome.TextEditor", "firefox.desktop", std::nullopt, "Xterm"}),
              "org.gnome.texteditor");
    EXPECT_EQ(identify(Clues{std::nullopt, "firefox.desktop", std::nullopt, "Xterm"}), "org.mozilla.firefox");
    EXPECT_EQ(identify(Clues{std::nullopt, std::nullopt, "com.visualstudio.code", "Code"}),
              "com.microsoft.vscode");
    EXPECT_EQ(identify(Clues{std::nullopt, std::nullopt, std::nullopt, "Google-chrome"}),
              "com.google.chrome");
    EXPECT_EQ(identify(Clues{std::nullopt, std::nullopt, std::nullopt, "code"}), "com.microsoft.vscode");
    EXPECT_EQ(identify(Clues{std::nullopt, std::nullopt, std::nullopt, "kitty"}), "net.kovidgoyal.kitty");
    EXPECT_EQ(identify(Clues{std::nullopt, std::nullopt, std::nullopt, "KeePassXC"}),
              "org.keepassxc.keepassxc");
    EXPECT_EQ(identify(Clues{"  ", std::nullopt, std::nullopt, "XTerm"}), "xterm");
    EXPECT_EQ(identify(Clues{}), std::nullopt);
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

TEST(ApplicationIdentity, KnownIdentifiersMapBackToTheirLinuxIdentities) {
    EXPECT_EQ(ApplicationIdentity::linuxIdentities("com.anthropic.claudefordesktop"),
              (std::vector<std::string>{"claude-desktop"}));
    EXPECT_EQ(ApplicationIdentity::linuxIdentities(" com.kangfenmao.CherryStudio "),
              (std::vector<std::string>{"cherry-studio", "cherrystudio"}));
    EXPECT_EQ(ApplicationIdentity::linuxIdentities("com.microsoft.vscode"),
              (std::vector<std::string>{"code", "com.visualstudio.code"}));
    EXPECT_TRUE(ApplicationIdentity::linuxIdentities("com.openai.chat").empty());
    EXPECT_TRUE(ApplicationIdentity::linuxIdentities("").empty());
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// Programs that guard secrets are known by whichever clue names them, even when an earlier clue
// names something else, and always map to an identity the protection holds.
TEST(ApplicationIdentity, ProgramsThatGuardSecretsAreKnownByAnyClue) {
    using Clues = ApplicationIdentity::WindowClues;
    struct Case {
        Clues clues;
        const char* protectedAs;
    };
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
        // A later clue names the guard: it wins over an earlier, ordinary one.
        {Clues{"org.example.Launcher", std::nullopt, std::nullopt, "Example", "example", "pinentry-qt"},
         "pinentry"},
    };
    for (const auto& item : cases) {
        const auto identity = ApplicationIdentity::identify(item.clues);
        ASSERT_TRUE(identity.has_value());
        EXPECT_EQ(*identity, item.protectedAs);
        EXPECT_TRUE(AppRulePolicy::isProtectedApp(std::string_view(*identity))) << *identity;
    }
    // Ordinary programs keep their identity and are not protected.
    for (const char* name : {"XTerm", "Emacs", "Chromium", "org.gnome.TextEditor", "Gnome-terminal"}) {
        const auto identity = ApplicationIdentity::identify(Clues{.wmClass = name, .processName = "python3"});
        ASSERT_TRUE(identity.has_value());
        EXPECT_FALSE(AppRulePolicy::isProtectedApp(std::string_view(*identity))) << name;
    }
}

}  // namespace
}  // namespace glimmet
