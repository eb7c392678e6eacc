/*
 * Checks UpdateState as a plain value: what its derived queries answer for each case, when two
 * states compare equal, and which answer depends on the disk. Two of the tests walk a table of
 * named rows, so a new case or rule is mostly a new row. The third changes the file system under a
 * constant state. Real files come from a temporary folder that must outlive the checks reading
 * them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/update/UpdateState.h"
#include "tests/app/update/UpdateTestFixtures.h"

namespace glimmet {
namespace {

using S = UpdateState;
using namespace updatetest;

TEST(UpdateStateTest, DerivedPropertiesOfEveryCase) {
    const TemporaryFolder folder;
    // This file has to exist on disk, because the rows expecting a verified download get true only
    // while the package path is present.
    const auto package = folder.write("Glimmet-1.3.0.tar.gz", "package");
    const AvailableUpdateInfo offer = info("1.3.0");
    const UpdateURL page = *UpdateURL::parse("https://download.harbisle.app/glimmet/");
    struct Case {
        const char* name;
        S state;
        bool checking;
        bool busy;
        bool offersUpdate;
        bool verifiedDownload;
    };
    // The four flags follow the struct order: checking, busy, offersUpdate, verifiedDownload.
    // Carrying a release is not enough to offer it: the error row holds the same offer yet expects
    // false, while downloading expects true.
    const Case cases[] = {
        {"idle", S::idle{}, false, false, false, false},
        {"checking", S::checking{}, true, true, false, false},
        {"upToDate", S::upToDate{"1.2.0"}, false, false, false, false},
        {"available", S::available{offer}, false, false, true, false},
        {"comingSoon", S::comingSoon{offer.manifest, "linux-x64", page}, false, false, false, false},
        {"incompatibleOS", S::incompatibleOS{"1.3.0", "9.0.0", page}, false, false, false, false},
        {"downloading", S::downloading{offer, 0.5, 5, 10}, false, true, true, false},
        {"verifying", S::verifying{offer}, false, true, true, false},
        {"readyToInstall", S::readyToInstall{offer, package}, false, false, true, true},
        {"readyToInstall, file gone", S::readyToInstall{offer, folder.path() / "gone"}, false, false, true,
         false},
        {"installing", S::installing{offer}, false, true, true, false},
        {"manualInstallRequired",
         S::manualInstallRequired{offer, package, ManualInstallReason::directoryNotWritable, page}, false,
         false, true, true},
        {"error with a release", S::error{UpdateErrorStage::download, "x", offer, page}, false, false, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.isChecking(), c.checking);
        EXPECT_EQ(c.state.isBusy(), c.busy);
        EXPECT_EQ(c.state.hasAvailableUpdate(), c.offersUpdate);
        // Ties the two queries together: the full offer comes back when one is expected, and an
        // empty optional otherwise.
        EXPECT_EQ(c.state.availableUpdateInfo(), c.offersUpdate ? std::optional(offer) : std::nullopt);
        EXPECT_EQ(c.state.hasVerifiedDownload(), c.verifiedDownload);
    }
}

TEST(UpdateStateTest, VerifiedDownloadIsAskedOfTheFileAtEachRead) {
    const TemporaryFolder folder;
    const auto package = folder.write("p.tar.gz", "package");
    const S state = S::readyToInstall{info("1.3.0"), package};
    EXPECT_TRUE(state.hasVerifiedDownload());
    // The state is const and untouched, so only a fresh look at the file can turn the answer from
    // true to false. A result cached at construction would fail here.
    std::filesystem::remove(package);
    EXPECT_FALSE(state.hasVerifiedDownload());
    // Losing the file does not move the state to another case.
    EXPECT_TRUE(state.is<S::readyToInstall>());
}

TEST(UpdateStateTest, EqualOnlyWithTheSameCaseAndValues) {
    const AvailableUpdateInfo offer = info("1.3.0");
    struct Case {
        const char* name;
        S a;
        S b;
        bool equal;
    };
    // Unequal rows differ either in case or in a carried value, such as progress 0.5 with 5 of 10
    // against 0.6 with 6 of 10.
    const Case cases[] = {
        {"default is idle", S{}, S::idle{}, true},
        {"idle and checking", S::idle{}, S::checking{}, false},
        {"same download", S::downloading{offer, 0.5, 5, 10}, S::downloading{offer, 0.5, 5, 10}, true},
        {"progress differs", S::downloading{offer, 0.5, 5, 10}, S::downloading{offer, 0.6, 6, 10}, false},
        {"info differs", S::available{offer}, S::available{info("1.3.0", std::string(64, 'a'))}, false},
        {"no newest version", S::upToDate{}, S::upToDate{"1.2.0"}, false},
        {"same info, other case", S::available{offer}, S::verifying{offer}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

}  // namespace
}  // namespace glimmet
