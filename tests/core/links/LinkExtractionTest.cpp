/*
 * Tests link and domain extraction from whole texts through the public calls, and then the steps
 * beneath them: the hint scan, the filtering of detector results and the final sorting. Links and
 * domains can be asked for apart or in one combined call, and the tests hold both ways to the same
 * answers. The detector is a shared object, so the fixture swaps in a fake with fixed results and
 * takes it out again after each test. Several tests compare a text with itself under other
 * conditions, such as extra spaces or a fresh thread, because long texts and reused lists take
 * other paths through the code.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/text/links/LinkExtraction.h"
#include "core/text/links/detail/LinkDataDetector.h"
#include "core/text/links/detail/LinkExtractionSteps.h"

namespace glimmet::URLMatcher {
namespace {

using Texts = std::vector<std::string>;

// A link detector that reports fixed matches and counts how often it was asked.
class FakeLinkDetector : public LinkDataDetector {
  public:
    explicit FakeLinkDetector(std::vector<LinkDataMatch> results) : results_(std::move(results)) {}
    // Gives the same results whatever the text, so the ranges passed to the constructor must fit
    // the text the test is going to extract from. The text arrives as UTF-16.
    std::vector<LinkDataMatch> matches(std::u16string_view text) override {
        ++calls;
        lastText = std::u16string(text);
        return results_;
    }
    // Lets a test tell whether the detector was asked at all, which the extracted links alone may
    // not show.
    int calls = 0;
    std::u16string lastText;

  private:
    std::vector<LinkDataMatch> results_;
};

// Resets the shared detector after each test, so a fake with ranges meant for one text does not
// answer for another.
class LinkExtractionTest : public ::testing::Test {
  protected:
    // Call this before the extraction, which looks to the shared detector. The returned pointer is
    // the same object, so the test can read its call count afterwards.
    std::shared_ptr<FakeLinkDetector> install(std::vector<LinkDataMatch> results) {
        auto fake = std::make_shared<FakeLinkDetector>(std::move(results));
        setSharedLinkDetector(fake);
        return fake;
    }
    // GoogleTest also runs this when an assertion has ended the test body early, so a failed test
    // does not leave its fake behind.
    void TearDown() override { setSharedLinkDetector(nullptr); }
};

// Goes through the whole path, with a row for each kind of link. Where the text has no scheme one
// is added: "mailto:" for a mail address, https for a host name, http for an IP address or
// localhost. Links end at a space, so "tel:+1 555" gives "tel:+1". A scheme inside a longer word,
// as in "xmailto:", does not count.
TEST_F(LinkExtractionTest, LinksInOrderOfPosition) {
    struct Case {
        std::string text;
        Texts links;
    };
    const std::vector<Case> cases{
        {"see https://example.com/a and http://b.example.org/x.",
         {"https://example.com/a", "http://b.example.org/x"}},
        {"mail me: mailto:someone@example.com, thanks", {"mailto:someone@example.com"}},
        {"(mailto:a@b.example.com)", {"mailto:a@b.example.com"}},
        {"xmailto:a@b.example.com", {}},
        {"call tel:+1 555", {"tel:+1"}},
        {"get magnet:?xt=urn:btih:abc'def here", {"magnet:?xt=urn:btih:abc'def"}},
        {"text sms:+15551234?body=hi", {"sms:+15551234?body=hi"}},
        {"ring facetime:someone@example.com", {"facetime:someone@example.com"}},
        {"open x-apple.systempreferences:com.apple.preference",
         {"x-apple.systempreferences:com.apple.preference"}},
        {"go www.example.com/a now", {"https://www.example.com/a"}},
        {"cdn //cdn.example.org/lib.js", {"https://cdn.example.org/lib.js"}},
        {"ping 10.0.0.1:8080/health", {"http://10.0.0.1:8080/health"}},
        {"dev at localhost:3000/api", {"http://localhost:3000/api"}},
        {"write to someone@example.com.", {"mailto:someone@example.com"}},
        {"visit example.com today", {"https://example.com"}},
        {"https\xEF\xBC\x9A//example.com/x", {"https://example.com/x"}},
        {"ssh://admin@nas.example:22/x", {"ssh://admin@nas.example:22/x"}},
        {"vscode://file/src/main.cpp", {"vscode://file/src/main.cpp"}},
        // No host cut out of a word, a host to the full-width bar, no dot at an address's edge.
        {"b\xC3\xBC"
         "cher.de",
         {}},
        {"\xE7\xBD\x91\xE7\xAB\x99\xEF\xBD\x9Chttp://example.com\xEF\xBD\x9C\xE9\xA6\x96\xE9\xA1\xB5",
         {"http://example.com"}},
        {"\xEF\xBD\x9Chttp://google.com\xEF\xBD\x9C"
         "bar",
         {"http://google.com"}},
        {"x .b@example.com", {"mailto:b@example.com"}},
        {"test.\"foo\".bar@gmail.co.uk", {"mailto:bar@gmail.co.uk"}},
        {"*http://example.com_*", {"http://example.com"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extractURLs(c.text, defaultMaxCount), c.links) << c.text;
    }
}

// A cap of zero or below gives an empty result, as does an empty text. The last three texts name a
// known scheme but have the wrong character after the colon.
TEST_F(LinkExtractionTest, NothingFromProseCapsOrEmptyText) {
    EXPECT_TRUE(extractURLs("Plain prose, with words; and more words!", 25).empty());
    EXPECT_TRUE(extractURLs("", 25).empty());
    EXPECT_TRUE(extractURLs("https://example.com", 0).empty());
    EXPECT_TRUE(extractURLs("https://example.com", -3).empty());
    EXPECT_TRUE(extractDomainsOrIPs("example.com", 0).empty());
    EXPECT_TRUE(extractDomainsOrIPs("", 10).empty());
    // "tel:" needs "+" or a digit right after the colon; "?" after the colon only serves magnet.
    EXPECT_TRUE(extractURLs("tel:(555) 123", 25).empty());
    EXPECT_TRUE(extractURLs("sms:?body=x", 25).empty());
    EXPECT_TRUE(extractURLs("mailto:?x", 25).empty());
}

// Two links are the same if they match once the case of scheme and host is ignored. The path is
// compared exactly, since servers may tell "/A" from "/a".
TEST_F(LinkExtractionTest, DeduplicatesByCaseOfSchemeAndHostOnly) {
    // The link that comes first is returned as it was written, not in a lower-case form.
    EXPECT_EQ(extractURLs("HTTPS://Example.com/a https://example.COM/a", 25), Texts{"HTTPS://Example.com/a"});
    EXPECT_EQ(extractURLs("https://example.com/A https://example.com/a", 25),
              (Texts{"https://example.com/A", "https://example.com/a"}));
}

// Thirty links go in and the first 25 must come out, which also fixes defaultMaxCount at 25:
// another value would change the length of the result.
TEST_F(LinkExtractionTest, CapKeepsTheLinksThatStartFirst) {
    std::string text;
    Texts expected;
    for (int i = 0; i < 30; ++i) {
        const std::string link = "https://example.com/" + std::to_string(i);
        // The space ends the link; without it the texts would run together into one long path.
        text += link + " ";
        if (i < 25) {
            expected.push_back(link);
        }
    }
    EXPECT_EQ(extractURLs(text, defaultMaxCount), expected);
    EXPECT_EQ(extractURLs(text, 1), Texts{"https://example.com/0"});
}

TEST_F(LinkExtractionTest, DomainsAndAddresses) {
    struct Case {
        std::string text;
        Texts domains;
    };
    const std::vector<Case> cases{
        {"see https://Example.com/a and example.com", {"example.com"}},
        {"hosts a.example.org, 192.168.1.1 and B.example.org",
         {"a.example.org", "192.168.1.1", "b.example.org"}},
        {"nothing here 3 4", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extractDomainsOrIPs(c.text, 10), c.domains) << c.text;
        // The second half of the combined result must be the same list that the separate call
        // gives.
        EXPECT_EQ(extractURLsAndDomains(c.text, 25, 10).second, c.domains) << c.text;
    }
}

// The texts mix links, mail, addresses with ports, custom schemes and non-ASCII hosts. If the work
// on one list leaked into the other in the combined call, one of the two comparisons would fail.
TEST_F(LinkExtractionTest, CombinedMatchesSeparateCalls) {
    const std::vector<std::string> texts{
        "https://example.com/a, www.test.org and mail a@b.example.net; 10.1.2.3:80 or [fe80::1]:8443/x",
        "ssh://nas.example.com:22 and vscode://file/x plus //cdn.example.org/a.js",
        "example.com",
        "\xE4\xBE\x8B\xE5\xAD\x90.\xE4\xB8\xAD\xE5\x9B\xBD and http\xEF\xBC\x9A//x.example.com",
    };
    for (const auto& text : texts) {
        const auto [links, domains] = extractURLsAndDomains(text, 25, 10);
        EXPECT_EQ(links, extractURLs(text, 25)) << text;
        EXPECT_EQ(domains, extractDomainsOrIPs(text, 10)) << text;
    }
    // A link cap of 0 still gives the domains.
    const auto [links, domains] = extractURLsAndDomains("see example.com", 0, 10);
    EXPECT_TRUE(links.empty());
    EXPECT_EQ(domains, Texts{"example.com"});
    // With both caps at 0 the result is a pair of empty lists.
    EXPECT_EQ(extractURLsAndDomains("see example.com", 0, 0), (std::pair<Texts, Texts>{}));
}

// The match lists are reused between calls on a thread: each call must start from empty lists, so
// a text must give on a busy thread exactly what it gives on a fresh one.
TEST_F(LinkExtractionTest, EachCallStartsFromEmptyLists) {
    // Twenty thousand hosts, 120,000 bytes in all, make the lists grow large. The short texts that
    // follow would then show matches or claims that were left over.
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        many += "a.com ";
    }
    const std::vector<std::string> texts{
        "https://example.com/a-rather-long-path-that-covers-the-start www.test.org",
        "x https://b.example.com/ and mail a@b.example.net",
        many,
        "see example.com or 10.1.2.3",
        "",
    };
    // Filled in the order of the texts, so an index means the same text in both vectors.
    std::vector<std::pair<Texts, Texts>> fresh;
    for (const auto& text : texts) {
        // A new thread has lists that no earlier call has used. Joining at once keeps the threads
        // from running side by side, so they can share the vector without a lock.
        std::thread([&] { fresh.push_back(extractURLsAndDomains(text, 25, 10)); }).join();
    }
    // Two empty results compare as equal, so the loops below would prove little if the fresh runs
    // had found nothing.
    ASSERT_FALSE(fresh[0].first.empty());
    ASSERT_FALSE(fresh[1].first.empty());
    // The second round runs the first texts again after the large one. Within a round the three
    // calls differ in which lists they fill, so leftovers could pass from one kind of call to the
    // next.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(extractURLsAndDomains(texts[i], 25, 10), fresh[i]) << i;
            EXPECT_EQ(extractURLs(texts[i], 25), fresh[i].first) << i;
            EXPECT_EQ(extractDomainsOrIPs(texts[i], 10), fresh[i].second) << i;
        }
    }
}

// The text holds a three-byte character cut off after two bytes and the byte FF, which UTF-8 does
// not use. The link between them must come out unchanged.
TEST_F(LinkExtractionTest, InvalidUtf8IsRepairedNotTrusted) {
    const std::string text = "x\xE4\xBE https://example.com/ \xFF a";
    EXPECT_EQ(extractURLs(text, 25), Texts{"https://example.com/"});
    // These are the first two bytes of the full-width colon, and the text ends before the third. A
    // scanner that looked for the rest would read past the end.
    EXPECT_EQ(extractURLs(std::string("\xEF\xBC", 2), 25), Texts{});
}

TEST_F(LinkExtractionTest, ScanHintsOfALongTextAreThoseOfItsWordsAlone) {
    // A long text is passed over sixty-four bytes at a time, a short one byte by byte: the same
    // words among spaces give the same hints wherever they fall against those chunks, including
    // after a digit, "localhost" or "@" has settled its kind within the chunk.
    const std::string texts[] = {
        "see https://example.com/a?x=1 and www.example.org",
        "1 2 3 l l localhost l 12.5 @ @ a@b.co",
        "mail ops+alerts@mail.example.co.uk or tel:+1 555 or magnet:?xt=1",
        "ssh://admin@nas:22 vscode://file/x //cdn.example.com ///x a//b",
        "\xE4\xBE\x8B.com https\xEF\xBC\x9A//example.com b\xC3\xBC"
        "cher.de.\xC3\xBC",
        "[fe80::1%en0]:8443 ::1 1:2:3:4:5:6:7:8 10.0.0.12:8080 FaceTime-Audio:x",
    };
    for (const std::string& words : texts) {
        // The spaces on both sides give the first and last word the same neighbours as in the
        // padded texts. Without them the hints could differ because of the text's edges and not
        // because of the chunks.
        const LinkScanHints alone = scanLinkHints(" " + words + " ");
        // Gives 20 offsets from 1 to 134. Since 7 and 64 have no common factor, the words start at
        // a different place in a chunk each time.
        for (std::size_t before = 1; before < 140; before += 7) {
            // The padding adds up to 150 spaces wherever the words stand, so the text is longer
            // than two chunks at each offset.
            const std::string text = std::string(before, ' ') + words + std::string(150 - before, ' ');
            ASSERT_EQ(scanLinkHints(text), alone) << words << " after " << before << " spaces";
        }
    }
}

TEST_F(LinkExtractionTest, ALongTextFindsWhatItsWordsFindAlone) {
    // Past a few hundred bytes the scanners go from dot to dot and slash to slash through bitmaps
    // of the text instead of searching it; spaces around the words (each text short enough to be
    // searched alone) change neither list.
    const std::string texts[] = {
        "See https://example.com/docs/a?x=1#top and www.example.org/news, mail team@example.net or "
        "ops+alerts@mail.example.co.uk. Hosts api.example.io, cdn.example.com:8443 and 10.0.0.12:8080/health",
        "or [fe80::1%en0]:8443/ then localhost:3000/api. Files in /usr/local/bin and ~/notes/todo.txt, "
        "ssh://admin@nas.example:22/x, vscode://file/src/main.cpp, 192.168.1.0/24 done.",
        "//cdn.example.com/x a//b.example.com www.a.b. 1.2.3.4. 1.2.3.4.5 v1.2.3 readme.rs/x notes.md",
    };
    for (const std::string& words : texts) {
        // The result for the words alone is the measure for the padded versions, which take the
        // route for long texts.
        const auto alone = extractURLsAndDomains(words, 25, 10);
        // The offsets put the words at the very start, one byte in, on the last byte of the first
        // 64 and well past several such blocks.
        for (const std::size_t before : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{300}}) {
            // The 400 spaces at the end make the text long enough for the bitmaps even when none
            // stand in front.
            const std::string text = std::string(before, ' ') + words + std::string(400, ' ');
            ASSERT_EQ(extractURLsAndDomains(text, 25, 10), alone) << words << " after " << before;
            // The cap of 100 is well above what these texts hold, so an extra or missing link
            // cannot hide behind the smaller caps used above.
            ASSERT_EQ(extractURLs(text, 100), extractURLs(words, 100)) << words << " after " << before;
            ASSERT_EQ(extractDomainsOrIPs(text, 100), extractDomainsOrIPs(words, 100)) << words;
        }
    }
}

// A hint says that a pattern occurs, not that a link will be found: "awww.x" sets the www hint,
// although the www scanner refuses a host that starts inside a word.
TEST_F(LinkExtractionTest, ScanHints) {
    const auto hints = [](std::string_view text) { return scanLinkHints(text); };
    EXPECT_TRUE(hints("awww.x").hasWWWPrefix);
    EXPECT_TRUE(hints("(mailto:a@b").hasMailtoScheme);
    EXPECT_FALSE(hints("xmailto:a@b").hasMailtoScheme);
    // Something has to follow the colon for a mail link.
    EXPECT_FALSE(hints("mailto:").hasMailtoScheme);
    EXPECT_TRUE(hints("tel:+1 555").hasTelScheme);
    EXPECT_FALSE(hints("tel:(555) 123").hasTelScheme);
    EXPECT_FALSE(hints("sms:?body=x").hasSmsScheme);
    EXPECT_TRUE(hints("magnet:?xt=1").hasMagnetScheme);
    EXPECT_TRUE(hints("FaceTime-Audio:x").hasFacetimeScheme);
    EXPECT_TRUE(hints("go to LOCALHOST").hasLocalhost);
    EXPECT_TRUE(hints("https://x").hasWebSchemeSeparator);
    // The two separator hints are not exclusive. ssh is both a remote and a custom scheme and sets
    // both, while vscode sets just the custom one.
    EXPECT_TRUE(hints("ssh://x").hasRemoteSchemeSeparator);
    EXPECT_TRUE(hints("ssh://x").hasCustomSchemeSeparator);
    EXPECT_FALSE(hints("vscode://x").hasRemoteSchemeSeparator);
    EXPECT_TRUE(hints("vscode://x").hasCustomSchemeSeparator);
    // The slashes need a character after them and neither a letter nor another slash before them,
    // so "a//x", "///x" and "x //" all fail.
    EXPECT_TRUE(hints("//x").hasSchemeRelativeSlashes);
    EXPECT_FALSE(hints("a//x").hasSchemeRelativeSlashes);
    EXPECT_FALSE(hints("///x").hasSchemeRelativeSlashes);
    EXPECT_FALSE(hints("x //").hasSchemeRelativeSlashes);

    // The full-width colon after a web scheme sets its own hint and, with no letter before the
    // slashes, the scheme-relative one.
    const LinkScanHints fullwidth = hints("https\xEF\xBC\x9A//example.com");
    EXPECT_TRUE(fullwidth.hasFullwidthWebSchemeSeparator);
    EXPECT_TRUE(fullwidth.hasSchemeRelativeSlashes);
    EXPECT_FALSE(fullwidth.isASCII);

    // Dot rules: a dotted quad sets only the alphanumeric flag; words joined by a dot set all three.
    const LinkScanHints quad = hints("1.2.3.4");
    EXPECT_TRUE(quad.hasAlphanumericAfterDot);
    EXPECT_FALSE(quad.hasLetterAfterDot);
    EXPECT_FALSE(quad.hasHostLikeDot);
    EXPECT_EQ(quad.dotCount, 3);
    // The gate opens for an address even though it has no letter after a dot.
    EXPECT_TRUE(quad.urlGate());
    const LinkScanHints words = hints("example.com");
    EXPECT_TRUE(words.hasAlphanumericAfterDot && words.hasLetterAfterDot && words.hasHostLikeDot);
    const LinkScanHints underscore = hints("a_.com");
    EXPECT_FALSE(underscore.hasAlphanumericAfterDot || underscore.hasLetterAfterDot ||
                 underscore.hasHostLikeDot);
    // A non-ASCII character beside the dot can belong to a host name, so it makes the dot
    // host-like and sets a hint of its own.
    const LinkScanHints cjk = hints("\xE4\xBE\x8B.com");
    EXPECT_TRUE(cjk.hasHostLikeDot && cjk.hasNonASCIIAtDot);
    EXPECT_FALSE(hints("end. Next").hasHostLikeDot);
    EXPECT_FALSE(hints("Plain prose, no links at all.").urlGate());
    // Colons can open the gate by themselves: an IPv6 address, shortened with "::" or written with
    // eight groups, has neither dot nor slash to go by.
    EXPECT_TRUE(hints("a::b").urlGate());
    EXPECT_TRUE(hints("1:2:3:4:5:6:7:8").urlGate());
}

// The hints depend on the bytes on both sides of a dot, so a dot at either end of the text, beside
// a space or beside another dot sets none of them.
TEST_F(LinkExtractionTest, ScanHintsOfTheByteAfterEachDot) {
    struct Case {
        std::string_view text;
        // Needs an ASCII letter or digit on both sides: "a.1" sets it, "-.b" and "a.-" do not.
        bool alphanumericAfter;
        // Stricter than the flag before it, as the byte after the dot must be a letter; "a.1"
        // leaves it off.
        bool letterAfter;
        // Not a subset of the first two flags: a hyphen or a non-ASCII character next to the dot
        // is enough when the other side fits a host as well. A digit after the dot is not, so
        // "a.1" leaves it off.
        bool hostLike;
        // Set for a non-ASCII character on either side, but not when an underscore stands on the
        // other, as in the row that starts with "_.".
        bool nonASCII;
    };
    const Case cases[] = {
        {"a.b", true, true, true, false},
        {"a.1", true, false, false, false},
        {"a.-", false, false, true, false},
        {"-.b", false, false, true, false},
        {"_.b", false, false, false, false},
        {"a.", false, false, false, false},
        {".b", false, false, false, false},
        {"x. b", false, false, false, false},
        {"a.\xE4\xBE\x8B", false, false, true, true},
        {"\xE4\xBE\x8B.\xE4\xBE\x8B", false, false, true, true},
        {"_.\xE4\xBE\x8B", false, false, false, false},
        {"\xE4\xBE\x8B.b", false, false, true, true},
        {"1.2.3 then a..b", true, false, false, false},
        {"www.x.y", true, true, true, false},
    };
    for (const Case& c : cases) {
        const LinkScanHints hints = scanLinkHints(c.text);
        EXPECT_EQ(hints.hasAlphanumericAfterDot, c.alphanumericAfter) << c.text;
        EXPECT_EQ(hints.hasLetterAfterDot, c.letterAfter) << c.text;
        EXPECT_EQ(hints.hasHostLikeDot, c.hostLike) << c.text;
        EXPECT_EQ(hints.hasNonASCIIAtDot, c.nonASCII) << c.text;
    }
}

// The fake would report the very same link, 19 bytes from the start, so the result cannot show
// where it came from. The call count can.
TEST_F(LinkExtractionTest, WholeTextLinkSkipsTheDetector) {
    const auto fake = install({{0, 19, "https://example.com"}});
    EXPECT_EQ(extractURLs("https://example.com", 25), Texts{"https://example.com"});
    EXPECT_EQ(fake->calls, 0);
}

// The dot and the colon in this text are followed by spaces, so neither can be part of a link and
// the detector has nothing to look at.
TEST_F(LinkExtractionTest, DetectorRunsOnlyWhenAScannerLeftACandidate) {
    const auto fake = install({});
    extractURLs("Plain prose. Nothing: here", 25);
    EXPECT_EQ(fake->calls, 0);
}

TEST_F(LinkExtractionTest, DetectorMatchesAreFilteredAndMerged) {
    // "notes.zz" is no known domain, so the bare-host scanner leaves it to the detector.
    const std::string text = "read notes.zz, Photos.app, photos.app and x/docs.zz or ~x.zz or a@mail.zz";
    // Places a match on the first occurrence of the part, which therefore has to be in the text.
    // Byte offsets serve as UTF-16 offsets here because the text is plain ASCII.
    const auto at = [&text](std::string_view part, std::string url) {
        return LinkDataMatch{static_cast<std::int64_t>(text.find(part)),
                             static_cast<std::int64_t>(part.size()), std::move(url)};
    };
    // Two of these survive. Photos.app with its capital looks like a file name, and the next three
    // stand right after "/", "~" or "@", so they are pieces of something longer. The last three
    // have no URL, an unsupported scheme and a start far beyond the text.
    const auto fake = install({
        at("notes.zz,", "http://notes.zz"),
        at("Photos.app", "http://Photos.app"),
        at("photos.app", "http://photos.app"),
        at("docs.zz", "http://docs.zz"),
        at("x.zz", "http://x.zz"),
        at("mail.zz", "mailto:mail.zz"),
        {0, 4, std::nullopt},
        {0, 4, "file:///x"},
        {1000, 4, "http://out.of.range"},
    });
    const Texts links = extractURLs(text, 25);
    // A lower bound, so the test does not fix how often one extraction asks the detector.
    EXPECT_GE(fake->calls, 1);
    // The detector reported http for both, but hosts written without a scheme come out with https.
    // The comma included in the first range does not reach the value.
    EXPECT_EQ(links, (Texts{"https://notes.zz", "https://photos.app"}));
}

TEST_F(LinkExtractionTest, DetectorValueForms) {
    const std::string text = "reach www.example.zz and Mail.zz@x and ftp://files.zz here";
    const auto at = [&text](std::string_view part, std::string url) {
        return LinkDataMatch{static_cast<std::int64_t>(text.find(part)),
                             static_cast<std::int64_t>(part.size()), std::move(url)};
    };
    install({at("www.example.zz", "http://www.example.zz"), at("ftp://files.zz", "ftp://files.zz")});
    const Texts links = extractURLs(text, 25);
    // Looks for the link among the others, so the test says nothing about what becomes of
    // "Mail.zz@x".
    EXPECT_NE(std::find(links.begin(), links.end(), "https://www.example.zz"), links.end());
    EXPECT_NE(std::find(links.begin(), links.end(), "ftp://files.zz"), links.end());
}

// Sorts by start and puts the longer match first when starts are equal, so {0, 8} comes before {0,
// 3}. The two matches at {5, 9} differ only in the case of the host and merge into one, with the
// spelling that was passed first.
TEST_F(LinkExtractionTest, FinalizeOrdersByStartThenLength) {
    std::vector<PositionedMatch> matches{
        {{5, 9}, "https://b.example"},
        {{0, 3}, "https://a.example/short"},
        {{0, 8}, "https://a.example/long"},
        {{5, 9}, "https://B.EXAMPLE"},
    };
    EXPECT_EQ(finalizeURLMatches(matches, 25),
              (Texts{"https://a.example/long", "https://a.example/short", "https://b.example"}));
    // The cap counts from the sorted order: the link kept is the third in the input.
    EXPECT_EQ(finalizeURLMatches(matches, 1), Texts{"https://a.example/long"});
    EXPECT_TRUE(finalizeURLMatches(matches, 0).empty());
}

// Covers the small text tests used on detector results. A scheme is accepted only in its full
// form: "mailto:" needs something after it, "magnet:" needs a "?", and "https:" needs its two
// slashes.
TEST_F(LinkExtractionTest, DetectorStepTests) {
    EXPECT_TRUE(hasSupportedSchemeForm("mailto:x"));
    EXPECT_FALSE(hasSupportedSchemeForm("mailto:"));
    EXPECT_TRUE(hasSupportedSchemeForm("magnet:?x"));
    EXPECT_FALSE(hasSupportedSchemeForm("magnet:x"));
    EXPECT_TRUE(hasSupportedSchemeForm("HTTPS://x"));
    EXPECT_FALSE(hasSupportedSchemeForm("https:x"));
    EXPECT_FALSE(hasSupportedSchemeForm("unknown://x"));
    EXPECT_FALSE(hasSupportedSchemeForm("example.com"));

    EXPECT_TRUE(startsWithWWWDot("WwW.x"));
    // The four characters are enough; nothing has to follow the dot.
    EXPECT_TRUE(startsWithWWWDot("www."));
    EXPECT_FALSE(startsWithWWWDot("www"));
    EXPECT_FALSE(startsWithWWWDot("ww.x"));

    // The host ends at the first port colon or query sign, and a text with neither is returned
    // whole.
    EXPECT_EQ(hostPrefix("a.b:80/x"), "a.b");
    EXPECT_EQ(hostPrefix("a.b?q"), "a.b");
    EXPECT_EQ(hostPrefix("a.b"), "a.b");

    // A path after the name does not matter, nor does the case of "txt". For ".app" case decides:
    // "Photos.app" is taken as a file, but not "photos.app" or a name with a further label in
    // front. A name without an ending is no file name.
    EXPECT_TRUE(looksLikeFileName("notes.txt"));
    EXPECT_TRUE(looksLikeFileName("NOTES.TXT/x"));
    EXPECT_TRUE(looksLikeFileName("Photos.app"));
    EXPECT_FALSE(looksLikeFileName("photos.app"));
    EXPECT_FALSE(looksLikeFileName("my.Photos.app"));
    EXPECT_FALSE(looksLikeFileName("example.com"));
    EXPECT_FALSE(looksLikeFileName("example."));
    EXPECT_FALSE(looksLikeFileName("example"));
}

// The units repeat the start of a link or address without a clear end. There is no time limit in
// the test itself, so a matcher whose work grows with the square of the length shows up as a very
// slow run.
TEST_F(LinkExtractionTest, FloodsOfLinkPatternsEndWithoutStalling) {
    // Patterns that make a naive matcher rescan the rest of the text from every start.
    for (const std::string_view unit : {"(mailto:x", "mailto:x@", "tel:1(", "magnet:?", "a@b.", "www.",
                                        "::", "//a", "1.1.", "http://", "\xEF\xBC\x9A//"}) {
        std::string text;
        // Adds whole units, so the text may end up slightly longer than 20,000 bytes but does not
        // stop inside a unit.
        while (text.size() < 20000) {
            text += unit;
        }
        const auto [links, domains] = extractURLsAndDomains(text, 25, 10);
        // How many links such a text holds is left open; the caps must hold even when there are
        // thousands of candidates.
        EXPECT_LE(links.size(), 25U) << unit;
        EXPECT_LE(domains.size(), 10U) << unit;
    }
}

}  // namespace
}  // namespace glimmet::URLMatcher
