#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/Date.h"
#include "core/update/SemanticVersion.h"
#include "core/update/UpdateArchitecture.h"
#include "core/update/UpdateCheckDecision.h"
#include "core/update/UpdateManifest.h"
#include "core/update/UpdateURL.h"

// Turns a manifest into what the program offers; every failure is an UpdateValidationError.
namespace glimmet::UpdateEvaluator {

// Reads downloaded bytes by the lenient manifest rules (schema and product are judged later).
UpdateManifest decodeManifest(std::string_view bytes);

UpdateCheckDecision evaluate(const UpdateManifest& manifest, const UpdateURL& feedURL,
                             const SemanticVersion& currentVersion, const SemanticVersion& currentOSVersion,
                             UpdateArchitecture architecture,
                             const std::optional<std::string>& skippedVersion, bool ignoreSkipped);

// The running program's version as the application knows it (short version text and build
// number). A text that does not parse refuses the evaluation instead of comparing against a
// made-up version, which would offer downgrades.
UpdateCheckDecision evaluate(const UpdateManifest& manifest, const UpdateURL& feedURL,
                             std::string_view currentVersionText, std::optional<std::int64_t> currentBuild,
                             const SemanticVersion& currentOSVersion, UpdateArchitecture architecture,
                             const std::optional<std::string>& skippedVersion, bool ignoreSkipped);

// Whether the record written when the user skipped a version names this release.
bool matchesSkippedVersion(std::string_view record, const SemanticVersion& latest,
                           std::string_view manifestVersion);

bool shouldPerformAutomaticCheck(bool autoCheckEnabled, std::int64_t intervalHours,
                                 std::optional<Date> lastCheckAt, Date now);

}  // namespace glimmet::UpdateEvaluator
