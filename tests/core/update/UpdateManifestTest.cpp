/*
 * Checks how update manifest JSON text becomes an UpdateManifest and what that object then answers
 * about versions, release notes, packages and file formats. Most tests pass a few JSON keys
 * through small helpers that wrap them in a minimal valid document and decode it, then compare the
 * result with an expected value built in C++. Rejection tests instead capture the thrown error and
 * look at its kind or its value. Later tests build manifests or assets directly, to exercise
 * package selection and format lookup without the decoder. The last test encodes a decoded
 * manifest and reads it back, tying both directions together.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/update/UpdateDefaults.h"
#include "core/update/UpdateEvaluator.h"
#include "core/update/UpdateManifest.h"
#include "core/update/UpdateValidationError.h"
#include "tests/core/update/UpdateTestSupport.h"

namespace glimmet {
namespace {

using E = UpdateValidationError;

// A manifest document around the given extra keys.
std::string document(const std::string& extra) {
    // The comma is added just when there are extra keys, because a trailing comma before the
    // closing brace would make the JSON invalid. The text is pasted in unchecked, so callers can
    // pass wrong types or an unfinished string on purpose.
    return R"({"schema_version":1,"product":"glimmet")" + (extra.empty() ? std::string() : "," + extra) + "}";
}

// A rejected document throws out of here, so tests that expect failure call decodeManifest inside
// thrownUpdateError instead.
UpdateManifest decoded(const std::string& extra) {
    return UpdateEvaluator::decodeManifest(document(extra));
}

// Puts the fields into a single linux-x64 entry; empty fields give an empty object, which still
// decodes to an asset. The asset is returned by value because the manifest it comes from is a
// temporary that dies at the end of this statement.
UpdatePlatformAsset package(const std::string& fields) {
    return decoded(R"("platforms":{"linux-x64":{)" + fields + "}}").platforms.at("linux-x64");
}

TEST(UpdateManifestTest, DefaultsForMissingKeys) {
    const UpdateManifest m = decoded("");
    EXPECT_EQ(m.schemaVersion, 1);
    EXPECT_EQ(m.product, "glimmet");
    EXPECT_EQ(m.displayName, "Glimmet");
    EXPECT_EQ(m.channel, "stable");
    // A missing version is an empty string, while a missing build, status or minimum system is
    // nullopt, so callers test for absence in two different ways.
    EXPECT_EQ(m.version, "");
    EXPECT_EQ(m.build, std::nullopt);
    EXPECT_FALSE(m.mandatory);
    EXPECT_EQ(m.status, std::nullopt);
    EXPECT_EQ(m.minOSVersion, std::nullopt);
    EXPECT_TRUE(m.platforms.empty());
    // Nulls read as missing.
    EXPECT_EQ(decoded(R"("display_name":null,"mandatory":null,"platforms":null,"status":null)"), m);
}

TEST(UpdateManifestTest, ReadsEveryKey) {
    // The padded values show which fields are trimmed during decoding, and unknown_key and extra
    // show that unrecognised keys are accepted at both levels.
    const UpdateManifest m = decoded(R"(
        "display_name":"Glimmet Beta","channel":"beta","version":" 1.4.0 ","build":57,
        "published_at":"2026-01-02T03:04:05Z","release_notes":{"zh":"中文","en":"English"},
        "homepage_url":"https://h.example","download_page_url":"https://d.example/page","mandatory":true,
        "status":"available","min_os":" 6.1 ","unknown_key":[1,2],
        "platforms":{"linux-x64":{"status":"available","url":" https://d.example/p.tar.gz ","sha256":" ABC ",
                                  "signature":" c2lnbmVk ","size_bytes":1024,"format":" TAR.GZ ","min_os":"5.15","filename":" p.tar.gz ",
                                  "extra":true}})");
    EXPECT_EQ(m.displayName, "Glimmet Beta");
    EXPECT_EQ(m.channel, "beta");
    EXPECT_EQ(m.version, " 1.4.0 ");  // kept as written; the evaluation trims
    EXPECT_EQ(m.build, 57);
    EXPECT_EQ(m.publishedAt, "2026-01-02T03:04:05Z");
    EXPECT_EQ(m.releaseNotes, (LocalizedReleaseNotes{"中文", "English"}));
    EXPECT_EQ(m.homepageURL, "https://h.example");
    EXPECT_EQ(m.downloadPageURL, "https://d.example/page");
    EXPECT_TRUE(m.mandatory);
    EXPECT_EQ(m.status, UpdatePlatformStatus::available);
    // Unlike version, the minimum system is trimmed while decoding: " 6.1 " is stored as "6.1".
    EXPECT_EQ(m.minOSVersion, "6.1");
    const UpdatePlatformAsset& p = m.platforms.at("linux-x64");
    // The arguments of make run status, URL, SHA-256, size, format, minimum system, file name. The
    // signature is not among them, so it has to be set on the object afterwards.
    UpdatePlatformAsset expected =
        UpdatePlatformAsset::make(UpdatePlatformStatus::available, "https://d.example/p.tar.gz", "ABC", 1024,
                                  "tar.gz", "5.15", "p.tar.gz");
    expected.signature = "c2lnbmVk";
    EXPECT_EQ(p, expected);
    // The stored hash is trimmed but keeps its letter case; lower case comes from
    // normalizedSHA256, which is the form to use when comparing digests.
    EXPECT_EQ(p.sha256, "ABC");
    EXPECT_EQ(p.normalizedSHA256(), "abc");
    // The padded version text " 1.4.0 " and the separate build number 57 are combined into one
    // comparable version.
    EXPECT_EQ(m.semanticVersion(), SemanticVersion::parse("1.4.0", 57));
    ASSERT_TRUE(m.publishedDate());
    EXPECT_EQ(m.publishedDate()->iso8601WithMilliseconds(), "2026-01-02T03:04:05.000Z");
}

TEST(UpdateManifestTest, PackageAliasesAndBlanks) {
    struct Case {
        std::string fields;
        UpdatePlatformAsset expected;
    };
    using S = UpdatePlatformStatus;
    // A function pointer carries no default arguments, so each case below has to spell out all
    // seven.
    const auto make = UpdatePlatformAsset::make;
    // Without a status key, an asset with a URL is available and one without is coming soon. For
    // url, size_bytes, format and filename, the first key that is present and not null wins, even
    // when it is blank: format " " with package_type "zip" gives no format. The minimum system
    // keys differ, since a blank there moves on to the next alias, so min_os " " with
    // min_os_version "14.0" gives "14.0".
    const Case cases[] = {
        {R"("url":"https://a/p")", make(S::available, "https://a/p", {}, {}, {}, {}, {})},
        {R"("download_url":"https://a/p")", make(S::available, "https://a/p", {}, {}, {}, {}, {})},
        {R"("url":null,"download_url":"https://a/p")", make(S::available, "https://a/p", {}, {}, {}, {}, {})},
        // A blank first key hides the alias.
        {R"("url":"  ","download_url":"https://a/p")", make(S::comingSoon, {}, {}, {}, {}, {}, {})},
        {R"("url":"https://a/p","download_url":"https://b/p")",
         make(S::available, "https://a/p", {}, {}, {}, {}, {})},
        {"", make(S::comingSoon, {}, {}, {}, {}, {}, {})},
        {R"("url":"https://a/p","status":"unavailable")",
         make(S::unavailable, "https://a/p", {}, {}, {}, {}, {})},
        {R"("size":12)", make(S::comingSoon, {}, {}, 12, {}, {}, {})},
        {R"("size_bytes":12,"size":13)", make(S::comingSoon, {}, {}, 12, {}, {}, {})},
        {R"("size_bytes":null,"size":13)", make(S::comingSoon, {}, {}, 13, {}, {}, {})},
        {R"("package_type":" ZIP ")", make(S::comingSoon, {}, {}, {}, "zip", {}, {})},
        {R"("format":" ","package_type":"zip")", make(S::comingSoon, {}, {}, {}, {}, {}, {})},
        {R"("file_name":"p.zip")", make(S::comingSoon, {}, {}, {}, {}, {}, "p.zip")},
        {R"("filename":"a.zip","file_name":"b.zip")", make(S::comingSoon, {}, {}, {}, {}, {}, "a.zip")},
        {R"("sha256":"   ")", make(S::comingSoon, {}, {}, {}, {}, {}, {})},
        {R"("min_os":" ","min_os_version":"14.0")", make(S::comingSoon, {}, {}, {}, {}, "14.0", {})},
        {R"("min_os_version":"","minimum_os_version":" 13 ")", make(S::comingSoon, {}, {}, {}, {}, "13", {})},
        {R"("min_os":"1","minimum_os_version":"2")", make(S::comingSoon, {}, {}, {}, {}, "1", {})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(package(c.fields), c.expected) << c.fields;
    }
}

TEST(UpdateManifestTest, ManifestMinimumSystemAliases) {
    struct Case {
        std::string fields;
        std::optional<std::string> expected;
    };
    // The manifest level follows the same order as a package: min_os, then min_os_version, then
    // minimum_os_version, taking the first that is neither null nor blank. The \n sits in a raw
    // string, so it reaches the JSON parser as an escape and becomes a newline, which also counts
    // as blank.
    const Case cases[] = {
        {R"("min_os":" 6.1 ")", "6.1"},
        {R"("min_os":" ","min_os_version":"14.0")", "14.0"},
        {R"("min_os":null,"minimum_os_version":"13")", "13"},
        {R"("min_os_version":"2","minimum_os_version":"3")", "2"},
        {R"("min_os":"","min_os_version":"\n","minimum_os_version":" ")", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decoded(c.fields).minOSVersion, c.expected) << c.fields;
    }
}

TEST(UpdateManifestTest, StatusWordsNeverReject) {
    struct Case {
        std::string value;
        UpdatePlatformStatus expected;
    };
    using S = UpdatePlatformStatus;
    // Words are matched after trimming and without regard to case, and both coming_soon and
    // comingsoon are accepted. The hyphenated form is not, so it becomes unknown. Numbers,
    // booleans, objects and arrays also become unknown instead of failing the whole manifest,
    // unlike wrong types in other fields.
    const Case cases[] = {
        {R"("available")", S::available},
        {R"(" AVAILABLE ")", S::available},
        {R"("coming_soon")", S::comingSoon},
        {R"("  COMINGSOON\n")", S::comingSoon},
        {R"("Coming_Soon")", S::comingSoon},
        {R"("coming-soon")", S::unknown},
        {R"("Available!")", S::unknown},
        {R"("unavailable")", S::unavailable},
        {R"("unknown")", S::unknown},
        {R"(1)", S::unknown},
        {R"(true)", S::unknown},
        {R"({"a":1})", S::unknown},
        {R"([])", S::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decoded(R"("status":)" + c.value).status, c.expected) << c.value;
        // The URL is there so that a missing status would have read as available; getting the
        // expected value shows that the written status overrides that default, even when it is
        // unreadable.
        EXPECT_EQ(package(R"("url":"https://a/p","status":)" + c.value).status, c.expected) << c.value;
    }
}

TEST(UpdateManifestTest, ReleaseNotesForms) {
    struct Case {
        std::string value;
        LocalizedReleaseNotes expected;
    };
    // A plain string fills both languages. In an object, Chinese is looked up as zh, then zh-Hans,
    // then zh-CN, skipping blanks: with zh " ", zh-Hans "汉" and zh-CN "简", the result is "汉". Text
    // is trimmed, and a blank counts as no text.
    const Case cases[] = {
        {R"(" Both \n")", {"Both", "Both"}},
        {R"("  ")", {std::nullopt, std::nullopt}},
        {R"({})", {std::nullopt, std::nullopt}},
        {R"({"zh-CN":"简体"})", {"简体", std::nullopt}},
        {R"({"zh":" ","zh-Hans":"汉","zh-CN":"简"})", {"汉", std::nullopt}},
        {R"({"zh":"中","zh-Hans":"汉","en":" E "})", {"中", "E"}},
        {R"({"en":"E","zh":null})", {std::nullopt, "E"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decoded(R"("release_notes":)" + c.value).releaseNotes, c.expected) << c.value;
    }
}

TEST(UpdateManifestTest, ReleaseNotesLanguageChoice) {
    const LocalizedReleaseNotes both{"中", "E"};
    const LocalizedReleaseNotes zhOnly{"中", std::nullopt};
    const LocalizedReleaseNotes enOnly{std::nullopt, "E"};
    struct Case {
        LocalizedReleaseNotes notes;
        std::string language;
        std::optional<std::string> expected;
    };
    // A language tag that begins with zh, after trimming and ignoring case, picks Chinese, and the
    // other tags here, including an empty one, pick English. If the picked language has no text,
    // the other one is returned, so nullopt means that neither exists.
    const Case cases[] = {
        {both, "zh-Hans", "中"},
        {both, " ZH-Hant ", "中"},
        {both, "en-US", "E"},
        {both, "", "E"},
        {zhOnly, "en", "中"},
        {enOnly, "zh", "E"},
        {LocalizedReleaseNotes{}, "en", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.notes.text(c.language), c.expected) << c.language;
    }
    EXPECT_EQ(decoded("").releaseNotesText("en"), std::nullopt);
    EXPECT_EQ(decoded(R"("release_notes":{"zh-CN":"简体"})").releaseNotesText("en"), "简体");
    EXPECT_EQ(LocalizedReleaseNotes::make(" a ", "\n"), (LocalizedReleaseNotes{"a", std::nullopt}));
}

TEST(UpdateManifestTest, RejectsWrongTypes) {
    // Wrong types are rejected even where the value would not be used. A valid min_os does not
    // hide a numeric minimum_os_version, a valid zh does not hide a boolean zh-CN, and one bad
    // linux-arm64 entry fails a manifest whose linux-x64 entry is fine. A null url hands over to
    // download_url, which is then type-checked itself. The schema version and product have no
    // defaults, so missing or null is an error for them.
    const std::string cases[] = {
        R"({"schema_version":"1","product":"glimmet"})",
        R"({"product":"glimmet"})",
        R"({"schema_version":null,"product":"glimmet"})",
        R"({"schema_version":1})",
        R"({"schema_version":1,"product":null})",
        R"({"schema_version":1,"product":7})",
        R"({"schema_version":1.5,"product":"glimmet"})",
        document(R"("version":1)"),
        document(R"("build":"57")"),
        document(R"("mandatory":"true")"),
        document(R"("mandatory":1)"),
        document(R"("display_name":false)"),
        document(R"("published_at":20260101)"),
        document(R"("homepage_url":{})"),
        document(R"("min_os":14,"min_os_version":"14.0")"),
        document(R"("min_os":"14.0","minimum_os_version":14)"),
        document(R"("release_notes":7)"),
        document(R"("release_notes":["a"])"),
        document(R"("release_notes":{"en":1})"),
        document(R"("release_notes":{"zh":"a","zh-CN":false})"),
        document(R"("platforms":[])"),
        document(R"("platforms":{"linux-x64":"https://a/p"})"),
        document(R"("platforms":{"linux-x64":{"url":7}})"),
        document(R"("platforms":{"linux-x64":{"url":null,"download_url":7}})"),
        document(R"("platforms":{"linux-x64":{"size_bytes":"12"}})"),
        document(R"("platforms":{"linux-x64":{"size_bytes":1.5}})"),
        document(R"("platforms":{"linux-x64":{"sha256":1}})"),
        document(R"("platforms":{"linux-x64":{"filename":[]}})"),
        document(R"("platforms":{"linux-x64":{"format":1}})"),
        document(R"("platforms":{"linux-x64":{"min_os_version":1}})"),
        document(R"("platforms":{"linux-x64":{"url":"https://a/p"},"linux-arm64":{"url":false}})"),
        "[1]",
        "not json",
        "",
        R"({"schema_version":1,"product":"glimmet")",
    };
    for (const auto& text : cases) {
        const auto error = thrownUpdateError([&] { UpdateEvaluator::decodeManifest(text); });
        // Must be an ASSERT, because the lines below dereference the captured error.
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->kind(), E::Kind::malformedManifest) << text;
        // Checks that some explanation is present without fixing its wording, which may differ
        // between the type errors and the JSON parser's own failures.
        EXPECT_FALSE(error->values().text.empty()) << text;
    }
}

TEST(UpdateManifestTest, IgnoresUnknownKeysAndUnusedPlatforms) {
    const UpdateManifest m =
        decoded(R"("whatever":{"x":[1]},"platforms":{"windows-x64":{"url":"https://a/p"}})");
    EXPECT_EQ(m.platforms.size(), 1u);
    // The windows-x64 entry is decoded and kept in the map, but its key is not among those tried
    // for x86_64, so nothing is selected.
    EXPECT_EQ(m.selectPlatform(UpdateArchitecture::x86_64), std::nullopt);
    // Integral floats read as integers.
    EXPECT_EQ(decoded(R"("build":57.0)").build, 57);
}

TEST(UpdateManifestTest, SizeLimitComesBeforeParsing) {
    // The pad string is deliberately left open, so the closing brace that document appends becomes
    // the first character of the string's value.
    const std::string base = document(R"("pad":")");
    const std::size_t limit = static_cast<std::size_t>(UpdateDefaults::maxManifestBytes);
    // The 2 leaves room for the quote and brace that end the document, so its length is exactly
    // the limit and it is still valid JSON.
    std::string exact = base + std::string(limit - base.size() - 2, 'x') + "\"}";
    ASSERT_EQ(exact.size(), limit);
    EXPECT_NO_THROW(UpdateEvaluator::decodeManifest(exact));

    // Trailing whitespace is legal JSON, so the extra byte can fail for its size alone. This pins
    // the limit as inclusive: limit bytes pass, limit + 1 do not.
    const std::string over = exact + " ";
    EXPECT_EQ(thrownUpdateError([&] { UpdateEvaluator::decodeManifest(over); }),
              E::manifestTooLarge(UpdateDefaults::maxManifestBytes));
    // Even bytes that are not JSON at all are refused for their size first.
    EXPECT_EQ(thrownUpdateError([&] { UpdateEvaluator::decodeManifest(std::string(limit + 1, '!')); }),
              E::manifestTooLarge(UpdateDefaults::maxManifestBytes));
}

TEST(UpdateManifestTest, PlatformSelection) {
    using S = UpdatePlatformStatus;
    using A = UpdateArchitecture;
    struct Case {
        std::string name;
        std::map<std::string, S> platforms;
        A architecture;
        std::optional<std::string> expected;
    };
    // An available universal package replaces a native one that is not available; otherwise the
    // first key present in the preferred order is chosen, whatever its status. On arm64 the x64
    // package is a last resort: it loses to a universal package that is coming soon and to a
    // native one marked unavailable, even when it is itself available. The result can therefore be
    // a package that is not ready, and callers still need to look at its status.
    const Case cases[] = {
        {"x64 native available",
         {{"linux-x64", S::available}, {"linux-universal", S::available}},
         A::x86_64,
         "linux-x64"},
        {"x64 native not ready, universal available",
         {{"linux-x64", S::comingSoon}, {"linux-universal", S::available}},
         A::x86_64,
         "linux-universal"},
        {"x64 native not ready, universal unknown",
         {{"linux-x64", S::comingSoon}, {"linux-universal", S::unknown}},
         A::x86_64,
         "linux-x64"},
        {"x64 only universal, not ready",
         {{"linux-universal", S::unavailable}},
         A::x86_64,
         "linux-universal"},
        {"x64 never takes arm64", {{"linux-arm64", S::available}}, A::x86_64, std::nullopt},
        {"arm64 native not ready, universal available",
         {{"linux-arm64", S::comingSoon}, {"linux-universal", S::available}},
         A::arm64,
         "linux-universal"},
        {"arm64 native not ready, universal unknown",
         {{"linux-arm64", S::comingSoon}, {"linux-universal", S::unknown}},
         A::arm64,
         "linux-arm64"},
        {"arm64 only x64", {{"linux-x64", S::comingSoon}}, A::arm64, "linux-x64"},
        {"arm64 prefers universal to x64",
         {{"linux-x64", S::available}, {"linux-universal", S::comingSoon}},
         A::arm64,
         "linux-universal"},
        {"arm64 native unavailable beats x64",
         {{"linux-arm64", S::unavailable}, {"linux-x64", S::available}},
         A::arm64,
         "linux-arm64"},
        {"key case matters",
         {{"Linux-ARM64", S::available}, {"LINUX-X64", S::available}},
         A::arm64,
         std::nullopt},
        {"the other family is ignored",
         {{"macos-arm64", S::available}, {"macos-x64", S::available}},
         A::arm64,
         std::nullopt},
        {"nothing", {}, A::x86_64, std::nullopt},
    };
    for (const auto& c : cases) {
        UpdateManifest m;
        for (const auto& [key, status] : c.platforms) {
            // The key is part of the URL so that two packages with equal status still compare as
            // different, which lets the asset check below catch a wrong pick.
            m.platforms[key] = UpdatePlatformAsset::make(status, "https://a/" + key, {}, {}, {}, {}, {});
        }
        const auto selected = m.selectPlatform(c.architecture);
        // Once both sides are known to agree on having a value, a selected package implies that
        // c.expected can be dereferenced.
        ASSERT_EQ(selected.has_value(), c.expected.has_value()) << c.name;
        if (selected) {
            EXPECT_EQ(selected->platformKey, *c.expected) << c.name;
            EXPECT_EQ(selected->asset, m.platforms.at(*c.expected)) << c.name;
        }
    }
}

TEST(UpdateManifestTest, PreferredKeysPerArchitecture) {
    using Keys = std::vector<std::string_view>;
    // Order is part of the contract, since selection walks these keys by preference; comparing
    // vectors checks both content and order.
    EXPECT_EQ(UpdateArchitectures::preferredPlatformKeys(UpdateArchitecture::x86_64),
              (Keys{"linux-x64", "linux-universal"}));
    EXPECT_EQ(UpdateArchitectures::preferredPlatformKeys(UpdateArchitecture::arm64),
              (Keys{"linux-arm64", "linux-universal", "linux-x64"}));
}

TEST(UpdateManifestTest, ResolvedFormat) {
    struct Case {
        std::optional<std::string> format, filename, url;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"ZIP", "p.dmg", "https://a/p.tar", "zip"},
        {std::nullopt, "Glimmet.DMG", "https://a/p.zip", "dmg"},
        {std::nullopt, "dir/p.tar.GZ", std::nullopt, "gz"},
        {std::nullopt, "noextension", "https://a/p.zip", "zip"},
        {std::nullopt, std::nullopt, "https://a/dl/p.zip?token=1.dmg#x.tar", "zip"},
        {std::nullopt, std::nullopt, "https://a/dl/latest", std::nullopt},
        {std::nullopt, std::nullopt, "https://a.example/", std::nullopt},
        {std::nullopt, std::nullopt, "not a url.zip", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto asset = UpdatePlatformAsset::make(UpdatePlatformStatus::available, c.url, {}, {}, c.format,
                                                     {}, c.filename);
        EXPECT_EQ(asset.resolvedFormat(), c.expected) << c.url.value_or("") << " " << c.filename.value_or("");
    }
}

TEST(UpdateManifestTest, WrittenFormReadsBackEqual) {
    // Uses alias keys, mixed case and a numeric status on purpose, so the written form has to
    // differ from this input while still meaning the same.
    const std::string full = document(R"(
        "display_name":"G","channel":"beta","version":"v1.4.0-rc.1","build":57,"published_at":"2026-01-02",
        "release_notes":{"zh-CN":"简体","en":"E"},"homepage_url":"https://h","download_page_url":"https://d",
        "mandatory":true,"status":"COMINGSOON","minimum_os_version":"6.1",
        "platforms":{"linux-x64":{"download_url":"https://a/p","sha256":"AB","signature":"c2ln","size":3,"package_type":"ZIP",
                                  "min_os_version":"5","file_name":"p.zip"},
                     "linux-arm64":{"status":42}})");
    const UpdateManifest first = UpdateEvaluator::decodeManifest(full);
    const nlohmann::json written = encodeJson(first);
    EXPECT_EQ(written["min_os"], "6.1");
    EXPECT_EQ(written["status"], "coming_soon");
    // Chinese notes are written under zh whichever alias they were read from.
    EXPECT_EQ(written["release_notes"], nlohmann::json::parse(R"({"zh":"简体","en":"E"})"));
    // The input gave no status; the one written here was derived from the URL while decoding. The
    // format was lowered to "zip" at that point too, while the hash keeps its upper case.
    EXPECT_EQ(
        written["platforms"]["linux-x64"],
        nlohmann::json::parse(
            R"({"status":"available","url":"https://a/p","sha256":"AB","signature":"c2ln","size_bytes":3,
                                       "format":"zip","min_os":"5","filename":"p.zip"})"));
    // The status 42 was decoded as unknown and is written as that word, so the original value is
    // not preserved. Fields without a value are left out rather than written as null.
    EXPECT_EQ(written["platforms"]["linux-arm64"], nlohmann::json::parse(R"({"status":"unknown"})"));
    // Comparing objects rather than text is what makes this hold, because the normalised values
    // decode to themselves while the key names have changed.
    EXPECT_EQ(UpdateEvaluator::decodeManifest(written.dump()), first);

    const UpdateManifest minimal = decoded("");
    const nlohmann::json writtenMinimal = encodeJson(minimal);
    // Optional fields that are unset are omitted, but fields with a plain default, such as the
    // empty version, mandatory and the empty platforms object, are written out.
    EXPECT_EQ(writtenMinimal,
              nlohmann::json::parse(R"({"schema_version":1,"product":"glimmet","display_name":"Glimmet",
        "channel":"stable","version":"","mandatory":false,"platforms":{}})"));
    UpdateManifest back;
    // Goes through decodeJson directly, which reports success as a result instead of handing back
    // a manifest as decodeManifest does; back is compared only after that success.
    ASSERT_TRUE(decodeJson(writtenMinimal, back));
    EXPECT_EQ(back, minimal);
}

}  // namespace
}  // namespace glimmet
