// Files shown in the file manager on a real session bus: ShowItems reaches a stand-in
// FileManager1 service with the items' URIs; without the service the first item's folder opens
// through xdg-open and a stand-in handler for folders. Run by run-under-xvfb, whose private bus and
// XDG folders this test may change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/executors/RevealFileExecutor.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/linux/DBusFileManagerService.h"
#include "app/platform/linux/PosixProgramLauncher.h"
#include "app/platform/linux/XdgURLOpener.h"

namespace glimmet {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Another process writes the file; wait for its line, at most 10 s.
std::string waitForLine(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = readFile(path);
        if (!text.empty() && text.back() == '\n') {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return readFile(path);
}

class RevealDesktop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_desktop_reveal";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    RevealDesktop() {
        std::filesystem::create_directories(root / "my files");
        std::ofstream(root / "my files" / "a b.txt") << "x";
        std::ofstream(root / "c.txt") << "x";
    }
    ~RevealDesktop() override { std::filesystem::remove_all(root); }

    ActionExecutionResult reveal(std::vector<std::string> paths) {
        ActionDescriptor action;
        action.kind = ActionKind::revealInFileManager;
        SelectionContext context;
        context.analysis.filePaths = std::move(paths);
        std::optional<ActionExecutionResult> out;
        executor.execute(ActionExecutionRequest{action, context, {}, AppConfig{}},
                         [&out](ActionExecutionResult r) { out = std::move(r); });
        // The folder handler's answer comes through the event loop.
        QDeadlineTimer deadline(20000);
        while (!out && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return out.value_or(ActionExecutionResult::failure("no result"));
    }

    const std::filesystem::path root = "/tmp/glimmet-reveal-desktop-" + std::to_string(::getpid());
    DBusFileManagerService fileManager;
    XdgURLOpener opener;
    PosixProgramLauncher launcher;
    FakeHapticPerformer haptic;
    RevealFileExecutor executor{fileManager, opener, launcher, haptic};
};

TEST_F(RevealDesktop, WithoutTheServiceTheFolderOpensWithTheFolderHandler) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(config != nullptr && data != nullptr) << "run under run-under-xvfb";
    const std::filesystem::path log = root / "handler.log";
    std::filesystem::create_directories(std::filesystem::path(data) / "applications");
    std::filesystem::create_directories(config);
    // xdg-open reads Exec lines only roughly: the handler is a script of its own.
    const std::filesystem::path handler = root / "folder-handler";
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    std::ofstream(std::filesystem::path(data) / "applications" / "glimmet-folder-standin.desktop")
        << "[Desktop Entry]\nType=Application\nName=Folder stand-in\nMimeType=inode/directory;\n"
        << "Exec=" << handler.string() << " %u\n";
    std::ofstream(std::filesystem::path(config) / "mimeapps.list")
        << "[Default Applications]\ninode/directory=glimmet-folder-standin.desktop\n";

    EXPECT_EQ(reveal({(root / "my files" / "a b.txt").string(), (root / "c.txt").string()}),
              ActionExecutionResult::success("已在文件管理器中显示 2 个项目"));
    const std::string opened = waitForLine(log);
    EXPECT_TRUE(opened == "file://" + root.string() + "/my%20files\n" ||
                opened == (root / "my files").string() + "\n")
        << opened;
}

TEST_F(RevealDesktop, ShowItemsReachesTheFileManagerService) {
    const std::filesystem::path log = root / "service.log";
    QProcess service;
    service.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(GLIMMET_FILE_MANAGER_STANDIN), QString::fromStdString(log.string())});
    ASSERT_TRUE(service.waitForReadyRead(10000)) << "the stand-in service did not start";
    EXPECT_EQ(reveal({(root / "my files" / "a b.txt").string(), (root / "c.txt").string(),
                      (root / "none").string()}),
              ActionExecutionResult::success("已在文件管理器中显示 2 个项目"));
    EXPECT_EQ(readFile(log), "ShowItems file://" + root.string() + "/my%20files/a%20b.txt file://" +
                                 root.string() + "/c.txt\n");
    service.kill();
    service.waitForFinished(5000);
}

// A file manager that takes the call and never answers (one that hangs, or is still starting):
// the program does not wait for it, and does not show the items a second way either.
TEST_F(RevealDesktop, AFileManagerThatNeverAnswersHoldsNothingAndOpensNoSecondWindow) {
    const std::filesystem::path log = root / "silent.log";
    QProcess service;
    service.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(GLIMMET_FILE_MANAGER_STANDIN), QString::fromStdString(log.string()),
                   QStringLiteral("--silent")});
    ASSERT_TRUE(service.waitForReadyRead(10000)) << "the stand-in service did not start";
    ActionDescriptor action;
    action.kind = ActionKind::revealInFileManager;
    SelectionContext context;
    context.analysis.filePaths = {(root / "c.txt").string()};
    std::optional<ActionExecutionResult> out;
    executor.execute(ActionExecutionRequest{action, context, {}, AppConfig{}},
                     [&out](ActionExecutionResult r) { out = std::move(r); });
    EXPECT_FALSE(out.has_value()) << "answered before the file manager could";
    // The event loop keeps running while the call waits.
    int turns = 0;
    QDeadlineTimer deadline(20000);
    while (!out && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ++turns;
    }
    EXPECT_GT(turns, 1);
    EXPECT_EQ(out, ActionExecutionResult::success("已在文件管理器中显示"));
    EXPECT_EQ(readFile(log), "ShowItems file://" + root.string() + "/c.txt\n");
    service.kill();
    service.waitForFinished(5000);
}

}  // namespace
}  // namespace glimmet
