#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/update/UpdateDefaults.h"
#include "core/update/UpdateEvaluator.h"
#include "core/update/UpdateSecurityValidator.h"
#include "core/update/UpdateValidationError.h"
#include "tests/core/update/UpdateTestSupport.h"

namespace glimmet {
namespace {

using E = UpdateValidationError;
using D = UpdateCheckDecision;
using S = UpdatePlatformStatus;

const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

SemanticVersion version(const std::string& text, std::optional<std::int64_t> build = std::nullopt) {
    return *SemanticVersion::parse(text, build, true);
}

// A manifest offering 1.3.0 for x86_64 from the feed's own host, and what the evaluation is given.
class UpdateEvaluatorTest : public ::testing::Test {
  protected:
    UpdateEvaluatorTest() {
        manifest.schemaVersion = 1;
        manifest.product = "glimmet";
        manifest.version = "1.3.0";
        manifest.platforms["linux-x64"] = UpdatePlatformAsset::make(
            S::available, "https://a.example/dl/Glimmet-1.3.0.tar.gz", kDigest, 1000, {}, {}, {});
    }

    UpdateCheckDecision evaluate() const {
        return UpdateEvaluator::evaluate(manifest, feed, current, os, UpdateArchitecture::x86_64, skipped,
                                         ignoreSkipped);
    }
    std::optional<E> failure() const {
        return thrownUpdateError([&] { evaluate(); });
    }
    UpdatePlatformAsset& asset() { return manifest.platforms.at("linux-x64"); }

    UpdateManifest manifest;
    UpdateURL feed = UpdateSecurityValidator::validateFeedURL("https://a.example/feed.json");
    SemanticVersion current = version("1.2.0");
    SemanticVersion os = version("6.1.0");
    std::optional<std::string> skipped;
    bool ignoreSkipped = false;
};

TEST_F(UpdateEvaluatorTest, OffersANewerInstallablePackage) {
    asset().sha256 =
        "  " + std::string("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF") + " ";
    const auto decision = evaluate();
    const auto* offer = decision.as<D::updateAvailable>();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->info.manifest, manifest);
    EXPECT_EQ(offer->info.version, version("1.3.0"));
    EXPECT_EQ(offer->info.platformKey, "linux-x64");
    EXPECT_EQ(offer->info.asset, asset());
    EXPECT_EQ(offer->info.downloadURL.absoluteString, "https://a.example/dl/Glimmet-1.3.0.tar.gz");
    EXPECT_EQ(offer->info.sha256, kDigest);
}

TEST_F(UpdateEvaluatorTest, IdentityChecksComeFirst) {
    struct Case {
        std::string name;
        std::function<void(UpdateManifest&)> edit;
        std::optional<E> error;
    };
    const Case cases[] = {
        {"schema 2", [](UpdateManifest& m) { m.schemaVersion = 2; }, E::unsupportedSchemaVersion(2)},
        {"schema 0 even when older",
         [](UpdateManifest& m) {
             m.schemaVersion = 0;
             m.version = "0.1.0";
         },
         E::unsupportedSchemaVersion(0)},
        {"product padded and upper case", [](UpdateManifest& m) { m.product = " GLIMMET\n"; }, std::nullopt},
        {"other product", [](UpdateManifest& m) { m.product = "glimmet-beta"; },
         E::productMismatch("glimmet", "glimmet-beta")},
        {"product as written", [](UpdateManifest& m) { m.product = " Other "; },
         E::productMismatch("glimmet", " Other ")},
        {"two-part version", [](UpdateManifest& m) { m.version = "1.2"; }, E::invalidManifestVersion("1.2")},
        {"garbage version", [](UpdateManifest& m) { m.version = " 1.3.x "; },
         E::invalidManifestVersion(" 1.3.x ")},
        {"leading v", [](UpdateManifest& m) { m.version = "v1.3.0"; }, std::nullopt},
    };
    for (const auto& c : cases) {
        UpdateManifest saved = manifest;
        c.edit(manifest);
        EXPECT_EQ(failure(), c.error) << c.name;
        manifest = saved;
    }
}

TEST_F(UpdateEvaluatorTest, NeverOffersAnOlderOrEqualVersion) {
    struct Case {
        std::string manifestVersion;
        std::optional<std::int64_t> manifestBuild;
        SemanticVersion running;
        bool offered;
    };
    const Case cases[] = {
        {"1.2.0", std::nullopt, version("1.2.0"), false},
        {"1.2.0", 12, version("1.2.0", 11), true},
        {"1.2.0", 11, version("1.2.0", 11), false},
        {"1.2.0", 12, version("1.2.0"), false},
        {"1.2.0", std::nullopt, version("1.2.0", 3), false},
        {"1.1.9", 99, version("1.2.0", 1), false},
        {"1.3.0-beta.1", std::nullopt, version("1.2.9"), true},
        {"1.3.0-beta.1", std::nullopt, version("1.3.0"), false},
        {"1.3.0", std::nullopt, version("1.3.0-rc.2"), true},
    };
    for (const auto& c : cases) {
        manifest.version = c.manifestVersion;
        manifest.build = c.manifestBuild;
        current = c.running;
        const auto decision = evaluate();
        EXPECT_EQ(decision.is<D::updateAvailable>(), c.offered)
            << c.manifestVersion << " vs " << c.running.displayStringWithBuild();
        if (!c.offered) {
            ASSERT_TRUE(decision.is<D::upToDate>());
            const auto* upToDate = decision.as<D::upToDate>();
            EXPECT_EQ(upToDate->currentVersion, c.running);
            EXPECT_EQ(upToDate->latestVersion, SemanticVersion::parse(c.manifestVersion, c.manifestBuild));
            EXPECT_EQ(upToDate->manifest, manifest);
        }
    }
}

TEST_F(UpdateEvaluatorTest, OlderManifestIsUpToDateBeforeAnyStatusOrPackageCheck) {
    manifest.version = "1.1.0";
    manifest.status = S::unavailable;
    asset().url.reset();
    asset().sha256 = "bad";
    EXPECT_TRUE(evaluate().is<D::upToDate>());
}

TEST_F(UpdateEvaluatorTest, ComingSoonCases) {
    struct Case {
        std::string name;
        std::function<void(UpdateManifest&)> edit;
        UpdateCheckDecision::comingSoon expectedShape;  // manifest filled in below
    };
    const Case cases[] = {
        {"manifest coming soon", [](UpdateManifest& m) { m.status = S::comingSoon; }, {{}, std::nullopt}},
        {"manifest unavailable", [](UpdateManifest& m) { m.status = S::unavailable; }, {{}, std::nullopt}},
        {"no package for this machine",
         [](UpdateManifest& m) {
             m.platforms.clear();
             m.platforms["linux-arm64"] =
                 UpdatePlatformAsset::make(S::available, "https://a.example/p", kDigest, {}, {}, {}, {});
         },
         {{}, std::nullopt}},
        {"package unavailable",
         [](UpdateManifest& m) { m.platforms.at("linux-x64").status = S::unavailable; },
         {{}, "linux-x64"}},
        {"package coming soon",
         [](UpdateManifest& m) { m.platforms.at("linux-x64").status = S::comingSoon; },
         {{}, "linux-x64"}},
        {"empty version, manifest coming soon",
         [](UpdateManifest& m) {
             m.version = "";
             m.status = S::comingSoon;
         },
         {{}, std::nullopt}},
        {"blank version, package not ready",
         [](UpdateManifest& m) {
             m.version = "  ";
             m.platforms.at("linux-x64").status = S::comingSoon;
         },
         {{}, "linux-x64"}},
    };
    for (const auto& c : cases) {
        UpdateManifest saved = manifest;
        c.edit(manifest);
        const auto decision = evaluate();
        const auto* soon = decision.as<D::comingSoon>();
        ASSERT_TRUE(soon) << c.name;
        EXPECT_EQ(soon->platformKey, c.expectedShape.platformKey) << c.name;
        EXPECT_EQ(soon->manifest, manifest) << c.name;
        manifest = saved;
    }
}

TEST_F(UpdateEvaluatorTest, UnknownStatusesStillOffer) {
    manifest.status = S::unknown;
    asset().status = S::unknown;
    EXPECT_TRUE(evaluate().is<D::updateAvailable>());
    manifest.status = S::available;
    EXPECT_TRUE(evaluate().is<D::updateAvailable>());
}

TEST_F(UpdateEvaluatorTest, EmptyVersionWithAnInstallablePackageIsAnError) {
    manifest.version = "";
    EXPECT_EQ(failure(), E::invalidManifestVersion(""));
    manifest.version = " \n";
    EXPECT_EQ(failure(), E::invalidManifestVersion(" \n"));
}

TEST_F(UpdateEvaluatorTest, MinimumOperatingSystem) {
    struct Case {
        std::optional<std::string> manifestMinimum;
        std::optional<std::string> packageMinimum;
        std::string running;
        std::optional<std::string> required;  // set: incompatible with this requirement
    };
    const Case cases[] = {
        {"15.4", std::nullopt, "15.3.1", "15.4.0"},
        {"15.4", std::nullopt, "15.4.0", std::nullopt},
        {"15", std::nullopt, "14.9.9", "15.0.0"},
        {"16.0", "14.0", "15.0.0", std::nullopt},
        {"14.0", "16", "15.0.0", "16.0.0"},
        {"15.4-beta", std::nullopt, "1.0.0", std::nullopt},
        {"15.4+x", std::nullopt, "1.0.0", std::nullopt},
        {"not a version", std::nullopt, "1.0.0", std::nullopt},
        {std::nullopt, std::nullopt, "0.0.0", std::nullopt},
    };
    for (const auto& c : cases) {
        manifest.minOSVersion = c.manifestMinimum;
        asset().minOSVersion = c.packageMinimum;
        os = version(c.running);
        const auto decision = evaluate();
        if (c.required) {
            const auto* incompatible = decision.as<D::incompatibleOS>();
            ASSERT_TRUE(incompatible) << c.running;
            EXPECT_EQ(incompatible->requiredOS, version(*c.required));
            EXPECT_EQ(incompatible->currentOS, os);
            EXPECT_EQ(incompatible->manifest, manifest);
        } else {
            EXPECT_TRUE(decision.is<D::updateAvailable>()) << c.running;
        }
    }
}

TEST_F(UpdateEvaluatorTest, PackageAddressAndDigest) {
    struct Case {
        std::string name;
        std::function<void(UpdatePlatformAsset&)> edit;
        std::optional<E> error;
    };
    const Case cases[] = {
        {"no url, bad digest too",
         [](UpdatePlatformAsset& a) {
             a.url.reset();
             a.sha256.reset();
             a.status = S::available;
         },
         E::invalidDownloadURL("")},
        {"empty url", [](UpdatePlatformAsset& a) { a.url = ""; }, E::invalidDownloadURL("")},
        {"plain http", [](UpdatePlatformAsset& a) { a.url = "http://a.example/p"; },
         E::insecureDownloadScheme("http://a.example/p")},
        {"other host", [](UpdatePlatformAsset& a) { a.url = "https://b.example/p"; },
         E::untrustedDownloadHost("b.example",
                                  {"a.example", std::string(UpdateDefaults::trustedDownloadHost)})},
        {"trusted host",
         [](UpdatePlatformAsset& a) {
             a.url = "https://" + std::string(UpdateDefaults::trustedDownloadHost) + "/p";
         },
         std::nullopt},
        {"no digest", [](UpdatePlatformAsset& a) { a.sha256.reset(); }, E::missingOrInvalidSHA256()},
        {"63 digits", [](UpdatePlatformAsset& a) { a.sha256 = kDigest.substr(1); },
         E::missingOrInvalidSHA256()},
        {"65 digits", [](UpdatePlatformAsset& a) { a.sha256 = kDigest + "0"; }, E::missingOrInvalidSHA256()},
        {"letter g", [](UpdatePlatformAsset& a) { a.sha256 = "g" + kDigest.substr(1); },
         E::missingOrInvalidSHA256()},
    };
    for (const auto& c : cases) {
        const UpdatePlatformAsset saved = asset();
        c.edit(asset());
        EXPECT_EQ(failure(), c.error) << c.name;
        asset() = saved;
    }
}

TEST_F(UpdateEvaluatorTest, SkippedVersions) {
    struct Case {
        std::string manifestVersion;
        std::optional<std::int64_t> manifestBuild;
        std::optional<std::string> record;
        bool isSkipped;
    };
    const Case cases[] = {
        {"1.4.0", 57, "1.4.0 (57)", true},
        {"1.4.0", 58, "1.4.0 (57)", false},
        {"1.4.0", std::nullopt, "1.4.0 (57)", false},
        {"1.4.0", 57, "1.4.0", true},
        {"1.4.0", std::nullopt, "1.4.0", true},
        {"1.4.0", 9, " v1.4.0 ", true},
        {"1.4.0", 9, "V1.4.0", true},
        {"1.4.0", std::nullopt, "1.4.0-rc.1", false},
        {"1.4.0-rc.1", std::nullopt, "1.4.0-rc.1", true},
        {"1.4.0-rc.1", 3, "1.4.0-rc.1 (3)", true},
        {"1.4.0", std::nullopt, "1.4.0+meta", true},
        {"1.4.0", 57, "1.4.0 ( 57 )", true},
        {"1.4.0", std::nullopt, "1.4.1", false},
        {"1.4.0", std::nullopt, std::nullopt, false},
        {"1.4.0", std::nullopt, "   ", false},
        // A record that is not a version matches the manifest text without regard to case.
        {"V1.4.0", std::nullopt, "v1.4.0 (beta)", false},
        {"1.4.0", 57, "1.4.0 (x)", false},
    };
    current = version("1.0.0");
    for (const auto& c : cases) {
        manifest.version = c.manifestVersion;
        manifest.build = c.manifestBuild;
        skipped = c.record;
        const auto decision = evaluate();
        EXPECT_EQ(decision.is<D::skipped>(), c.isSkipped)
            << c.manifestVersion << " / " << c.record.value_or("<none>");
        EXPECT_EQ(decision.is<D::updateAvailable>(), !c.isSkipped) << c.manifestVersion;
    }
}

TEST_F(UpdateEvaluatorTest, SkipRecordTextFallback) {
    const auto latest = version("1.4.0");
    EXPECT_TRUE(UpdateEvaluator::matchesSkippedVersion(" Release-1.4 ", latest, "release-1.4"));
    EXPECT_FALSE(UpdateEvaluator::matchesSkippedVersion("release-1.4", latest, "release-1.5"));
}

TEST_F(UpdateEvaluatorTest, MandatoryOrUserStartedChecksIgnoreTheSkip) {
    skipped = "1.3.0";
    EXPECT_TRUE(evaluate().is<D::skipped>());
    ignoreSkipped = true;
    EXPECT_TRUE(evaluate().is<D::updateAvailable>());
    ignoreSkipped = false;
    manifest.mandatory = true;
    EXPECT_TRUE(evaluate().is<D::updateAvailable>());
}

TEST_F(UpdateEvaluatorTest, SkippedCarriesTheSameOffer) {
    const auto offered = evaluate();
    skipped = "1.3.0";
    const auto skippedDecision = evaluate();
    ASSERT_TRUE(skippedDecision.is<D::skipped>());
    EXPECT_EQ(skippedDecision.as<D::skipped>()->info, offered.as<D::updateAvailable>()->info);
}

TEST_F(UpdateEvaluatorTest, UnreadableRunningVersionRefusesTheCheck) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> build;
        std::optional<E> error;
        bool offered;
    };
    const Case cases[] = {
        {"1.2.0", 5, std::nullopt, true},
        {"1.3.0", 5, std::nullopt, false},
        {"1.3.0", -1, std::nullopt, false},
        {"dev", std::nullopt, E::invalidCurrentVersion("dev"), false},
        {"", std::nullopt, E::invalidCurrentVersion(""), false},
        {"1.2", std::nullopt, E::invalidCurrentVersion("1.2"), false},
    };
    for (const auto& c : cases) {
        std::optional<UpdateCheckDecision> decision;
        const auto error = thrownUpdateError([&] {
            decision = UpdateEvaluator::evaluate(manifest, feed, c.text, c.build, os,
                                                 UpdateArchitecture::x86_64, std::nullopt, false);
        });
        EXPECT_EQ(error, c.error) << c.text;
        if (!c.error) {
            ASSERT_TRUE(decision);
            EXPECT_EQ(decision->is<D::updateAvailable>(), c.offered) << c.text;
        }
    }
    // Refused before anything else: even a manifest of another product reports the running version.
    manifest.product = "other";
    EXPECT_EQ(thrownUpdateError([&] {
                  UpdateEvaluator::evaluate(manifest, feed, "dev", std::nullopt, os,
                                            UpdateArchitecture::x86_64, std::nullopt, false);
              }),
              E::invalidCurrentVersion("dev"));
}

TEST_F(UpdateEvaluatorTest, SelectsByArchitecture) {
    manifest.platforms.clear();
    manifest.platforms["linux-universal"] =
        UpdatePlatformAsset::make(S::available, "https://a.example/u.tar.gz", kDigest, {}, {}, {}, {});
    manifest.platforms["linux-arm64"] =
        UpdatePlatformAsset::make(S::comingSoon, "https://a.example/a.tar.gz", kDigest, {}, {}, {}, {});
    const auto arm = UpdateEvaluator::evaluate(manifest, feed, current, os, UpdateArchitecture::arm64,
                                               std::nullopt, false);
    ASSERT_TRUE(arm.is<D::updateAvailable>());
    EXPECT_EQ(arm.as<D::updateAvailable>()->info.platformKey, "linux-universal");
}

TEST(UpdateEvaluatorAutomaticCheckTest, DueAfterTheInterval) {
    const Date last = Date::fromUnixSeconds(1'700'000'000);
    struct Case {
        bool enabled;
        std::int64_t hours;
        std::optional<Date> lastCheck;
        double elapsedSeconds;
        bool due;
    };
    const Case cases[] = {
        {false, 6, std::nullopt, 0, false},
        {false, 6, last, 1e9, false},
        {true, 6, std::nullopt, 0, true},
        {true, 0, last, 3599, false},
        {true, 0, last, 3600, true},
        {true, -3, last, 3600, true},
        {true, -3, last, 3599.5, false},
        {true, 5, last, 5 * 3600 - 1, false},
        {true, 5, last, 5 * 3600, true},
        {true, 168, last, 168 * 3600, true},
        {true, 1, last, -10, false},
        {true, 1, last, -3600, false},
        // A last check more than a day ahead counts as none.
        {true, 24, last, -86400, false},
        {true, 24, last, -86401, true},
        {true, 720, last, -400 * 86400.0, true},
        {false, 24, last, -86401, false},
    };
    for (const auto& c : cases) {
        const Date now = last.addingSeconds(c.elapsedSeconds);
        EXPECT_EQ(UpdateEvaluator::shouldPerformAutomaticCheck(c.enabled, c.hours, c.lastCheck, now), c.due)
            << c.enabled << " " << c.hours << " " << c.elapsedSeconds;
    }
}

}  // namespace
}  // namespace glimmet
