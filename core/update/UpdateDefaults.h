#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/update/SemanticVersion.h"

// The fixed parameters of self-update; nothing else keeps a second copy.
namespace glimmet::UpdateDefaults {

inline constexpr std::string_view productID = "glimmet";
inline constexpr std::string_view bundleIdentifier = "app.harbisle.glimmet";
inline constexpr std::string_view trustedDownloadHost = "download.harbisle.app";
inline constexpr std::string_view defaultFeedURLString = "https://download.harbisle.app/glimmet/latest.json";
inline constexpr std::string_view defaultDownloadPageURLString = "https://download.harbisle.app/glimmet/";
inline constexpr std::string_view feedURLEnvironmentKey = "GLIMMET_UPDATE_URL";
inline constexpr std::int64_t supportedSchemaVersion = 1;
inline constexpr std::uint64_t deferredCheckDelaySeconds = 12;
inline constexpr std::array<std::int64_t, 4> allowedIntervalHours{6, 12, 24, 168};
inline constexpr std::int64_t maxManifestBytes = 524288;
inline constexpr std::int64_t maxDownloadBytes = 268435456;
inline constexpr std::int64_t maxRedirectHops = 5;

// The override from GLIMMET_UPDATE_URL when it is not blank (trimmed, not checked here),
// else the default feed.
std::string resolvedFeedURLString(const std::map<std::string, std::string>& environment);

// "Glimmet/1.4.0 (Linux; x86_64)": the running version and the architecture of this build.
std::string userAgent(const SemanticVersion& runningVersion);

}  // namespace glimmet::UpdateDefaults
