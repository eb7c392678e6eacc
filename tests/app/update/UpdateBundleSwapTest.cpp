/*
 * Checks on real folders how a new bundle takes the place of the installed one, how the old one is
 * kept and brought back, and what a failure leaves behind. The versions written into small made-up
 * bundles show which copy ended up where. The two exchange methods under the install step, one
 * atomic and one by renames, are tested on their own as well.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/update/UpdateBundleLocation.h"
#include "app/update/UpdateBundleSwap.h"
#include "core/update/UpdateValidationError.h"
#include "tests/app/update/UpdateTestFixtures.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;
using updatetest::TemporaryFolder;

class UpdateBundleSwapTest : public ::testing::Test {
  protected:
    // Each root must be new: creating the symlink throws if it is already there. The link is
    // relative, so it still points to its neighbour after the bundle is copied or moved.
    fs::path makeBundle(const fs::path& root, const std::string& version) const {
        fs::create_directories(root / "bin");
        std::ofstream(root / "bundle.json") << R"({"CFBundleShortVersionString":")" + version + R"("})";
        std::ofstream(root / "bin" / "glimmet") << version;
        fs::create_symlink("glimmet", root / "bin" / "glimmet-link");
        return root;
    }
    static std::string versionAt(const fs::path& root) {
        // The dash stands for no stated version, so a missing bundle fails a comparison instead of
        // throwing here.
        return UpdateBundleLocation::statedVersionOf(root).version.value_or("-");
    }

    TemporaryFolder folder;
};

TEST_F(UpdateBundleSwapTest, NewCopyTakesThePlaceAndTheOldOneIsKeptBeside) {
    const auto root = makeBundle(folder.path() / "apps" / "Glimmet", "1.2.0");
    const auto staged = makeBundle(folder.path() / "staging" / "Glimmet", "1.3.0");
    const fs::path previous = UpdateBundleSwap::installBeside(staged, root);
    EXPECT_EQ(previous, folder.path() / "apps" / ".Glimmet.previous");
    EXPECT_EQ(versionAt(root), "1.3.0");
    EXPECT_EQ(versionAt(previous), "1.2.0");
    EXPECT_EQ(fs::read_symlink(root / "bin" / "glimmet-link"), "glimmet") << "links are copied as links";
    EXPECT_TRUE(fs::exists(staged)) << "the staged copy is the caller's";

    // The next update replaces the kept copy; restoring brings the one before back.
    const auto newer = makeBundle(folder.path() / "staging2" / "Glimmet", "1.4.0");
    // Only one earlier copy is kept: 1.3.0 moves into the place of 1.2.0, which is gone from then
    // on.
    EXPECT_EQ(UpdateBundleSwap::installBeside(newer, root), previous);
    EXPECT_EQ(versionAt(previous), "1.3.0");
    // Restoring moves the kept copy back and drops 1.4.0, so no earlier copy is left for a second
    // restore.
    UpdateBundleSwap::restore(root, previous);
    EXPECT_EQ(versionAt(root), "1.3.0");
    EXPECT_FALSE(fs::exists(previous));
    // Listing the whole folder catches leftovers under any name, which checks on known paths would
    // miss.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path() / "apps")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Glimmet"}) << "no temporary copies left";
}

TEST_F(UpdateBundleSwapTest, FailedCopyLeavesTheInstalledOneAsItWas) {
    const auto root = makeBundle(folder.path() / "apps" / "Glimmet", "1.2.0");
    EXPECT_THROW(UpdateBundleSwap::installBeside(folder.path() / "missing", root), UpdateValidationError);
    EXPECT_EQ(versionAt(root), "1.2.0");
    // A failed install must not leave a kept copy either, as that would suggest an update had
    // taken place.
    EXPECT_FALSE(fs::exists(UpdateBundleSwap::previousCopyPath(root)));
}

TEST_F(UpdateBundleSwapTest, ExchangeSwapsTwoFoldersInOneStep) {
    const auto a = makeBundle(folder.path() / "a", "1");
    const auto b = makeBundle(folder.path() / "b", "2");
    // Fatal on purpose: the method reports failure by its result, and without a swap the versions
    // below would mean nothing.
    ASSERT_TRUE(UpdateBundleSwap::exchangeAtomically(a, b));
    EXPECT_EQ(versionAt(a), "2");
    EXPECT_EQ(versionAt(b), "1");
}

TEST_F(UpdateBundleSwapTest, RenamesStandInForTheExchangeAndUndoAFailedMove) {
    const auto a = makeBundle(folder.path() / "a", "1");
    const auto b = makeBundle(folder.path() / "b", "2");
    // The parking path gives one folder a place to wait while the other is renamed; it must be
    // free again afterwards, since the next call uses the same path.
    UpdateBundleSwap::exchangeByRenames(a, b, folder.path() / "parking");
    EXPECT_EQ(versionAt(a), "2");
    EXPECT_EQ(versionAt(b), "1");
    EXPECT_FALSE(fs::exists(folder.path() / "parking"));

    // Nothing to move into place: the installed copy goes back where it was.
    EXPECT_THROW(UpdateBundleSwap::exchangeByRenames(folder.path() / "missing", b, folder.path() / "parking"),
                 UpdateValidationError);
    EXPECT_EQ(versionAt(b), "1");
    EXPECT_FALSE(fs::exists(folder.path() / "parking"));
}

}  // namespace
}  // namespace glimmet
