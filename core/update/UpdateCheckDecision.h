#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/update/SemanticVersion.h"
#include "core/update/UpdateManifest.h"
#include "core/update/UpdateURL.h"

namespace glimmet {

// An update on offer: the package for this machine with its checked address and digest.
struct AvailableUpdateInfo {
    UpdateManifest manifest;
    SemanticVersion version;
    std::string platformKey;
    UpdatePlatformAsset asset;
    UpdateURL downloadURL;
    std::string sha256;  // 64 lower-case hexadecimal digits

    bool operator==(const AvailableUpdateInfo&) const = default;
};

// What a manifest means for this program.
struct UpdateCheckDecision {
    // The manifest's version is not newer than the running one.
    struct upToDate {
        SemanticVersion currentVersion;
        std::optional<SemanticVersion> latestVersion;
        UpdateManifest manifest;
        bool operator==(const upToDate&) const = default;
    };
    struct updateAvailable {
        AvailableUpdateInfo info;
        bool operator==(const updateAvailable&) const = default;
    };
    // Newer, but no package for this machine yet; the key is set when an entry was selected.
    struct comingSoon {
        UpdateManifest manifest;
        std::optional<std::string> platformKey;
        bool operator==(const comingSoon&) const = default;
    };
    // As updateAvailable, but the user chose to skip this version.
    struct skipped {
        AvailableUpdateInfo info;
        bool operator==(const skipped&) const = default;
    };
    struct incompatibleOS {
        UpdateManifest manifest;
        SemanticVersion requiredOS;
        SemanticVersion currentOS;
        bool operator==(const incompatibleOS&) const = default;
    };

    std::variant<upToDate, updateAvailable, comingSoon, skipped, incompatibleOS> value;

    template <typename Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    bool operator==(const UpdateCheckDecision&) const = default;
};

}  // namespace glimmet
