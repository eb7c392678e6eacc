#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/update/UpdateArchitecture.h"
#include "core/update/UpdateCheckDecision.h"
#include "core/update/UpdateManifest.h"

namespace glimmet::updatetest {

inline const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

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
    m.platforms[nativePlatformKey()] = UpdatePlatformAsset::make(UpdatePlatformStatus::available, packageURL,
                                                                 digest, std::nullopt, {}, {}, {});
    return m;
}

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

// A private folder removed with everything in it when the test ends.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmet-updater-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace glimmet::updatetest
