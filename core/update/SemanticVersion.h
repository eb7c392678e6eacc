#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// major.minor.patch with optional pre-release and build metadata, plus an optional build number
// kept beside the text that breaks ties between otherwise equal versions.
struct SemanticVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
    std::optional<std::string> prerelease;
    std::optional<std::string> buildMetadata;
    std::optional<std::int64_t> build;

    // Member-wise with normalisation: negative numbers become 0, blank texts and a negative build
    // become absent, texts are trimmed.
    static SemanticVersion make(std::int64_t major, std::int64_t minor, std::int64_t patch,
                                std::optional<std::string_view> prerelease = std::nullopt,
                                std::optional<std::string_view> buildMetadata = std::nullopt,
                                std::optional<std::int64_t> build = std::nullopt);

    // Strict parse; a leading "v" or "V" is accepted. With allowShorterComponents, "1" and "1.2"
    // read as 1.0.0 and 1.2.0. A negative build fails.
    static std::optional<SemanticVersion> parse(std::string_view text,
                                                std::optional<std::int64_t> build = std::nullopt,
                                                bool allowShorterComponents = false);

    // An operating-system version: one to three components, no pre-release or build metadata.
    static std::optional<SemanticVersion> parseOSVersion(std::string_view text);

    // The running kernel's release (uname), its leading numeric components only.
    static SemanticVersion currentOSVersion();

    // "1.4.0-beta.2": never the build metadata or the build.
    std::string coreDescription() const;
    // "1.4.0 (57)" when there is a build, else coreDescription.
    std::string displayStringWithBuild() const;
    std::string description() const { return coreDescription(); }

    // Major, minor, patch and pre-release precedence; build and build metadata ignored.
    std::strong_ordering compareCore(const SemanticVersion& other) const;
    // Newer by precedence, or equal precedence and both carry a build and this one is greater.
    bool isNewer(const SemanticVersion& other) const;

    bool operator==(const SemanticVersion&) const = default;
};

// Sort order: precedence, then the build with an absent build below every present one. Not a
// total order consistent with ==: build metadata takes part in equality only.
bool operator<(const SemanticVersion& a, const SemanticVersion& b);
inline bool operator>(const SemanticVersion& a, const SemanticVersion& b) {
    return b < a;
}
inline bool operator<=(const SemanticVersion& a, const SemanticVersion& b) {
    return !(b < a);
}
inline bool operator>=(const SemanticVersion& a, const SemanticVersion& b) {
    return !(a < b);
}

bool decodeJson(const nlohmann::json& j, SemanticVersion& out);
nlohmann::json encodeJson(const SemanticVersion& v);

}  // namespace glimmet

template <>
struct std::hash<glimmet::SemanticVersion> {
    std::size_t operator()(const glimmet::SemanticVersion& v) const noexcept;
};
