/*
 * Checks the rules an update has to pass, in the order an update meets them: feed address, package
 * address, redirects, digest, and finally the unpacked bundle on disk. The address and digest
 * tests are tables whose rows hold an input and the expected error, with no error meaning
 * accepted; thrown() turns an exception into such a value so that both sides can be compared. The
 * bundle tests share a fixture that builds a small bundle in a temporary folder, which each test
 * then alters before running the check.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/update/UpdateDefaults.h"
#include "core/update/UpdateSecurityValidator.h"
#include "core/update/UpdateValidationError.h"
#include "tests/core/update/UpdateTestSupport.h"

namespace glimmet {
namespace {

namespace V = UpdateSecurityValidator;
namespace fs = std::filesystem;
using E = UpdateValidationError;

// An empty result means that the check returned without throwing an update error.
std::optional<E> thrown(const std::function<void()>& check) {
    return thrownUpdateError(check);
}

// Gives both sides of a comparison as text, so a failed row prints the message instead of an
// opaque object.
std::string shown(const std::optional<E>& error) {
    return error ? error->localizedDescription(false) : "ok";
}

// Held as a std::string so that the tables can join it into addresses with +.
const std::string kTrusted(UpdateDefaults::trustedDownloadHost);

TEST(UpdateSecurityValidatorTest, NormalisesHosts) {
    EXPECT_EQ(V::normalizeHost(" Example.COM\n"), "example.com");
    EXPECT_EQ(V::normalizeHost("[::1]"), "::1");
    // Brackets are dropped only as a pair, so an unclosed one stays in the host and cannot turn
    // into a loopback match.
    EXPECT_EQ(V::normalizeHost("[::1"), "[::1");
    EXPECT_TRUE(V::isLoopbackHost("LOCALHOST"));
    EXPECT_TRUE(V::isLoopbackHost("[::1]"));
    EXPECT_TRUE(V::isLoopbackHost("127.0.0.1"));
    // Loopback is an exact match on a few names, not the whole 127 range and not a prefix, which
    // is why localhost.example fails too.
    EXPECT_FALSE(V::isLoopbackHost("127.0.0.2"));
    EXPECT_FALSE(V::isLoopbackHost("localhost.example"));
}

TEST(UpdateSecurityValidatorTest, FeedAddresses) {
    struct Case {
        std::string text;
        std::optional<E> error;  // none: accepted
    };
    const Case cases[] = {
        {"https://updates.example.com/feed.json", std::nullopt},
        {"  https://updates.example.com/feed.json \n", std::nullopt},
        {"HTTPS://Updates.Example.com/feed.json", std::nullopt},
        {"http://127.0.0.1:8080/feed.json", std::nullopt},
        {"http://127.0.0.1/feed.json", std::nullopt},
        {"http://LOCALHOST:9/feed.json", std::nullopt},
        {"http://[::1]:9/feed.json", std::nullopt},
        {"http://192.168.1.10/feed.json", E::insecureFeedScheme("http://192.168.1.10/feed.json")},
        {"http://localhost.evil.example/f", E::insecureFeedScheme("http://localhost.evil.example/f")},
        {"ftp://updates.example.com/feed.json", E::insecureFeedScheme("ftp://updates.example.com/feed.json")},
        {"file:///etc/passwd", E::insecureFeedScheme("file:///etc/passwd")},
        {"https://user@updates.example.com/f", E::invalidFeedURL("https://user@updates.example.com/f")},
        {"https://user:pw@updates.example.com/f", E::invalidFeedURL("https://user:pw@updates.example.com/f")},
        {"https://:pw@updates.example.com/f", E::invalidFeedURL("https://:pw@updates.example.com/f")},
        {"ftp://user@updates.example.com/f", E::invalidFeedURL("ftp://user@updates.example.com/f")},
        {"http://user@127.0.0.1/f", E::invalidFeedURL("http://user@127.0.0.1/f")},
        {"https://", E::invalidFeedURL("https://")},
        {"https:///feed.json", E::invalidFeedURL("https:///feed.json")},
        {"http:///feed.json", E::invalidFeedURL("http:///feed.json")},
        {"https:/updates.example.com/feed.json", E::invalidFeedURL("https:/updates.example.com/feed.json")},
        {"http:/127.0.0.1/feed.json", E::invalidFeedURL("http:/127.0.0.1/feed.json")},
        {"updates.example.com/feed.json", E::invalidFeedURL("updates.example.com/feed.json")},
        {" not a url ", E::invalidFeedURL(" not a url ")},
        {"", E::invalidFeedURL("")},
    };
    for (const auto& c : cases) {
        const auto error = thrown([&] { V::validateFeedURL(c.text); });
        EXPECT_EQ(shown(error), shown(c.error)) << c.text;
        // Equal messages do not prove equal errors, so the error values are compared as well.
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
    // The parsed address is returned to the caller, with the surrounding whitespace already gone.
    EXPECT_EQ(V::validateFeedURL(" https://a.example/f.json\n").host, "a.example");
}

TEST(UpdateSecurityValidatorTest, PackageAddresses) {
    struct Case {
        std::string feed;
        std::string package;
        std::optional<E> error;
    };
    const std::string https = "https://a.example/feed.json";
    const Case cases[] = {
        {https, "https://a.example/p.tar.gz", std::nullopt},
        {https, "https://A.EXAMPLE/p.tar.gz", std::nullopt},
        {https, " https://" + kTrusted + "/glimmet/p.tar.gz ", std::nullopt},
        {https, "https://b.example/p.tar.gz", E::untrustedDownloadHost("b.example", {"a.example", kTrusted})},
        {https, "https://a.example.evil/p",
         E::untrustedDownloadHost("a.example.evil", {"a.example", kTrusted})},
        {https, "http://a.example/p.tar.gz", E::insecureDownloadScheme("http://a.example/p.tar.gz")},
        {https, "http://127.0.0.1/p.tar.gz", E::insecureDownloadScheme("http://127.0.0.1/p.tar.gz")},
        {https, "ftp://a.example/p", E::insecureDownloadScheme("ftp://a.example/p")},
        {https, "https://u@a.example/p", E::invalidDownloadURL("https://u@a.example/p")},
        {https, "https:///p", E::invalidDownloadURL("https:///p")},
        {https, "https:/a.example/p", E::invalidDownloadURL("https:/a.example/p")},
        {https, "a.example/p", E::invalidDownloadURL("a.example/p")},
        {https, "", E::invalidDownloadURL("")},
        {"http://localhost:8000/f.json", "http://localhost:9000/p", std::nullopt},
        {"http://localhost:8000/f.json", "http://127.0.0.1:8000/p",
         E::untrustedDownloadHost("127.0.0.1", {"localhost", kTrusted})},
        {"http://localhost:8000/f.json", "http://b.example/p",
         E::insecureDownloadScheme("http://b.example/p")},
        {"http://localhost:8000/f.json", "https://localhost/p", std::nullopt},
        {"http://localhost:8000/f.json", "https://" + kTrusted + "/p", std::nullopt},
        {"http://[::1]:8000/f.json", "http://[::1]:8001/p", std::nullopt},
        {"http://localhost:8000/f.json", "file:///tmp/p", E::insecureDownloadScheme("file:///tmp/p")},
        // The feed host being the trusted host leaves a one-entry list.
        {"https://" + kTrusted + "/f.json", "https://b.example/p",
         E::untrustedDownloadHost("b.example", {kTrusted})},
    };
    for (const auto& c : cases) {
        // The package check takes a parsed feed, so each row's feed must be valid; otherwise this
        // line throws and the test fails before the row is judged.
        const UpdateURL feed = V::validateFeedURL(c.feed);
        const auto error = thrown([&] { V::validateDownloadURL(c.package, feed); });
        EXPECT_EQ(shown(error), shown(c.error)) << c.feed << " -> " << c.package;
        EXPECT_EQ(error, c.error) << c.feed << " -> " << c.package;
    }
}

TEST(UpdateSecurityValidatorTest, PackageCheckRevalidatesTheFeed) {
    // Parsing alone applies no scheme rule, so this yields a feed address that validateFeedURL
    // would refuse. The package below is https on the same host and gives no reason for an error
    // itself, so the one expected can only come from the feed.
    const UpdateURL unchecked = *UpdateURL::parse("http://feeds.example/f.json");
    EXPECT_EQ(thrown([&] { V::validateDownloadURL("https://feeds.example/p", unchecked); }),
              E::insecureFeedScheme("http://feeds.example/f.json"));
}

TEST(UpdateSecurityValidatorTest, DigestForm) {
    const std::string lower(64, 'a');
    struct Case {
        std::optional<std::string> text;
        bool valid;
    };
    // Only outer whitespace is trimmed. The last row has 32 + 1 + 31 = 64 characters, the right
    // length, but its inner space is not a hex digit. In the mixed-case row 22 characters plus 42
    // zeros make 64.
    const Case cases[] = {
        {std::nullopt, false},
        {"", false},
        {lower, true},
        {"  " + std::string(64, 'F') + "\n", true},
        {"0123456789abcdefABCDEF" + std::string(42, '0'), true},
        {std::string(63, 'a'), false},
        {std::string(65, 'a'), false},
        {std::string(63, 'a') + "g", false},
        {std::string(32, 'a') + " " + std::string(31, 'a'), false},
    };
    for (const auto& c : cases) {
        // Keeps an absent digest apart from an empty one. The view points into c.text, which
        // outlives it because the table does.
        const std::optional<std::string_view> view =
            c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
        EXPECT_EQ(V::isValidSHA256(view), c.valid) << c.text.value_or("<absent>");
    }
}

TEST(UpdateSecurityValidatorTest, DigestComparison) {
    const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string upper = digest;
    for (char& ch : upper) {
        // The cast matters because std::toupper is undefined for negative values other than EOF,
        // which a plain char can hold.
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    struct Case {
        std::string actual;
        std::string expected;
        std::optional<E> error;
    };
    std::string lastDiffers = digest;
    // The digest ends in 'f', so this copy differs in the last character alone and a comparison
    // that stopped early would accept it.
    lastDiffers.back() = '0';
    // Both digests are trimmed and lowercased before comparing, and the mismatch error carries
    // them in that form, expected first and actual second: ten uppercase characters between spaces
    // come back as the first ten of digest. A malformed actual digest has no error of its own and
    // counts as a mismatch. A malformed expected one, such as the 63 characters of
    // digest.substr(1), is reported as missing or invalid.
    const Case cases[] = {
        {digest, digest, std::nullopt},
        {" " + upper + "\n", digest, std::nullopt},
        {digest, "  " + upper, std::nullopt},
        {lastDiffers, digest, E::sha256Mismatch(digest, lastDiffers)},
        {"0" + digest.substr(1), "f" + digest.substr(1),
         E::sha256Mismatch("f" + digest.substr(1), "0" + digest.substr(1))},
        // The expected digest is judged first, whatever the actual one is.
        {"junk", digest.substr(1), E::missingOrInvalidSHA256()},
        {digest, "", E::missingOrInvalidSHA256()},
        {std::string(63, 'a') + "g", digest, E::sha256Mismatch(digest, std::string(63, 'a') + "g")},
        {" " + upper.substr(0, 10) + " ", digest, E::sha256Mismatch(digest, digest.substr(0, 10))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrown([&] { V::verifySHA256(c.actual, c.expected); }), c.error) << c.actual;
    }
}

TEST(UpdateSecurityValidatorTest, RedirectTargets) {
    const UpdateURL httpsFeed = V::validateFeedURL("https://a.example/feed.json");
    const UpdateURL httpFeed = V::validateFeedURL("http://localhost:8000/feed.json");
    // Parsed directly, with the same host as httpFeed but over https, so that the row using it
    // differs from the accepted one only in the scheme of the first request.
    const UpdateURL httpsPackage = *UpdateURL::parse("https://localhost/p");
    struct Case {
        std::string target;
        // The request that is being redirected. It settles whether http would be a downgrade,
        // while the feed below supplies the host to compare with.
        UpdateURL original;
        UpdateURL feed;
        std::optional<E> error;
    };
    // Whatever the reason for refusal, the error is redirectBlocked with the target's text, unlike
    // the separate errors for feed and package addresses. The loopback row shows that http to http
    // on the feed's own host is still allowed.
    const Case cases[] = {
        {"https://a.example/next.json", httpsFeed, httpsFeed, std::nullopt},
        {"https://" + kTrusted + "/p", httpsFeed, httpsFeed, std::nullopt},
        {"http://a.example/next.json", httpsFeed, httpsFeed,
         E::redirectBlocked("http://a.example/next.json")},
        {"https://b.example/p", httpsFeed, httpsFeed, E::redirectBlocked("https://b.example/p")},
        {"http://localhost:8000/p", httpFeed, httpFeed, std::nullopt},
        // Only the first request is https: still no downgrade.
        {"http://localhost:8000/p", httpsPackage, httpFeed, E::redirectBlocked("http://localhost:8000/p")},
        {"http://127.0.0.1:8000/p", httpFeed, httpFeed, E::redirectBlocked("http://127.0.0.1:8000/p")},
        {"https://u:p@a.example/p", httpsFeed, httpsFeed, E::redirectBlocked("https://u:p@a.example/p")},
        {"not a url", httpsFeed, httpsFeed, E::redirectBlocked("not a url")},
    };
    for (const auto& c : cases) {
        const auto error = thrown([&] { V::validateRedirectURL(c.target, c.original, c.feed, true); });
        EXPECT_EQ(error, c.error) << c.target;
    }
}

TEST(UpdateSecurityValidatorTest, ExternalPages) {
    struct Case {
        std::optional<std::string> text;
        bool accepted;
    };
    // These pages may be on any host and may carry user information, both of which the package
    // check refuses. The scheme must still be https and a host must be present. Refusal shows as
    // an empty result, not as an exception.
    const Case cases[] = {
        {std::nullopt, false},
        {"", false},
        {"  \n", false},
        {"https://anywhere.example/release", true},
        {" https://anywhere.example/release ", true},
        {"https://user@anywhere.example/", true},
        {"http://anywhere.example/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https:///path", false},
        {"anywhere.example", false},
    };
    for (const auto& c : cases) {
        const std::optional<std::string_view> view =
            c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
        EXPECT_EQ(V::validateExternalPageURL(view).has_value(), c.accepted) << c.text.value_or("<absent>");
    }
}

// A folder of files the test writes; removed afterwards.
class UpdateBundleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process ID and test name together keep tests that run in parallel in separate folders.
        // The folder is cleared first in case an earlier run with the same name ended before its
        // TearDown.
        root_ = fs::temp_directory_path() / ("glimmet-bundle-test-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        // Lies beside the bundle, as a place for links to point to that is clearly not part of it.
        fs::create_directories(root_ / "outside");
        bundle_ = root_ / "Glimmet";
        fs::create_directories(bundle_ / "bin");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Builds just the 64 bytes of a header, with no program behind it. Fields not set here stay
    // zero, so a check that reads more of the header has to get its fields added here or the
    // well-formed bundles start to fail.
    static std::string elfHeader(UpdateArchitecture architecture) {
        std::string bytes(64, '\0');
        bytes[0] = 0x7F;
        bytes[1] = 'E';
        bytes[2] = 'L';
        bytes[3] = 'F';
        bytes[4] = 2;  // 64-bit
        bytes[5] = 1;  // little-endian
        bytes[6] = 1;
        bytes[16] = 2;  // executable
        // Stored low byte first, to agree with the little-endian mark in byte 5: 183 is 0x00B7, so
        // byte 18 becomes 0xB7 and byte 19 becomes 0.
        const unsigned machine = architecture == UpdateArchitecture::arm64 ? 183 : 62;
        bytes[18] = static_cast<char>(machine & 0xFF);
        bytes[19] = static_cast<char>(machine >> 8);
        return bytes;
    }

    // Replaces an existing file, but follows a symlink and then writes to its target. Callers
    // remove a link first if they mean to replace the link itself.
    static void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    void writeDescriptor(const std::string& json) { write(bundle_ / "bundle.json", json); }

    // The starting point for the tests that change one thing: a descriptor with the expected
    // identifier and, under the name it gives, a header for the running architecture.
    void writeValidBundle() {
        writeDescriptor(R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":"glimmet",
                           "CFBundleShortVersionString":"1.4.0","CFBundleVersion":"57"})");
        write(bundle_ / "bin" / "glimmet", elfHeader(UpdateArchitectures::current));
    }

    std::optional<E> check() {
        // No value means the bundle was accepted.
        return thrown([&] { V::validateExtractedAppBundle(bundle_, UpdateDefaults::bundleIdentifier); });
    }

    fs::path root_;
    fs::path bundle_;
};

TEST_F(UpdateBundleTest, ElfHeaderOfTheRunningArchitecture) {
    // Whichever architecture the test runs on, this is the one that must be refused by default.
    const UpdateArchitecture other = UpdateArchitectures::current == UpdateArchitecture::arm64
                                         ? UpdateArchitecture::x86_64
                                         : UpdateArchitecture::arm64;
    std::string bigEndian = elfHeader(UpdateArchitectures::current);
    // This copy and the next differ from a valid header in one byte each, so only the byte order
    // or the word size can cause the refusal.
    bigEndian[5] = 2;
    std::string thirtyTwoBit = elfHeader(UpdateArchitectures::current);
    thirtyTwoBit[4] = 1;
    struct Case {
        std::string name;
        std::string bytes;
        bool valid;
    };
    // The literals are split after \x7F because E is a hex digit: written together, the escape
    // would swallow it and the bytes would be different. The Mach-O row is padded to 64 bytes, so
    // it fails on its first bytes and not for being short.
    const Case cases[] = {
        {"native", elfHeader(UpdateArchitectures::current), true},
        {"other-architecture", elfHeader(other), false},
        {"big-endian", bigEndian, false},
        {"32-bit", thirtyTwoBit, false},
        {"empty", "", false},
        {"three-bytes",
         "\x7F"
         "EL",
         false},
        {"magic-only",
         "\x7F"
         "ELF",
         false},
        {"mach-o", std::string("\xCF\xFA\xED\xFE", 4) + std::string(60, '\0'), false},
        {"script", "#!/bin/sh\necho hello from a script\n", false},
    };
    for (const auto& c : cases) {
        const fs::path file = root_ / c.name;
        write(file, c.bytes);
        EXPECT_EQ(V::hasValidELFHeader(file), c.valid) << c.name;
    }
    // Uses the file the loop has just written: refused for the running architecture, it passes
    // once the caller names its own.
    EXPECT_TRUE(V::hasValidELFHeader(root_ / "other-architecture", other));
    // A path that does not exist and a folder both give false rather than an exception.
    EXPECT_FALSE(V::hasValidELFHeader(root_ / "missing"));
    EXPECT_FALSE(V::hasValidELFHeader(root_));
}

TEST_F(UpdateBundleTest, AcceptsAWellFormedBundle) {
    writeValidBundle();
    EXPECT_EQ(check(), std::nullopt);
}

TEST_F(UpdateBundleTest, AcceptsAnExecutableLinkThatStaysInsideBin) {
    writeValidBundle();
    fs::rename(bundle_ / "bin" / "glimmet", bundle_ / "bin" / "glimmet-1.4.0");
    // The target is relative to the link's own folder, so it resolves to the renamed file in the
    // same bin folder.
    fs::create_symlink("glimmet-1.4.0", bundle_ / "bin" / "glimmet");
    EXPECT_EQ(check(), std::nullopt);
}

TEST_F(UpdateBundleTest, RejectsBadDescriptors) {
    const std::string expected(UpdateDefaults::bundleIdentifier);
    struct Case {
        std::optional<std::string> descriptor;  // absent: no file
        std::optional<E> error;
    };
    // The identifier is judged before the executable, and a descriptor that is absent, unreadable
    // as JSON, not an object or holding a number there counts as having no identifier. The
    // comparison is exact: other case or a leading space is a mismatch. The executable must be a
    // plain file name without padding, so slashes, backslashes, NUL and ".." are refused, the last
    // even inside a name like glim..met. In the final row the length 40 is 32 characters of
    // message plus 8 of name, given because the embedded NUL would otherwise end the string.
    const Case cases[] = {
        {std::nullopt, E::bundleIdentifierMismatch(expected, std::nullopt)},
        {"not json", E::bundleIdentifierMismatch(expected, std::nullopt)},
        {R"(["app.harbisle.glimmet"])", E::bundleIdentifierMismatch(expected, std::nullopt)},
        {R"({"CFBundleExecutable":"glimmet"})", E::bundleIdentifierMismatch(expected, std::nullopt)},
        {R"({"CFBundleIdentifier":7,"CFBundleExecutable":"glimmet"})",
         E::bundleIdentifierMismatch(expected, std::nullopt)},
        {R"({"CFBundleIdentifier":"App.Harbisle.Glimmet","CFBundleExecutable":"glimmet"})",
         E::bundleIdentifierMismatch(expected, "App.Harbisle.Glimmet")},
        {R"({"CFBundleIdentifier":" app.harbisle.glimmet","CFBundleExecutable":"glimmet"})",
         E::bundleIdentifierMismatch(expected, " app.harbisle.glimmet")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet"})",
         E::invalidExecutable("Missing CFBundleExecutable in bundle.json")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":["glimmet"]})",
         E::invalidExecutable("Missing CFBundleExecutable in bundle.json")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":""})",
         E::invalidExecutable("Empty or whitespace-padded CFBundleExecutable")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":" glimmet"})",
         E::invalidExecutable("Empty or whitespace-padded CFBundleExecutable")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":"glimmet\n"})",
         E::invalidExecutable("Empty or whitespace-padded CFBundleExecutable")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":".."})",
         E::invalidExecutable("Unsafe CFBundleExecutable path: ..")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":"."})",
         E::invalidExecutable("Unsafe CFBundleExecutable path: .")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":"../glimmet"})",
         E::invalidExecutable("Unsafe CFBundleExecutable path: ../glimmet")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":"sub/glimmet"})",
         E::invalidExecutable("Unsafe CFBundleExecutable path: sub/glimmet")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":"a\\b"})",
         E::invalidExecutable("Unsafe CFBundleExecutable path: a\\b")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":"glim..met"})",
         E::invalidExecutable("Unsafe CFBundleExecutable path: glim..met")},
        {R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":"glim\u0000met"})",
         E::invalidExecutable(std::string("Unsafe CFBundleExecutable path: glim\0met", 40))},
    };
    for (const auto& c : cases) {
        fs::remove(bundle_ / "bundle.json");
        if (c.descriptor) {
            writeDescriptor(*c.descriptor);
        }
        // A valid executable is in place for every row, so only the descriptor can cause the
        // error.
        write(bundle_ / "bin" / "glimmet", elfHeader(UpdateArchitectures::current));
        EXPECT_EQ(check(), c.error) << c.descriptor.value_or("<no file>");
    }
}

TEST_F(UpdateBundleTest, RejectsBadExecutables) {
    writeValidBundle();
    const fs::path executable = bundle_ / "bin" / "glimmet";
    struct Case {
        std::string name;
        // Runs after the loop has put a valid executable in place, and changes only what the row
        // is about.
        std::function<void()> arrange;
        E error;
    };
    // The order of checks shows in the messages. A folder and a dangling link count as missing,
    // even though that link points outside, so existence comes before location. Both link rows
    // that report an escape lead to a file with a valid header, which leaves the location as the
    // only reason. For the relative one, "../glimmet" from bin is Glimmet/glimmet: inside the
    // bundle, yet still refused because it is not in bin.
    const Case cases[] = {
        {"missing", [&] { fs::remove(executable); },
         E::invalidExecutable("Executable missing at bin/glimmet")},
        {"directory",
         [&] {
             fs::remove(executable);
             fs::create_directory(executable);
         },
         E::invalidExecutable("Executable missing at bin/glimmet")},
        {"empty", [&] { write(executable, ""); },
         E::invalidExecutable("Executable is not a valid ELF binary")},
        {"three bytes",
         [&] {
             write(executable,
                   "\x7F"
                   "EL");
         },
         E::invalidExecutable("Executable is not a valid ELF binary")},
        {"link outside bin",
         [&] {
             write(root_ / "outside" / "glimmet", elfHeader(UpdateArchitectures::current));
             fs::remove(executable);
             fs::create_symlink(root_ / "outside" / "glimmet", executable);
         },
         E::invalidExecutable("Executable escapes bin/")},
        {"relative link climbing out",
         [&] {
             write(bundle_ / "glimmet", elfHeader(UpdateArchitectures::current));
             fs::remove(executable);
             fs::create_symlink("../glimmet", executable);
         },
         E::invalidExecutable("Executable escapes bin/")},
        {"dangling link",
         [&] {
             fs::remove(executable);
             fs::create_symlink(root_ / "outside" / "nothing", executable);
         },
         E::invalidExecutable("Executable missing at bin/glimmet")},
    };
    for (const auto& c : cases) {
        // Clears what the previous row left, which may be a folder or a link. Without this, the
        // write below would fail on a folder, or follow a link and put the bytes at its target. A
        // link itself is removed, not what it points to.
        fs::remove_all(executable);
        write(executable, elfHeader(UpdateArchitectures::current));
        c.arrange();
        EXPECT_EQ(check(), c.error) << c.name;
    }
}

TEST_F(UpdateBundleTest, BinFolderReachedThroughALinkStillContainsItsExecutable) {
    writeValidBundle();
    fs::rename(bundle_ / "bin", bundle_ / "real-bin");
    // The executable now resolves to real-bin/glimmet, which does not lie under the literal path
    // bin. It is accepted only if the bin folder is resolved too before the two are compared.
    fs::create_directory_symlink("real-bin", bundle_ / "bin");
    EXPECT_EQ(check(), std::nullopt);
}

}  // namespace
}  // namespace glimmet
