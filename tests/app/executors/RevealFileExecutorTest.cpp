/*
 * Runs RevealFileExecutor on a small real directory tree, with fakes for the file manager, URL
 * opener, program launcher and haptic. Paths go in through run(), and the tests check which items
 * reach the file manager, when opening the folder by URL takes over, and which terminal is started
 * when the option modifier is held. The tree is made by the fixture's constructor and removed by
 * its destructor, so each test starts with the same files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/executors/RevealFileExecutor.h"
#include "app/platform/fake/FakeFileManagerService.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeProgramLauncher.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using M = ActionModifierState;

class RevealFileExecutorTest : public ::testing::Test {
  protected:
    // Existence is checked against the disk, so the files have to be real. The spaces in the names
    // make the percent-encoding visible in the expected URIs. Each stream is a temporary that
    // closes at the end of its statement, leaving the file complete before a test begins.
    RevealFileExecutorTest() {
        std::filesystem::create_directories(root / "project dir");
        std::ofstream(root / "project dir" / "a b.txt") << "x";
        std::ofstream(root / "notes.md") << "x";
        config.hapticFeedbackEnabled = true;
        config.terminal.app = TerminalApp::terminal;
    }
    ~RevealFileExecutorTest() override { std::filesystem::remove_all(root); }

    // Relies on the fakes answering within execute(); with held answers value() would throw, which
    // is why the test of the late answer builds its request itself.
    ActionExecutionResult run(std::vector<std::string> paths, M modifiers = {},
                              std::optional<std::string> payload = std::nullopt) {
        ActionDescriptor action;
        action.kind = ActionKind::revealInFileManager;
        action.payload = std::move(payload);
        SelectionContext context;
        context.analysis.filePaths = std::move(paths);
        std::optional<ActionExecutionResult> out;
        executor.execute(ActionExecutionRequest{action, context, modifiers, config},
                         [&out](ActionExecutionResult r) { out = std::move(r); });
        return out.value();
    }

    std::string path(const std::string& relative) const { return (root / relative).string(); }

    // The process id keeps test processes that run at the same time out of each other's
    // directories, which the destructor removes as a whole.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("glimmet-reveal-" + std::to_string(::getpid()));
    AppConfig config;
    FakeFileManagerService fileManager;
    FakeURLOpener opener;
    FakeProgramLauncher launcher;
    FakeHapticPerformer haptic;
    // The last argument supplies the home directory, so a path starting with "~/" resolves inside
    // the test's own tree and not in the real home.
    RevealFileExecutor executor{fileManager, opener, launcher, haptic, [this] { return root.string(); }};
};

TEST_F(RevealFileExecutorTest, ShowsExistingItemsOnceEach) {
    const std::string dirURI = "file://" + root.string() + "/project%20dir";
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::string> payload;
        ActionExecutionResult expected;
        std::vector<std::string> shown;
    };
    // Several spellings of one directory give a single item and the message without a number. In
    // the second row blanks are trimmed, "~" is expanded and the missing path is dropped, which
    // leaves 2 of 3. The payload counts when there are no paths. With nothing usable left the
    // action fails and the file manager is not called.
    const Case cases[] = {
        {{path("project dir"), path("project dir/."), path("project dir/sub/..") + "/"},
         std::nullopt,
         ActionExecutionResult::success("已在文件管理器中显示"),
         {dirURI}},
        {{" ~/notes.md\n", path("missing"), path("project dir/a b.txt")},
         std::nullopt,
         ActionExecutionResult::success("已在文件管理器中显示 2 个项目"),
         {"file://" + root.string() + "/notes.md", dirURI + "/a%20b.txt"}},
        {{},
         " " + path("notes.md") + " ",
         ActionExecutionResult::success("已在文件管理器中显示"),
         {"file://" + root.string() + "/notes.md"}},
        {{}, "  ", ActionExecutionResult::failure("未找到对应的本地文件或目录"), {}},
        {{path("missing"), "relative/notes.md"},
         std::nullopt,
         ActionExecutionResult::failure("未找到对应的本地文件或目录"),
         {}},
    };
    for (const Case& c : cases) {
        fileManager.shown.clear();
        EXPECT_EQ(run(c.paths, {}, c.payload), c.expected);
        if (c.shown.empty()) {
            EXPECT_TRUE(fileManager.shown.empty());
        } else {
            // The outer vector holds calls, the inner one the URIs of a call: all items must go
            // out together in one call.
            EXPECT_EQ(fileManager.shown, std::vector<std::vector<std::string>>{c.shown});
        }
    }
    // Three of the five rows succeed.
    EXPECT_EQ(haptic.count, 3);
    EXPECT_TRUE(opener.requested.empty());
}

TEST_F(RevealFileExecutorTest, WithoutAFileManagerServiceTheFolderOpens) {
    fileManager.answer = FileManagerService::Answer::unavailable;
    EXPECT_EQ(run({path("project dir/a b.txt"), path("notes.md")}),
              ActionExecutionResult::success("已在文件管理器中显示 2 个项目"));
    // The opener gets one folder only, the one holding the first item, although the message still
    // counts both items.
    EXPECT_EQ(opener.requested, std::vector<std::string>{"file://" + root.string() + "/project%20dir"});
    // With the fallback refused as well there is no way left, so the action fails and the haptic
    // count stays at the 1 from the first run.
    opener.refuseAll = true;
    EXPECT_EQ(run({path("notes.md")}), ActionExecutionResult::failure("无法打开文件管理器"));
    EXPECT_EQ(haptic.count, 1);
}

// The file manager answers later, or not at all while it starts: the action waits for nothing on
// the main thread, and one that did not answer in time is not asked again another way (its window
// would come twice).
TEST_F(RevealFileExecutorTest, TheFileManagersAnswerComesLaterAndNoAnswerOpensNoSecondWindow) {
    fileManager.holdAnswers = true;
    std::optional<ActionExecutionResult> out;
    ActionDescriptor action;
    action.kind = ActionKind::revealInFileManager;
    SelectionContext context;
    context.analysis.filePaths = {path("notes.md")};
    executor.execute(ActionExecutionRequest{action, context, {}, config},
                     [&out](ActionExecutionResult r) { out = std::move(r); });
    EXPECT_FALSE(out.has_value());
    ASSERT_EQ(fileManager.held.size(), 1u);
    // Answered by hand as a service that kept silent. This counts as success, unlike unavailable,
    // which leads to the URL opener.
    fileManager.held.front()(FileManagerService::Answer::unanswered);
    EXPECT_EQ(out, ActionExecutionResult::success("已在文件管理器中显示"));
    EXPECT_TRUE(opener.requested.empty());
    EXPECT_EQ(haptic.count, 1);
}

TEST_F(RevealFileExecutorTest, OptionOpensTheFirstFolderInATerminal) {
    // Maps program names to the paths they are found at; a terminal not listed here counts as not
    // installed.
    launcher.installed = {{"x-terminal-emulator", "/usr/bin/xterm"}, {"kitty", "/usr/bin/kitty"}};
    struct Case {
        TerminalApp preferred;
        std::vector<std::string> paths;
        ActionExecutionResult expected;
        FakeProgramLauncher::Launch launch;
    };
    const std::string folder = path("project dir");
    // A file stands for the folder it is in, so "project dir/a b.txt" gives "project dir" and
    // "notes.md" gives the root; in the first row the second path is ignored. Kitty also gets the
    // folder as an argument. The message names the terminal that really started, so a preference
    // that falls back gets the general text.
    const Case cases[] = {
        {TerminalApp::terminal,
         {path("project dir/a b.txt"), path("notes.md")},
         ActionExecutionResult::success("已在终端中打开目录"),
         {"/usr/bin/xterm", {}, folder}},
        {TerminalApp::kitty,
         {folder},
         ActionExecutionResult::success("已在 Kitty 中打开目录"),
         {"/usr/bin/kitty", {"--directory", folder}, folder}},
        // Not installed (Warp), or not on Linux at all (iTerm2): the system terminal.
        {TerminalApp::warp,
         {folder},
         ActionExecutionResult::success("已在终端中打开目录"),
         {"/usr/bin/xterm", {}, folder}},
        {TerminalApp::formerDefault,
         {path("notes.md")},
         ActionExecutionResult::success("已在终端中打开目录"),
         {"/usr/bin/xterm", {}, root.string()}},
    };
    for (const Case& c : cases) {
        config.terminal.app = c.preferred;
        // Cleared so that the comparison sees this row's launch alone and also proves there was
        // just one.
        launcher.launches.clear();
        EXPECT_EQ(run(c.paths, M{M::option}), c.expected);
        EXPECT_EQ(launcher.launches, std::vector<FakeProgramLauncher::Launch>{c.launch});
    }
    EXPECT_TRUE(fileManager.shown.empty());

    // Ghostty is not among the installed programs, so the system terminal is tried and fails to
    // start. The second run then finds no terminal at all and ends in the same message.
    launcher.failing = {"/usr/bin/xterm"};
    config.terminal.app = TerminalApp::ghostty;
    EXPECT_EQ(run({folder}, M{M::option}), ActionExecutionResult::failure("无法在终端中打开目录"));
    launcher.installed.clear();
    EXPECT_EQ(run({folder}, M{M::option}), ActionExecutionResult::failure("无法在终端中打开目录"));
    // One for each row of the table; the two failures add nothing.
    EXPECT_EQ(haptic.count, 4);
}

}  // namespace
}  // namespace glimmet
