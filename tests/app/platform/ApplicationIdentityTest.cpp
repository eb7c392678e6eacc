#include <gtest/gtest.h>

#include "app/platform/ApplicationIdentity.h"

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
