#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/update/SemanticVersion.h"

namespace glimmet::AppVersion {

inline constexpr std::string_view fallbackVersionString = "0.3.2";
inline constexpr std::int64_t fallbackBuildNumber = 5;

// The version text as the build states it, unchanged; the fall-back when the build states none.
std::string versionString(const std::optional<std::string>& stated);
// The stated build trimmed and read as a signed base-10 integer ("+7" is 7); the fall-back when
// absent, empty, not a whole number or out of the 64-bit range.
std::int64_t buildNumber(const std::optional<std::string>& stated);

// The version for the updater: the version text read strictly (three numbers) with the build, or
// 0.3.2 with the same build when the text does not read.
SemanticVersion semanticVersion(std::string_view versionString, std::int64_t build);

// What this build states (from the build system), absent when it states nothing.
std::optional<std::string> statedVersionString();
std::optional<std::string> statedBuildNumber();

}  // namespace glimmet::AppVersion
