#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/PathMatcher.h"
#include "core/text/detail/AnalysisSteps.h"
#include "core/text/detail/DangerCandidates.h"
#include "core/text/detail/DangerousCommand.h"
#include "core/text/detail/ShortAsciiBytes.h"
#include "core/text/links/LinkExtraction.h"
#include "core/text/links/detail/LinkExtractionSteps.h"

// A short ASCII selection's bytes are classified once, and the analysis hints, the danger
// candidates, the path flags and the link pre-scan read the masks: each must say what its walk
// over the bytes says.
namespace glimmet {
namespace {

// Byte i's bit in each mask, and the bit of each sign present, one byte at a time as they are
// defined.
ShortAsciiBytes referenceBytes(std::string_view text) {
    ShortAsciiBytes out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::uint64_t bit = std::uint64_t{1} << i;
        const auto set = [bit](std::uint64_t& mask, bool in) {
            if (in) {
                mask |= bit;
            }
        };
        out.all |= bit;
        set(out.letters, (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'));
        set(out.digits, b >= '0' && b <= '9');
        set(out.letterL, b == 'l' || b == 'L');
        set(out.dots, b == '.');
        set(out.slashes, b == '/');
        set(out.colons, b == ':');
        set(out.ats, b == '@');
        set(out.tildes, b == '~');
        const std::size_t sign = ShortAsciiBytes::presentSigns.find(static_cast<char>(b));
        if (sign != std::string_view::npos) {
            out.present |= std::uint32_t{1} << sign;
        }
    }
    return out;
}

TEST(ShortAsciiBytesTest, MarkEveryByteOfEveryClassAndOnlyThoseOfShortAsciiTexts) {
    std::mt19937 random(85);
    std::uniform_int_distribution<int> ascii(0, 127);
    std::uniform_int_distribution<std::size_t> length(0, ShortAsciiBytes::maxSize);
    for (int sample = 0; sample < 20000; ++sample) {
        std::string text(length(random), '\0');
        for (char& c : text) {
            c = static_cast<char>(ascii(random));
        }
        const auto masks = ShortAsciiBytes::of(text);
        ASSERT_TRUE(masks.has_value()) << "sample " << sample;
        ASSERT_EQ(*masks, referenceBytes(text)) << "sample " << sample << ": " << text;
        if (!text.empty()) {
            // One byte that is not ASCII anywhere, or one byte too many, and there are no masks.
            std::string withHighByte = text;
            withHighByte[static_cast<std::size_t>(sample) % text.size()] =
                static_cast<char>(0x80 + sample % 128);
            EXPECT_FALSE(ShortAsciiBytes::of(withHighByte).has_value()) << "sample " << sample;
        }
    }
    EXPECT_FALSE(ShortAsciiBytes::of(std::string(ShortAsciiBytes::maxSize + 1, 'a')).has_value());
    EXPECT_EQ(ShortAsciiBytes::of(std::string(ShortAsciiBytes::maxSize, 'l'))->letterL, ~std::uint64_t{0});
}

// Everyday selections cut into pieces every pass looks for, put together at random.
std::string shortSelection(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "a",     "Z",      "7",      " ",    "\t",       "\n",        "\r",   "\r\n",    "-",
        "--",    "(",      ")",      "{",    "rgb(",     "hsla(",     "#",    "%",       "*",
        "+",     "^",      "&",      ">",    "|",        ";",         "/",    "~",       "~/",
        "=",     ".",      ":",      "@",    "l",        "localhost", "$",    "`",       "\"",
        "'",     "\\",     "\v",     "\f",   "://",      "https",     "www.", "file://", "mailto:",
        "rm",    "sh",     "sudo",   "curl", "/dev/",    "/etc/",     ".pem", "/.",      "tcp/",
        "chmod", "python", "of=",    "12.5", "10.0.0.1", ".com",      "git",  "clean",   "mv",
        "dd",    "x.y",    "e@x.io", "tel:", "::",       "${IFS}",    "/..",  "-rf",     "|sh",
    };
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 16);
    std::string text;
    for (int k = count(random); k > 0; --k) {
        const std::string& piece = pieces[pick(random)];
        if (text.size() + piece.size() > ShortAsciiBytes::maxSize) {
            break;
        }
        text += piece;
    }
    return text;
}

TEST(ShortAsciiBytesTest, EveryPassReadsFromTheMasksWhatItsWalkOverTheBytesFinds) {
    std::mt19937 random(8585);
    for (int sample = 0; sample < 60000; ++sample) {
        const std::string text = shortSelection(random);
        const auto masks = ShortAsciiBytes::of(text);
        ASSERT_TRUE(masks.has_value()) << text;
        ASSERT_EQ(TextContextDetector::scanHints(text, &*masks),
                  TextContextDetector::scanHints(text, nullptr))
            << text;
        ASSERT_EQ(TextContextDetector::dangerCandidateMask(text, &*masks),
                  TextContextDetector::dangerCandidateMask(text, nullptr))
            << text;
        ASSERT_EQ(PathMatcher::scanPathFlags(text, &*masks), PathMatcher::scanPathFlags(text, nullptr))
            << text;
        std::vector<URLMatcher::SchemeSeparator> fromMasks;
        std::vector<URLMatcher::SchemeSeparator> walked;
        ASSERT_EQ(URLMatcher::scanLinkHints(text, &fromMasks, &*masks),
                  URLMatcher::scanLinkHints(text, &walked))
            << text;
        ASSERT_EQ(fromMasks, walked) << text;
    }
}

TEST(ShortAsciiBytesTest, TheDangerCheckFindsWithTheMasksWhatItFindsWithout) {
    // Values, aliases, expansions and climbs from home, quoted and escaped so that the shell's
    // reading changes the text: the masks of the text as written must rule out only what that
    // reading cannot have.
    static const std::vector<std::string> pieces = {
        "rm",   " ",     "-rf",  "-r",  "~",     "/",    "~/..",     "/..",   "..",    "$HOME", "${HOME}",
        "cd",   "&&",    ";",    "x=",  "$x",    "${x}", "`",        "$(",    ")",     "'",     "\"",
        "\\",   "alias", "al",   "ias", "Alias", "r=",   "'rm",      " -rf'", "m",     "r",     "${IFS}",
        "$IFS", "=",     "home", "u",   "rsync", "-a",   "--delete", "git",   "clean", "-fdx",  "/tmp/e/",
    };
    // Whole commands whose danger only the later readings find, without a "$".
    static const std::vector<std::string> commands = {
        "alias r='rm -rf'; r ~", "alias s=\"rsync -a --delete\";s /tmp/e/ ~/", "cd '~/..' && rm -r u",
        "r\\m -r ~/\\..",        "cd \"/home/u/..\"; git clean -fdx",
    };
    std::mt19937 random(1985);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() + commands.size() - 1);
    std::uniform_int_distribution<int> count(1, 12);
    int dangerous = 0;
    for (int sample = 0; sample < 40000; ++sample) {
        std::string text;
        for (int k = count(random); k > 0; --k) {
            const std::size_t at = pick(random);
            const std::string& piece = at < pieces.size() ? pieces[at] : commands[at - pieces.size()];
            if (text.size() + piece.size() <= ShortAsciiBytes::maxSize) {
                text += piece;
            }
        }
        const auto masks = ShortAsciiBytes::of(text);
        ASSERT_TRUE(masks.has_value()) << text;
        const auto withMasks = TextContextDetector::detectDangerousCommand(text, &*masks);
        ASSERT_EQ(withMasks, TextContextDetector::detectDangerousCommand(text)) << text;
        dangerous += withMasks ? 1 : 0;
    }
    // The texts reach the rules, not only the early answers.
    EXPECT_GT(dangerous, 1000);
}

TEST(ShortAsciiBytesTest, LinksOfATextWhoseMasksOpenNoScannerAreTheWalksLinks) {
    // Sums, versions, dates and paths beside hosts, addresses and links: what the masks let pass
    // over must be what the walk and the scanners find.
    static const std::vector<std::string> pieces = {
        "1",    "2.5", "12.5",      "0.0.0", "10.0.0.1", ".",      "5.",  ".5",   "/",    "//",
        " ",    "+",   "*",         "(",     ")",        "-",      "w",   "www.", "a",    "b.c",
        "x.io", "l",   "localhost", ":",     "@",        "e@x.io", "3.d", "4.-",  "v1.2",
    };
    std::mt19937 random(30085);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 9);
    for (int sample = 0; sample < 60000; ++sample) {
        std::string text;
        for (int k = count(random); k > 0; --k) {
            const std::string& piece = pieces[pick(random)];
            if (text.size() + piece.size() <= ShortAsciiBytes::maxSize) {
                text += piece;
            }
        }
        const auto masks = ShortAsciiBytes::of(text);
        ASSERT_TRUE(masks.has_value()) << text;
        ASSERT_EQ(URLMatcher::extractURLsAndDomainsOfValidText(text, 25, 10, &*masks),
                  URLMatcher::extractURLsAndDomainsOfValidText(text, 25, 10))
            << text;
    }
}

}  // namespace
}  // namespace glimmet
