/*
 * Spawns the update helper script for real against two fake copies and reads back from files which
 * copies started, what stands at the install path and which result was left. A test puts the new
 * copy at the install path with a chosen exit status, then calls runScript, which writes the
 * script, runs it and returns its exit code. A relaunched copy runs detached, so its start is
 * polled for with started instead of being read at once.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/update/UpdateSwapScript.h"
#include "core/update/UpdateValidationError.h"
#include "tests/app/update/UpdateTestFixtures.h"

// runScript passes this on to posix_spawn, so the helper gets the environment of the test.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string and no error, which lets started poll before any copy has
// written its note.
std::string readText(const fs::path& file) {
    std::ifstream stream(file);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The helper run for real by /bin/sh on copies whose "programs" are small scripts that note their
// start in a file; the old process is one that has ended already.
class UpdateSwapScriptTest : public ::testing::Test {
  protected:
    // The space in the folder name makes every path pass through the script's quoting. The install
    // path is only named here; each test that runs the helper puts its own new copy there.
    UpdateSwapScriptTest() {
        root = folder.path() / "apps with space" / "Glimmet";
        previous = folder.path() / "apps with space" / ".Glimmet.previous";
        makeCopy(previous, "old", 0);
        fs::create_directories(folder.path() / "private");
    }

    // Like the program, a copy runs the update helper's command itself.
    void makeCopy(const fs::path& copy, const std::string& name, int exitStatus) const {
        fs::create_directories(copy / "bin");
        // With --restore-update as first argument, exec replaces the shell by the real helper
        // program, so such a call adds no line to the "started" file. Any other start appends the
        // copy's name and ends with the given status.
        std::ofstream(copy / "bin" / "glimmet")
            << "#!/bin/sh\n[ \"$1\" = --restore-update ] && exec '" GLIMMET_RESTORE_HELPER "' \"$@\"\necho "
            << name << " >> '" << (folder.path() / "started").string() << "'\nexit " << exitStatus << "\n";
        fs::permissions(copy / "bin" / "glimmet", fs::perms::owner_all);
        // Moves along with the folder in a swap, so it tells which copy stands at a path without
        // running anything.
        std::ofstream(copy / "marker") << name;
    }

    // The child has to be waited for before its id is used: an ended but unreaped process still
    // exists for kill(pid, 0), and a helper waiting for the old program to go could take it for
    // running.
    static pid_t endedProcess() {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::_exit(0);
        }
        ::waitpid(pid, nullptr, 0);
        return pid;
    }

    // Returns the exit code of the helper, or -1 when a signal ended it. The path of the script is
    // kept in the fixture so that tests can check afterwards that it is gone.
    int runScript() {
        script = UpdateSwapScript::write(folder.path() / "private");
        const auto command =
            UpdateSwapScript::commandLine({endedProcess(), root, previous, "glimmet", "glimmet",
                                           UpdateSwapScript::resultFile(folder.path() / "private"), script});
        // The pointers lead into the strings of command, which therefore must stay alive and
        // unchanged until the spawn. The list ends with a null pointer, as exec-style calls
        // require.
        std::vector<char*> argv;
        for (const auto& argument : command) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // What the programs started by the helper noted, once the relaunched one has run.
    std::string started(std::size_t lines) const {
        // At most 100 tries with 20 ms between them, about two seconds. Newlines are counted, so a
        // line still being written does not count. When the time is up, the text as it stands is
        // returned and the caller's comparison shows what is missing.
        for (int i = 0; i < 100; ++i) {
            const std::string text = readText(folder.path() / "started");
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) {
                return text;
            }
            ::usleep(20000);  // the relaunched copy runs detached from the helper
        }
        return readText(folder.path() / "started");
    }

    updatetest::TemporaryFolder folder;
    fs::path root;
    fs::path previous;
    fs::path script;
};

TEST_F(UpdateSwapScriptTest, ScriptIsPrivateAndNeverReplacesAFile) {
    const auto path = UpdateSwapScript::write(folder.path() / "private");
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    // The mask takes in the setuid, setgid and sticky bits as well, so the mode has to be exactly
    // 0700. lstat is used because stat would describe the target of a link.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(readText(path), UpdateSwapScript::text());
    // A missing private folder is an error; write does not create it.
    EXPECT_THROW(UpdateSwapScript::write(folder.path() / "missing"), UpdateValidationError);
}

TEST_F(UpdateSwapScriptTest, NewCopyThatStartsStays) {
    makeCopy(root, "new", 0);
    EXPECT_EQ(runScript(), 0);
    // One line only: the new copy was started once and the previous one not at all. As nothing
    // failed, there is no result to take either.
    EXPECT_EQ(started(1), "new\n");
    EXPECT_EQ(readText(root / "marker"), "new");
    EXPECT_EQ(UpdateSwapScript::takeResult(folder.path() / "private"), std::nullopt);
    EXPECT_FALSE(fs::exists(script)) << "the helper removes itself";
}

TEST_F(UpdateSwapScriptTest, NewCopyThatCannotStartIsReplacedByThePreviousOneWhichStarts) {
    makeCopy(root, "new", 5);
    EXPECT_EQ(runScript(), 1);
    // The new copy notes its start before it exits with 5, so both names appear, in the order of
    // the two launches. Waiting for two lines covers the detached second one.
    EXPECT_EQ(started(2), "new\nold\n");
    EXPECT_EQ(readText(root / "marker"), "old");
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_EQ(UpdateSwapScript::takeResult(folder.path() / "private"), (UpdateSwapScript::Result{true, 5}));
    EXPECT_EQ(UpdateSwapScript::takeResult(folder.path() / "private"), std::nullopt) << "taken once";
    EXPECT_FALSE(fs::exists(script));
    // The good copy has moved to the install path and the failed one is deleted, so the install
    // path is the only entry left in its folder.
    for (const auto& entry : fs::directory_iterator(root.parent_path())) {
        EXPECT_EQ(entry.path(), root) << "no rejected copy left";
    }
}

TEST_F(UpdateSwapScriptTest, WithoutAPreviousCopyTheFailureIsReportedUnrestored) {
    makeCopy(root, "new", 7);
    fs::remove_all(previous);
    EXPECT_EQ(runScript(), 1);
    EXPECT_EQ(readText(root / "marker"), "new") << "nothing to go back to";
    // False says that nothing was put back, while the 7 still reports how the new copy ended. That
    // copy stays at the install path, as its marker shows.
    EXPECT_EQ(UpdateSwapScript::takeResult(folder.path() / "private"), (UpdateSwapScript::Result{false, 7}));
}

}  // namespace
}  // namespace glimmet
