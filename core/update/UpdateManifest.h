#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/Date.h"
#include "core/support/Enumeration.h"
#include "core/update/SemanticVersion.h"
#include "core/update/UpdateArchitecture.h"

namespace glimmet {

enum class UpdatePlatformStatus { available, comingSoon, unavailable, unknown };

template <>
struct EnumCases<UpdatePlatformStatus> {
    static constexpr std::array values{UpdatePlatformStatus::available, UpdatePlatformStatus::comingSoon,
                                       UpdatePlatformStatus::unavailable, UpdatePlatformStatus::unknown};
    static constexpr std::array<std::string_view, values.size()> names{"available", "coming_soon",
                                                                       "unavailable", "unknown"};
};

struct LocalizedReleaseNotes {
    std::optional<std::string> zh;
    std::optional<std::string> en;

    // Trims both; blank texts become absent.
    static LocalizedReleaseNotes make(std::optional<std::string_view> zh, std::optional<std::string_view> en);

    // Chinese for a code beginning with "zh" (falling back to English), else English (falling back
    // to Chinese).
    std::optional<std::string> text(std::string_view languageCode) const;

    bool operator==(const LocalizedReleaseNotes&) const = default;
};

// One package entry of the manifest.
struct UpdatePlatformAsset {
    UpdatePlatformStatus status = UpdatePlatformStatus::comingSoon;
    std::optional<std::string> url;
    std::optional<std::string> sha256;
    // The publisher's Ed25519 signature over the package, base 64.
    std::optional<std::string> signature;
    std::optional<std::int64_t> sizeBytes;
    std::optional<std::string> format;
    std::optional<std::string> minOSVersion;
    std::optional<std::string> filename;

    // Trims the texts, drops blank ones and lower-cases the format.
    static UpdatePlatformAsset make(UpdatePlatformStatus status, std::optional<std::string_view> url,
                                    std::optional<std::string_view> sha256,
                                    std::optional<std::int64_t> sizeBytes,
                                    std::optional<std::string_view> format,
                                    std::optional<std::string_view> minOSVersion,
                                    std::optional<std::string_view> filename);

    std::optional<std::string> normalizedSHA256() const;
    // The package format to install: the declared format, else the file name's extension, else
    // the extension of the address's path; lower case.
    std::optional<std::string> resolvedFormat() const;

    bool operator==(const UpdatePlatformAsset&) const = default;
};

struct SelectedPlatformAsset {
    std::string platformKey;
    UpdatePlatformAsset asset;
    bool operator==(const SelectedPlatformAsset&) const = default;
};

// The update feed document: the newest release and one package per platform key.
struct UpdateManifest {
    std::int64_t schemaVersion = 0;
    std::string product;
    std::string displayName = "Glimmet";
    std::string channel = "stable";
    std::string version;
    std::optional<std::int64_t> build;
    std::optional<std::string> publishedAt;
    std::optional<LocalizedReleaseNotes> releaseNotes;
    std::optional<std::string> homepageURL;
    std::optional<std::string> downloadPageURL;
    bool mandatory = false;
    std::optional<UpdatePlatformStatus> status;
    std::optional<std::string> minOSVersion;
    std::map<std::string, UpdatePlatformAsset> platforms;

    // The version parsed strictly (three components) with the manifest's build.
    std::optional<SemanticVersion> semanticVersion() const;
    std::optional<Date> publishedDate() const;
    std::optional<std::string> releaseNotesText(std::string_view languageCode) const;
    // The package for this machine, preferring an available one (the caller judges its status).
    std::optional<SelectedPlatformAsset> selectPlatform(UpdateArchitecture architecture) const;

    // The lenient reader. Absent when the document does not read; `failure` then says why.
    static std::optional<UpdateManifest> read(const nlohmann::json& document, std::string& failure);

    bool operator==(const UpdateManifest&) const = default;
};

// The written form, read back by UpdateManifest::read.
nlohmann::json encodeJson(const UpdateManifest& manifest);
nlohmann::json encodeJson(const UpdatePlatformAsset& asset);
nlohmann::json encodeJson(const LocalizedReleaseNotes& notes);
bool decodeJson(const nlohmann::json& j, UpdateManifest& out);

}  // namespace glimmet
