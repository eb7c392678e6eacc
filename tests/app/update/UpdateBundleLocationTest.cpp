/*
 * Checks how an installed bundle is recognised from the path of the running executable and its
 * bundle.json. The path must be absolute, lie in a bin folder and end in the name the descriptor
 * states; only then is a location returned, and otherwise there is none rather than an error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/update/UpdateBundleLocation.h"
#include "tests/app/update/UpdateTestFixtures.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

TEST(UpdateBundleLocationTest, RunningFromABundleMeansBinExecutableBesideItsDescriptor) {
    const updatetest::TemporaryFolder folder;
    const fs::path root = folder.path() / "Glimmet";
    fs::create_directories(root / "bin");
    // The stream is a temporary, so the file is closed and complete at the end of this statement.
    // No executable is created: the path and the descriptor alone decide.
    std::ofstream(root / "bundle.json") << R"({"CFBundleExecutable":"glimmet","CFBundleVersion":58})";
    struct Case {
        std::string name;
        fs::path executable;
        bool fromBundle;
    };
    const std::vector<Case> cases{
        {"the bundle's executable", root / "bin" / "glimmet", true},
        {"another executable in bin", root / "bin" / "other", false},
        {"not in bin", root / "glimmet", false},
        {"a development build", folder.path() / "build" / "app" / "glimmet", false},
        {"a relative path", "bin/glimmet", false},
        {"nothing known", "", false},
        {"/usr/bin without a descriptor", "/usr/bin/glimmet", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto location = UpdateBundleLocation::ofExecutable(c.executable);
        EXPECT_EQ(location.has_value(), c.fromBundle);
        if (location) {
            EXPECT_EQ(*location, (UpdateBundleLocation{root, "glimmet"}));
        }
    }
    EXPECT_EQ(UpdateBundleLocation::statedVersionOf(root).build, "58") << "a number reads as its text";
}

// The stated name becomes part of a path, so one that could lead out of bin is refused just like
// an empty one, a number or unreadable JSON.
TEST(UpdateBundleLocationTest, UnsafeOrMissingExecutableNamesAreNone) {
    const updatetest::TemporaryFolder folder;
    for (const std::string descriptor :
         {R"({"CFBundleExecutable":"../glimmet"})", R"({"CFBundleExecutable":""})",
          R"({"CFBundleExecutable":".."})", R"({"CFBundleExecutable":7})", R"([1])", "not json"}) {
        SCOPED_TRACE(descriptor);
        std::ofstream(folder.path() / "bundle.json", std::ios::trunc) << descriptor;
        EXPECT_EQ(UpdateBundleLocation::executableNameOf(folder.path()), std::nullopt);
    }
}

}  // namespace
}  // namespace glimmet
