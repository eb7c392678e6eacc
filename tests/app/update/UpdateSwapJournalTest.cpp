/*
 * Kills a child process in the middle of an install or a restore, then runs the completion step in
 * the parent as the next start would, and checks what is left on disk. Other tests put a journal
 * that names foreign folders, or something that is no regular journal at all, in the journal's
 * place and expect a refusal that moves nothing. The fixture holds one temporary folder with the
 * installed copy, the previous copy beside it and the private folder with the journal. The tests
 * that loop over cases reuse that folder, so the state a round depends on has to be put back at
 * its start or be left clean by the round before.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
    // Only the private folder is made here. The apps folder appears with the first makeBundle
    // inside it, and strayEntries needs it to exist, because a directory_iterator on a missing
    // folder throws.
    UpdateSwapJournalTest() { fs::create_directories(privateFolder); }

    // Writes the version twice, into bundle.json for versionAt and into the program file. An
    // existing bundle is overwritten in place, not emptied first. The version goes into the JSON
    // unescaped, so it must hold no quote or backslash. The root is returned so that a call can
    // also serve as the path of a staged copy.
    static fs::path makeBundle(const fs::path& root, const std::string& version) {
        fs::create_directories(root / "bin");
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete before a later fork or swap looks at them.
        std::ofstream(root / "bundle.json") << R"({"CFBundleShortVersionString":")" + version + R"("})";
        std::ofstream(root / "bin" / "glimmet") << version;
        return root;
    }
    // A folder without a stated version reads as "-", which equals none of the versions used here.
    // A lost copy therefore fails a comparison with a readable text instead of dereferencing an
    // empty optional.
    static std::string versionAt(const fs::path& root) {
        return UpdateBundleLocation::statedVersionOf(root).version.value_or("-");
    }

    // Runs `work` in a child process that is killed (SIGKILL) right after the step named `killAt`;
    // true when it was.
    static bool killedAt(const std::string& killAt,
                         const std::function<void(const UpdateSwapJournal::StepHook&)>& work) {
        // The child shares the disk with the parent but not its memory, so whatever the parent
        // sees of the killed work afterwards has to come from files, as after a real crash.
        const pid_t child = ::fork();
        if (child == 0) {
            // An exception must not leave the child: the test runner would catch it there and go
            // on as a second runner, whose fixture would delete the folder the parent still uses.
            // For the same reason the child ends with _exit on every path and never returns.
            try {
                work([&killAt](std::string_view step) {
                    // A name that the work never reports kills nothing. The child then exits with
                    // 0 and killedAt returns false, so asserting its result also catches a step
                    // that was renamed or no longer reached.
                    if (step == killAt) {
                        ::kill(::getpid(), SIGKILL);
                    }
                });
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        // Zero reads as a normal exit, so a wait that fails and leaves the status untouched counts
        // as not killed.
        int status = 0;
        ::waitpid(child, &status, 0);
        // WTERMSIG has a meaning only after WIFSIGNALED, hence the order. A child that died of
        // another signal, from a crash for instance, gives false too.
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Lists what lies in the apps folder besides the installed and the previous copy, for example
    // a left-over ".Glimmet.new.4242". Directory order is unspecified, which is harmless because
    // the result is only compared with an empty list.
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

    // The order of these members matters: each path is built from the ones above it, and the
    // constructor body uses privateFolder only after all of them are set.
    TemporaryFolder folder;
    fs::path apps = folder.path() / "apps";
    fs::path root = apps / "Glimmet";
    fs::path previous = apps / ".Glimmet.previous";
    fs::path privateFolder = folder.path() / "private";
};

TEST_F(UpdateSwapJournalTest, AnInstallKilledAtEveryStepIsCompletedByTheNextStart) {
    // These names have to match the ones installBeside passes to its hook, letter for letter. A
    // wrong one fails the killedAt assertion of its round.
    const std::string steps[] = {"copied",          "journal exchanging",          "exchanged",
                                 "journal keeping", "removed older previous copy", "kept replaced copy"};
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        // Clears both copies and any left-over of the round before. The staged bundle lies outside
        // the apps folder and is written again below, so it does not matter what the killed
        // install did to it.
        fs::remove_all(apps);
        makeBundle(root, "1.0.0");
        makeBundle(previous, "0.9.0");
        const fs::path staged = makeBundle(folder.path() / "staged" / "Glimmet", "2.0.0");
        ASSERT_TRUE(killedAt(step, [&](const UpdateSwapJournal::StepHook& hook) {
            UpdateBundleSwap::installBeside(staged, root, privateFolder, hook);
        }));
        // Holds for the last listed step as well: the journal may go only after the replaced copy
        // has been kept, otherwise a kill in between would leave the next start without a record.
        ASSERT_TRUE(fs::exists(UpdateSwapJournal::path(privateFolder)));

        UpdateSwapJournal::complete(privateFolder, root);
        const std::string installed = versionAt(root);
        // Which of the two it is depends on the step: completion may fall back to the old copy or
        // finish with the new one. A missing or half-made bundle would read as "-" and fail.
        ASSERT_TRUE(installed == "1.0.0" || installed == "2.0.0") << installed;
        // With the new copy in place the previous one must be 1.0.0, the copy just replaced, and
        // no longer the 0.9.0 that lay there before. With the old copy still installed, nothing is
        // asked of the previous one.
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
        // The result file lies in the private folder and survives the removal of the apps folder.
        // Without this line a round could read the result of an earlier one. Removing a file that
        // is not there is no error.
        fs::remove(UpdateSwapScript::resultFile(privateFolder));
        makeBundle(root, "2.0.0");
        makeBundle(previous, "1.0.0");
        ASSERT_TRUE(killedAt(step, [&](const UpdateSwapJournal::StepHook& hook) {
            // The 5 is the exit status of the failed start. It has to come back unchanged in the
            // result read below.
            UpdateSwapJournal::restore(privateFolder, root, previous, 5, hook);
        }));

        UpdateSwapJournal::complete(privateFolder, root);
        const std::string installed = versionAt(root);
        // The only step before the two folders trade places. Completion then leaves both where
        // they are and drops the journal, so the restore is not carried on.
        if (step == "journal written") {
            EXPECT_EQ(installed, "2.0.0") << "killed before the exchange: nothing moved";
            EXPECT_EQ(versionAt(previous), "1.0.0");
        } else {
            // After the exchange the good copy is at the install path and the failed 2.0.0 has the
            // previous name, so completion has to remove that folder if the killed restore had
            // not.
            EXPECT_EQ(installed, "1.0.0");
            EXPECT_FALSE(fs::exists(previous)) << "the failed copy goes";
            // Expected for kills before "reported" too, so completion has to leave the result
            // itself when the restore did not get that far.
            EXPECT_EQ(UpdateSwapScript::takeResult(privateFolder), (UpdateSwapScript::Result{true, 5}));
        }
        EXPECT_EQ(strayEntries(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(UpdateSwapJournal::path(privateFolder)));
    }
}

// A journal is anyone's file in the user's cache: what it names is checked before anything moves.
// Other folders, links, names an install never makes and another installation are refused with a
// log line, and only the journal itself goes.
TEST_F(UpdateSwapJournalTest, AJournalNamingAnythingButTheInstallationsOwnCopiesIsRefused) {
    using Phase = UpdateSwapJournal::Phase;
    const fs::path home = folder.path() / "home";
    const fs::path documents = home / "Documents";
    const fs::path ssh = home / ".ssh";
    const fs::path music = home / "Music";
    const fs::path elsewhere = folder.path() / "other" / "Glimmet";
    // A well-formed name for an unfinished copy: beside the root, with its name and a number at
    // the end. Cases that use it are refused for another reason than the name.
    const fs::path incoming = apps / ".Glimmet.new.4242";
    struct Case {
        const char* name;
        Phase phase;
        fs::path root;
        fs::path incoming;
        fs::path previous;
    };
    // Each row names something an install of this root would not make. The "another installation"
    // row agrees with itself, root and copies side by side, and fails only because it is not the
    // running root. The row with dots leads to the right folder once resolved, yet it is refused
    // as written.
    const Case cases[] = {
        {"another folder copied", Phase::copying, root, documents, previous},
        {"another folder restored", Phase::restoring, root, {}, home / "Pictures"},
        {"a home folder kept", Phase::keeping, root, music, ssh},
        {"another installation", Phase::copying, elsewhere, elsewhere.parent_path() / ".Glimmet.new.1",
         elsewhere.parent_path() / ".Glimmet.previous"},
        {"a root that is home", Phase::keeping, home, home.parent_path() / ".home.new.1",
         home.parent_path() / ".home.previous"},
        {"a root with dots", Phase::copying, apps / "x" / ".." / "Glimmet", incoming, previous},
        {"an unfinished copy that is not numbered", Phase::copying, root, apps / ".Glimmet.new.x", previous},
        {"an unfinished copy one level up", Phase::copying, root, folder.path() / ".Glimmet.new.1", previous},
        {"a previous copy of another name", Phase::restoring, root, {}, apps / ".Glimmet.old"},
        {"an unfinished copy that is a link", Phase::copying, root, incoming, previous},
        {"a previous copy that is a link", Phase::launched, root, incoming, previous},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path() / "home");
        fs::remove_all(apps);
        fs::remove_all(elsewhere.parent_path());
        for (const fs::path& kept : {documents, home / "Pictures", ssh, music}) {
            fs::create_directories(kept);
            std::ofstream(kept / "kept.txt") << "kept";
        }
        makeBundle(root, "1.0.0");
        makeBundle(elsewhere, "1.0.0");
        makeBundle(elsewhere.parent_path() / ".Glimmet.previous", "0.9.0");
        fs::create_directories(elsewhere.parent_path() / ".Glimmet.new.1");
        // The wording of the name decides here. Without its "is a link" ending a case would plant
        // no link, and its entry would name just the installation's own copies. The phase picks
        // the side: copying links the incoming path, the other one the previous path.
        if (std::string_view(c.name).ends_with("is a link")) {
            fs::create_directory_symlink(documents, c.phase == Phase::copying ? incoming : previous);
        }
        UpdateSwapJournal::Entry entry;
        entry.phase = c.phase;
        entry.root = c.root;
        entry.incoming = c.incoming;
        entry.previous = c.previous;
        // Writing does not check the entry. That is left to complete, which is what makes it
        // possible to plant these journals through the ordinary interface.
        UpdateSwapJournal::write(privateFolder, entry);

        const auto outcome = UpdateSwapJournal::complete(privateFolder, root);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->refused);
        EXPECT_TRUE(outcome->logLine.starts_with("Update swap journal refused (")) << outcome->logLine;
        EXPECT_EQ(outcome->logLine.find(documents.string()), std::string::npos) << "no path in the log";
        for (const fs::path& kept : {documents, home / "Pictures", ssh, music}) {
            EXPECT_TRUE(fs::exists(kept / "kept.txt")) << kept;
        }
        EXPECT_EQ(versionAt(root), "1.0.0");
        EXPECT_EQ(versionAt(elsewhere), "1.0.0");
        EXPECT_EQ(versionAt(elsewhere.parent_path() / ".Glimmet.previous"), "0.9.0");
        EXPECT_TRUE(fs::exists(elsewhere.parent_path() / ".Glimmet.new.1"));
        // symlink_status looks at the entry itself, so a link left in the journal's place would be
        // seen even if its target were missing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(UpdateSwapJournal::path(privateFolder))));
    }
    // Not running from an installation: no journal is its own.
    UpdateSwapJournal::Entry own;
    // The names are the right ones for this root, and the phase keeps its default. Since no
    // running installation is passed to complete, there is nothing to check them against, and the
    // unfinished copy has to stay.
    own.root = root;
    own.incoming = incoming;
    own.previous = previous;
    fs::create_directories(incoming);
    UpdateSwapJournal::write(privateFolder, own);
    const auto outcome = UpdateSwapJournal::complete(privateFolder, std::nullopt);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->refused);
    EXPECT_TRUE(fs::exists(incoming));
}

// The journal is read like the key file: never blocking, never through a link, a small regular
// file only. Whatever stands in its place goes (never what a link points to), so the next start
// is not held either.
TEST_F(UpdateSwapJournalTest, AJournalThatIsAPipeADeviceALinkOrHugeIsRefusedAtOnce) {
    const fs::path journal = UpdateSwapJournal::path(privateFolder);
    const fs::path target = folder.path() / "target.txt";
    struct Case {
        const char* name;
        // Puts the object at the journal path and tells whether that worked, so that a case cannot
        // pass because nothing was there.
        std::function<bool()> make;
    };
    // Each row needs the path to be free: mkfifo fails and create_symlink throws when something is
    // already there. The rows therefore rely on complete having dropped the object of the row
    // before.
    const Case cases[] = {
        {"a named pipe", [&] { return ::mkfifo(journal.c_str(), 0600) == 0; }},
        {"a link to /dev/zero",
         [&] {
             fs::create_symlink("/dev/zero", journal);
             return true;
         }},
        {"a link to a file",
         [&] {
             // The target begins like a journal, so reading through the link would find plausible
             // text. It must also outlive the link, which is checked after the loop.
             std::ofstream(target) << "phase copying\n";
             fs::create_symlink(target, journal);
             return true;
         }},
        {"200 MB",
         [&] {
             const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             // Extending the empty file gives it a size of 200,000,000 bytes without writing them,
             // so the case stays quick and on most file systems takes hardly any disk space.
             const bool sized = fd >= 0 && ::ftruncate(fd, 200LL * 1000 * 1000) == 0;
             ::close(fd);
             return sized;
         }},
        {"not a journal",
         [&] { return static_cast<bool>(std::ofstream(journal) << "phase copying\nroot zz\n"); }},
    };
    makeBundle(root, "1.0.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        // Reading alone reports nothing and leaves the object in place, as complete still finds it
        // to refuse. Opening a pipe without a writer would normally block, so a mistake here shows
        // as a test that hangs.
        EXPECT_EQ(UpdateSwapJournal::read(privateFolder), std::nullopt);
        const auto outcome = UpdateSwapJournal::complete(privateFolder, root);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->refused);
        EXPECT_FALSE(fs::exists(fs::symlink_status(journal))) << "the next start must not meet it again";
        EXPECT_EQ(versionAt(root), "1.0.0");
    }
    // Dropping a link must not touch what it points to.
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists("/dev/zero"));
    // Nothing at all: nothing to say.
    EXPECT_EQ(UpdateSwapJournal::complete(privateFolder, root), std::nullopt);
}

// The result file the helper leaves follows the same rules.
TEST_F(UpdateSwapJournalTest, AResultFileThatIsAPipeIsDroppedWithoutWaiting) {
    const fs::path result = UpdateSwapScript::resultFile(privateFolder);
    // Nobody opens the other end, so a plain blocking open in takeResult would never return.
    ASSERT_EQ(::mkfifo(result.c_str(), 0600), 0);
    EXPECT_EQ(UpdateSwapScript::takeResult(privateFolder), std::nullopt);
    EXPECT_FALSE(fs::exists(fs::symlink_status(result)));
}

// The arguments after the flag are the private folder, the install path, the previous copy and the
// exit status of the failed start, here the text "7" that comes back as a number in the result.
TEST_F(UpdateSwapJournalTest, TheHelperCommandRestoresThePreviousCopy) {
    makeBundle(root, "2.0.0");
    makeBundle(previous, "1.0.0");
    // The paths are kept in named strings because argv holds only their c_str pointers, which have
    // to stay valid through both calls.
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
    // An empty optional means that these are not the helper's arguments, as opposed to 0 and 1,
    // which are exit codes of a helper that ran.
    const char* const plain[] = {"glimmet", "--autostart"};
    EXPECT_EQ(UpdateSwapJournal::runHelperCommand(2, plain), std::nullopt);
}

}  // namespace
}  // namespace glimmet
