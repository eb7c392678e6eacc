#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "app/update/UpdateBundleLocation.h"
#include "app/update/UpdateBundleSwap.h"
#include "app/update/UpdateSwapJournal.h"
#include "app/update/UpdateSwapScript.h"
#include "tests/app/update/UpdateTestFixtures.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;
using updatetest::TemporaryFolder;

// A swap killed after each of its steps, then a start: the install path holds a whole copy, the
// replaced one is where a failed start finds it, and no half-made folder stays behind.
class UpdateSwapJournalTest : public ::testing::Test {
  protected:
    UpdateSwapJournalTest() { fs::create_directories(privateFolder); }

    static fs::path makeBundle(const fs::path& root, const std::string& version) {
        fs::create_directories(root / "bin");
        std::ofstream(root / "bundle.json") << R"({"CFBundleShortVersionString":")" + version + R"("})";
        std::ofstream(root / "bin" / "glimmet") << version;
        return root;
    }
    static std::string versionAt(const fs::path& root) {
        return UpdateBundleLocation::statedVersionOf(root).version.value_or("-");
    }

    // Runs `work` in a child process that is killed (SIGKILL) right after the step named `killAt`;
    // true when it was.
    static bool killedAt(const std::string& killAt,
                         const std::function<void(const UpdateSwapJournal::StepHook&)>& work) {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                work([&killAt](std::string_view step) {
                    if (step == killAt) {
                        ::kill(::getpid(), SIGKILL);
                    }
                });
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    std::vector<std::string> strayEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(apps)) {
            const std::string name = entry.path().filename().string();
            if (name != "Glimmet" && name != ".Glimmet.previous") {
                names.push_back(name);
            }
        }
        return names;
    }

    TemporaryFolder folder;
    fs::path apps = folder.path() / "apps";
    fs::path root = apps / "Glimmet";
    fs::path previous = apps / ".Glimmet.previous";
    fs::path privateFolder = folder.path() / "private";
};

TEST_F(UpdateSwapJournalTest, AnInstallKilledAtEveryStepIsCompletedByTheNextStart) {
    const std::string steps[] = {"copied",          "journal exchanging",          "exchanged",
                                 "journal keeping", "removed older previous copy", "kept replaced copy"};
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        fs::remove_all(apps);
        makeBundle(root, "1.0.0");
        makeBundle(previous, "0.9.0");
        const fs::path staged = makeBundle(folder.path() / "staged" / "Glimmet", "2.0.0");
        ASSERT_TRUE(killedAt(step, [&](const UpdateSwapJournal::StepHook& hook) {
            UpdateBundleSwap::installBeside(staged, root, privateFolder, hook);
        }));
        ASSERT_TRUE(fs::exists(UpdateSwapJournal::path(privateFolder)));

        UpdateSwapJournal::complete(privateFolder);
        const std::string installed = versionAt(root);
        ASSERT_TRUE(installed == "1.0.0" || installed == "2.0.0") << installed;
        if (installed == "2.0.0") {
            EXPECT_EQ(versionAt(previous), "1.0.0") << "the replaced copy is kept for a failed start";
        }
        EXPECT_EQ(strayEntries(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(UpdateSwapJournal::path(privateFolder)));
    }
}

TEST_F(UpdateSwapJournalTest, ARestoreKilledAtEveryStepIsCompletedByTheNextStart) {
    const std::string steps[] = {"journal written", "exchanged", "removed failed copy", "reported"};
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        fs::remove_all(apps);
        fs::remove(UpdateSwapScript::resultFile(privateFolder));
        makeBundle(root, "2.0.0");
        makeBundle(previous, "1.0.0");
        ASSERT_TRUE(killedAt(step, [&](const UpdateSwapJournal::StepHook& hook) {
            UpdateSwapJournal::restore(privateFolder, root, previous, 5, hook);
        }));

        UpdateSwapJournal::complete(privateFolder);
        const std::string installed = versionAt(root);
        if (step == "journal written") {
            EXPECT_EQ(installed, "2.0.0") << "killed before the exchange: nothing moved";
            EXPECT_EQ(versionAt(previous), "1.0.0");
        } else {
            EXPECT_EQ(installed, "1.0.0");
            EXPECT_FALSE(fs::exists(previous)) << "the failed copy goes";
            EXPECT_EQ(UpdateSwapScript::takeResult(privateFolder), (UpdateSwapScript::Result{true, 5}));
        }
        EXPECT_EQ(strayEntries(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(UpdateSwapJournal::path(privateFolder)));
    }
}

TEST_F(UpdateSwapJournalTest, TheHelperCommandRestoresThePreviousCopy) {
    makeBundle(root, "2.0.0");
    makeBundle(previous, "1.0.0");
    const std::string privateText = privateFolder.string();
    const std::string rootText = root.string();
    const std::string previousText = previous.string();
    const char* const argv[] = {"glimmet",        "--restore-update",   privateText.c_str(),
                                rootText.c_str(), previousText.c_str(), "7"};
    EXPECT_EQ(UpdateSwapJournal::runHelperCommand(6, argv), std::optional<int>(0));
    EXPECT_EQ(versionAt(root), "1.0.0");
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_EQ(UpdateSwapScript::takeResult(privateFolder), (UpdateSwapScript::Result{true, 7}));
    // Nothing to go back to.
    EXPECT_EQ(UpdateSwapJournal::runHelperCommand(6, argv), std::optional<int>(1));
    const char* const plain[] = {"glimmet", "--autostart"};
    EXPECT_EQ(UpdateSwapJournal::runHelperCommand(2, plain), std::nullopt);
}

}  // namespace
}  // namespace glimmet
