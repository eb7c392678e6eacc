/*
 * Decides what a downloaded manifest means for the running program. decodeManifest turns bytes
 * into a manifest, and evaluate passes it through a fixed series of tests that ends in one
 * decision or an UpdateValidationError. The order of the tests matters: a version that is not
 * newer ends the evaluation before the package is looked at, and an offer is built only after its
 * address and digest have passed. The functions keep no state; the skipped version and the last
 * check time come from the caller.
 */
#include "core/update/UpdateEvaluator.h"

#include <algorithm>
#include <charconv>

#include "core/support/JsonFields.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/update/UpdateDefaults.h"
#include "core/update/UpdateSecurityValidator.h"
#include "core/update/UpdateValidationError.h"

namespace glimmet::UpdateEvaluator {
namespace {

using Error = UpdateValidationError;
using Decision = UpdateCheckDecision;

// A status other than these two counts as an offer, so a value added to the enumeration later
// would be offered unless it is listed here.
bool holdsOffer(UpdatePlatformStatus status) {
    return status != UpdatePlatformStatus::comingSoon && status != UpdatePlatformStatus::unavailable;
}

// "1.4.0 (57)" or "1.4.0".
std::optional<SemanticVersion> readSkippedRecord(std::string_view trimmed) {
    // In "1.4.0 (57)" the bracket is at index 6 of 10 characters, so the build text is the 10 - 6
    // - 2 = 2 characters from index 7.
    const std::size_t open = trimmed.rfind('(');
    if (!trimmed.empty() && trimmed.back() == ')' && open != std::string_view::npos) {
        const std::string_view versionPart = unicode::trimWhitespaceAndNewlines(trimmed.substr(0, open));
        const std::string_view buildPart =
            unicode::trimWhitespaceAndNewlines(trimmed.substr(open + 1, trimmed.size() - open - 2));
        // from_chars would accept a leading minus, so the digits are checked first. A build that
        // overflows 64 bits fails the conversion, and the whole text is then tried as a plain
        // version.
        const bool digitsOnly =
            !buildPart.empty() &&
            std::all_of(buildPart.begin(), buildPart.end(), [](char c) { return c >= '0' && c <= '9'; });
        std::int64_t build = 0;
        if (digitsOnly) {
            const auto [end, ec] =
                std::from_chars(buildPart.data(), buildPart.data() + buildPart.size(), build);
            if (ec == std::errc{} && end == buildPart.data() + buildPart.size()) {
                if (auto version = SemanticVersion::parse(versionPart, build, false)) {
                    return version;
                }
            }
        }
    }
    return SemanticVersion::parse(trimmed, std::nullopt, false);
}

}  // namespace

UpdateManifest decodeManifest(std::string_view bytes) {
    // The size is tested before parsing, so an oversized document costs no parse; exactly
    // maxManifestBytes is still accepted.
    if (bytes.size() > static_cast<std::size_t>(UpdateDefaults::maxManifestBytes)) {
        throw Error::manifestTooLarge(UpdateDefaults::maxManifestBytes);
    }
    const auto document = json::parse(bytes);
    if (!document) {
        throw Error::malformedManifest("The data is not valid JSON.");
    }
    std::string failure;
    auto manifest = UpdateManifest::read(*document, failure);
    if (!manifest) {
        throw Error::malformedManifest(failure);
    }
    return std::move(*manifest);
}

bool matchesSkippedVersion(std::string_view record, const SemanticVersion& latest,
                           std::string_view manifestVersion) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(record);
    if (trimmed.empty()) {
        return false;
    }
    if (const auto skipped = readSkippedRecord(trimmed)) {
        // Build metadata is ignored. A record without a build covers each build of that version,
        // while "1.4.0 (57)" does not match 1.4.0 with build 58 or with no build.
        return skipped->major == latest.major && skipped->minor == latest.minor &&
               skipped->patch == latest.patch && skipped->prerelease == latest.prerelease &&
               (!skipped->build || (latest.build && *skipped->build == *latest.build));
    }
    // A record that is no version can still match the manifest's own version text, ignoring case
    // and surrounding blanks.
    return unicode::toLower(unicode::trimWhitespaceAndNewlines(manifestVersion)) == unicode::toLower(trimmed);
}

UpdateCheckDecision evaluate(const UpdateManifest& manifest, const UpdateURL& feedURL,
                             const SemanticVersion& currentVersion, const SemanticVersion& currentOSVersion,
                             UpdateArchitecture architecture,
                             const std::optional<std::string>& skippedVersion, bool ignoreSkipped) {
    if (manifest.schemaVersion != UpdateDefaults::supportedSchemaVersion) {
        throw Error::unsupportedSchemaVersion(manifest.schemaVersion);
    }
    if (unicode::toLower(unicode::trimWhitespaceAndNewlines(manifest.product)) != UpdateDefaults::productID) {
        throw Error::productMismatch(std::string(UpdateDefaults::productID), manifest.product);
    }

    // Stays empty when the manifest's version is blank. Such a manifest may still announce a
    // package as coming soon; it is refused further down, once there is a real package to offer.
    std::optional<SemanticVersion> latest;
    if (!unicode::trimWhitespaceAndNewlines(manifest.version).empty()) {
        latest = SemanticVersion::parse(manifest.version, manifest.build, false);
        if (!latest) {
            throw Error::invalidManifestVersion(manifest.version);
        }
        // Not newer is never an offer: no downgrade, whatever the rest of the manifest says.
        if (!latest->isNewer(currentVersion)) {
            return {Decision::upToDate{currentVersion, latest, manifest}};
        }
    }

    if (manifest.status && !holdsOffer(*manifest.status)) {
        return {Decision::comingSoon{manifest, std::nullopt}};
    }
    const auto selected = manifest.selectPlatform(architecture);
    if (!selected) {
        return {Decision::comingSoon{manifest, std::nullopt}};
    }
    if (!holdsOffer(selected->asset.status)) {
        return {Decision::comingSoon{manifest, selected->platformKey}};
    }
    if (!latest) {
        throw Error::invalidManifestVersion(manifest.version);
    }

    // The package's own minimum replaces the manifest's, even when it is lower. With "6.10"
    // required, a running 6.8.0 is incompatible, since components compare as numbers.
    const auto& minimum = selected->asset.minOSVersion ? selected->asset.minOSVersion : manifest.minOSVersion;
    if (minimum) {
        if (const auto required = SemanticVersion::parseOSVersion(*minimum);
            required && currentOSVersion.compareCore(*required) < 0) {
            return {Decision::incompatibleOS{manifest, *required, currentOSVersion}};
        }
    }

    if (!selected->asset.url || selected->asset.url->empty()) {
        throw Error::invalidDownloadURL("");
    }
    UpdateURL downloadURL = UpdateSecurityValidator::validateDownloadURL(*selected->asset.url, feedURL);

    const auto digest = selected->asset.normalizedSHA256();
    if (!digest || !UpdateSecurityValidator::isValidSHA256(*digest)) {
        throw Error::missingOrInvalidSHA256();
    }

    AvailableUpdateInfo info{
        manifest, *latest, selected->platformKey, selected->asset, std::move(downloadURL), *digest};
    // The skip is looked at last, so a skipped result carries the same checked address and digest
    // as an available one. A mandatory update ignores the record.
    if (!ignoreSkipped && !manifest.mandatory && skippedVersion &&
        matchesSkippedVersion(*skippedVersion, *latest, manifest.version)) {
        return {Decision::skipped{std::move(info)}};
    }
    return {Decision::updateAvailable{std::move(info)}};
}

UpdateCheckDecision evaluate(const UpdateManifest& manifest, const UpdateURL& feedURL,
                             std::string_view currentVersionText, std::optional<std::int64_t> currentBuild,
                             const SemanticVersion& currentOSVersion, UpdateArchitecture architecture,
                             const std::optional<std::string>& skippedVersion, bool ignoreSkipped) {
    // A negative build number is "no build", as the member-wise version treats it.
    const auto build = currentBuild && *currentBuild >= 0 ? currentBuild : std::nullopt;
    const auto current = SemanticVersion::parse(currentVersionText, build, false);
    if (!current) {
        throw Error::invalidCurrentVersion(std::string(currentVersionText));
    }
    return evaluate(manifest, feedURL, *current, currentOSVersion, architecture, skippedVersion,
                    ignoreSkipped);
}

bool shouldPerformAutomaticCheck(bool autoCheckEnabled, std::int64_t intervalHours,
                                 std::optional<Date> lastCheckAt, Date now) {
    if (!autoCheckEnabled) {
        return false;
    }
    // A date more than a day ahead (a clock that was wrong, a hand-edited file) would hold the
    // checks off until then: it counts as no check at all.
    if (!lastCheckAt || lastCheckAt->secondsSince(now) > 24.0 * 3600.0) {
        return true;
    }
    // An interval below one hour counts as one hour, so 0 gives 3600 seconds. A last check up to a
    // day ahead gives a negative elapsed time and the check waits.
    const double interval = static_cast<double>(std::max<std::int64_t>(intervalHours, 1)) * 3600.0;
    return now.secondsSince(*lastCheckAt) >= interval;
}

}  // namespace glimmet::UpdateEvaluator
