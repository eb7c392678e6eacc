/*
 * Builds the sample data and the temporary folder that update tests share. A version and a digest
 * become a manifest, and info derives a complete available update from that manifest, so its
 * fields agree with each other. BundleContents goes through bundleJSON into bundlePackage, which
 * gives the bytes of a whole package; a test changes just the field it is about and keeps valid
 * defaults for the rest.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/update/UpdateArchitecture.h"
#include "core/update/UpdateCheckDecision.h"
#include "core/update/UpdateManifest.h"
#include "tests/support/TestArchive.h"

namespace glimmet::updatetest {

// 64 hex digits, the length of a SHA-256 digest. It is well-formed but not computed from any
// package, so a test that checks real bytes has to pass its own digest.
inline const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Takes the first of the preferred keys, so the list for the current architecture must not be
// empty.
inline std::string nativePlatformKey() {
    return std::string(UpdateArchitectures::preferredPlatformKeys(UpdateArchitectures::current).front());
}

// A manifest that the evaluator accepts, offering `version` for this machine.
inline UpdateManifest manifest(const std::string& version, const std::string& packageURL,
                               const std::string& digest = kDigest) {
    UpdateManifest m;
    m.schemaVersion = 1;
    m.product = "glimmet";
    m.version = version;
    // Exactly one platform is entered, the one of this machine. info relies on that when it takes
    // the first entry.
    m.platforms[nativePlatformKey()] = UpdatePlatformAsset::make(UpdatePlatformStatus::available, packageURL,
                                                                 digest, std::nullopt, {}, {}, {});
    return m;
}

// The version must parse, because the parsed values are dereferenced without a check. "1.3.0"
// gives a package address ending in Glimmet-1.3.0.tar.gz, and the same digest ends up both in the
// asset and in sha256.
inline AvailableUpdateInfo info(const std::string& version, const std::string& digest = kDigest) {
    AvailableUpdateInfo i;
    i.manifest =
        manifest(version, "https://download.harbisle.app/glimmet/Glimmet-" + version + ".tar.gz", digest);
    i.version = *SemanticVersion::parse(version);
    i.platformKey = nativePlatformKey();
    i.asset = i.manifest.platforms.begin()->second;
    i.downloadURL = *UpdateURL::parse(*i.asset.url);
    i.sha256 = digest;
    return i;
}

// What an update package's bundle states and holds.
struct BundleContents {
    std::string version = "1.3.0";
    // Left empty, the bundle.json has no CFBundleVersion key at all, which differs from an empty
    // value.
    std::optional<std::string> build;
    std::string identifier = "app.harbisle.glimmet";
    std::string executable = "glimmet";
    std::string program = testsupport::elfExecutableBytes();
    // Extra members after the bundle's own (hostile ones, say).
    std::vector<testsupport::ArchiveMember> extra;
};

// The fields are pasted in unescaped, so a quote or backslash in one of them changes the JSON
// itself. The closing brace comes last so that the optional build key can still be added.
inline std::string bundleJSON(const BundleContents& contents) {
    std::string text = R"({"CFBundleIdentifier":")" + contents.identifier + R"(","CFBundleExecutable":")" +
                       contents.executable + R"(","CFBundleShortVersionString":")" + contents.version +
                       R"(")";
    if (contents.build) {
        text += R"(,"CFBundleVersion":")" + *contents.build + R"(")";
    }
    return text + "}";
}

// A gzip tar of Glimmet/ with bundle.json and bin/<executable>.
inline std::string bundlePackage(const BundleContents& contents = {}) {
    using testsupport::ArchiveMember;
    // The bundle's own four entries, each folder ahead of what lies in it. The extra members
    // follow, so they meet a bundle that is already complete.
    std::vector<ArchiveMember> members(4);
    members[0].path = "Glimmet";
    members[0].kind = ArchiveMember::Kind::folder;
    members[0].mode = 0755;
    members[1].path = "Glimmet/bundle.json";
    members[1].content = bundleJSON(contents);
    members[2].path = "Glimmet/bin";
    members[2].kind = ArchiveMember::Kind::folder;
    members[2].mode = 0755;
    // Follows the executable field, so the program's path agrees with the name stated in
    // bundle.json unless an extra member interferes.
    members[3].path = "Glimmet/bin/" + contents.executable;
    members[3].content = contents.program;
    members[3].mode = 0755;
    members.insert(members.end(), contents.extra.begin(), contents.extra.end());
    return testsupport::makeTarArchive(members);
}

// A private folder removed with everything in it when the test ends.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        // mkdtemp replaces the six X at the end in the buffer itself, which is why the pattern is
        // a modifiable string and is read back as the path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmet-updater-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TemporaryFolder() {
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor, which would end the whole test run.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Two objects with the same path would both remove the folder, the first while the other is
    // still using it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes the bytes unchanged, replacing an existing file, and returns the full path. Folders
    // within the name are not created.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace glimmet::updatetest
