// The program as main() wires it (GlimmetProgram), in this process, on the private X server and
// session bus of run-under-xvfb: a custom script that gives the selection to find refuses a
// selection that find would read as its -delete action, says why in the log the person reads, and
// the folder it would have emptied keeps its files; a plain selection still runs the script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GlimmetApplication.h"
#include "core/config/ConfigStore.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/RunningProgram.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;
using rig::spinUntil;

const auto* const scriptsEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_scripts"));

class CustomScriptsDesktopTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        fs::create_directories(settingsFolder());
        fs::create_directories(work() / "Documents");
        std::ofstream(work() / "Documents" / "thesis.txt") << "chapter one";
    }
    void TearDown() override {
        if (HasFailure() && running) {
            running->printLog();
        }
        running.reset();
    }

    fs::path settingsFolder() const { return fs::path(home.path().toStdString()) / "Glimmet"; }
    fs::path work() const { return fs::path(home.path().toStdString()) / "work"; }

    // Runs the custom action on `text` and waits for the line its end writes to the log.
    void runOn(const std::string& text, const std::string& ending) {
        SelectionContext context;
        context.text = text;
        context.sourceBundleID = "org.example.editor";
        coordinator().handleSelectionCaptured(context);
        ActionDescriptor action;
        action.kind = ActionKind::custom;
        action.id = "custom:find";
        action.payload = "find";
        const std::size_t before = running->linesContaining(ending);
        coordinator().performAction(action, {});
        EXPECT_TRUE(spinUntil([&] { return running->linesContaining(ending) > before; }, 20000)) << text;
    }

    AppCoordinator& coordinator() const { return running->coordinator(); }

    QTemporaryDir home;
    std::unique_ptr<rig::RunningProgram> running;
};

TEST_F(CustomScriptsDesktopTest, FindRefusesASelectionThatIsOneOfItsActionsAndTheFolderStays) {
    AppConfig config = AppConfig::defaultConfig();
    config.language = "en";
    CustomActionConfig find;
    find.id = "find";
    find.name = "Find";
    find.executionKind = CustomActionExecutionKind::shell;
    find.outputMode = CustomActionOutputMode::silent;
    // The folder the script runs in, as the program's own working folder would be.
    find.template_ = "cd '" + work().string() + "' && find {{text}}";
    config.customActions = {find};
    ConfigStore(settingsFolder() / "config.json").save(config);
    running = std::make_unique<rig::RunningProgram>(settingsFolder());
    ASSERT_EQ(running->launch, GlimmetApplication::Launch::started);

    for (const char* text : {"-delete", "-fprint Documents/thesis.txt"}) {
        runOn(text, "failed in");
        EXPECT_TRUE(running->logged("begins with “-”")) << text;
        EXPECT_TRUE(fs::exists(work() / "Documents" / "thesis.txt")) << text;
    }
    std::ifstream in(work() / "Documents" / "thesis.txt");
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "chapter one");

    runOn("Documents", "completed in");
    EXPECT_TRUE(fs::exists(work() / "Documents" / "thesis.txt"));
}

}  // namespace
}  // namespace glimmet
