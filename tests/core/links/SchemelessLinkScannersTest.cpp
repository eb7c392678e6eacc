/*
 * Runs each scanner for links written without a scheme over small tables of text and compares the
 * values it leaves in a MatchLists. Some scanners also return a flag saying that the text should
 * still go to the detector, and their tables check that as well. The scanners share the lists: a
 * range claimed there is skipped by those that run later, so their order matters. The remaining
 * tests cover the choice of scheme, the search for the word localhost and long runs of awkward
 * input.
 */
#include <gtest/gtest.h>

#include "core/text/links/detail/SchemelessLinkScanners.h"
#include "tests/core/links/LinkTestSupport.h"

namespace glimmet::URLMatcher {
namespace {

using test::values;

// One text with the values expected from it, in order. askDetector is the expected return value of
// the email, bare host and international scanners; the tables for addresses and localhost leave it
// at false and do not read it.
struct Case {
    std::string text;
    std::vector<std::string> links;
    bool askDetector = false;
};

bool isAscii(const std::string& text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as below 0x80. An empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(SchemelessLinkScannersTest, EmailAddresses) {
    const Case cases[] = {
        {"write to someone@example.com.", {"mailto:someone@example.com"}},
        {"a.b+tag@mail.example.co.uk, thanks", {"mailto:a.b+tag@mail.example.co.uk"}},
        {"see /path/me@example.com", {}},
        {"x:me@example.com", {}},
        {"me@example.zz", {}, true},  // unknown TLD: left to the detector
        {"me@notes.txt", {}},
        {"me@example", {}},
        {"@example.com", {}},
        {"me@example.com_x", {}},
        {"me@example.com/x", {}},
        {"me@example.c1", {}},
        {"a@b.io and c@d.io", {"mailto:a@b.io", "mailto:c@d.io"}},
        {"\xE4\xBD\xA0me@example.com", {"mailto:me@example.com"}},
        {"\xE4\xBD\xA0\xE5\xA5\xBD a@b", {}, true},  // non-ASCII and nothing found
        {"short", {}},
        // A local part neither starts nor ends with a dot, nor holds two in a row.
        {"x .b@example.com", {"mailto:b@example.com"}},
        {"test.\"foo\".bar@gmail.co.uk", {"mailto:bar@gmail.co.uk"}},
        {"..a.b@example.com", {"mailto:a.b@example.com"}},
        {"a..b@example.com", {}},
        {"a.@example.com", {}},
        {"x ...@example.com", {}},
        {"a.b@example.com", {"mailto:a.b@example.com"}},
        // Nor does it start inside a word of a spaced script.
        {"\xC3\xA9mile@example.com", {}, true},
        {"jos\xC3\xA9@example.com", {}, true},
    };
    for (const auto& c : cases) {
        // Fresh lists for each case, since ranges are offsets into one text and a claim left from
        // the last text would hide matches in the next.
        MatchLists lists;
        EXPECT_EQ(scanEmailAddresses(c.text, isAscii(c.text), lists), c.askDetector) << c.text;
        EXPECT_EQ(values(lists), c.links) << c.text;
    }
}

// The port helps to decide both the scheme and whether there is a link at all. "nas.local" gives
// http and with 8443 https; "build01.corp" is a link only once a port follows. A port of 0 refuses
// the whole host, while ":x" is no port and is just left off. For an ending that is also a file
// extension, "readme.rs" needs a real path after it, and a capital first letter rules it out.
TEST(SchemelessLinkScannersTest, BareHosts) {
    const Case cases[] = {
        {"visit example.com today", {"https://example.com"}},
        {"example.com:80/x", {"http://example.com:80/x"}},
        {"example.com:8080/x?y=1#z.", {"https://example.com:8080/x?y=1#z"}},
        {"nas.local", {"http://nas.local"}},
        {"nas.local:8443", {"https://nas.local:8443"}},
        {"build01.corp:8080", {"http://build01.corp:8080"}},
        {"build01.corp", {}, true},
        {"notes.md", {}},
        {"readme.rs/name", {"https://readme.rs/name"}},
        {"Readme.rs/name", {}},
        {"readme.rs/", {}},
        {"localhost.localdomain", {"http://localhost.localdomain"}},
        {"\xE4\xB8\xAD\xE6\x96\x87"
         "example.com\xE4\xB8\xAD\xE6\x96\x87",
         {"https://example.com"}},
        {"C:\\dir\\x.com", {}},
        {"~example.com", {}},
        {"example.com:0/x", {}},
        {"example.com:x", {"https://example.com"}},
        {"(see example.com)", {"https://example.com"}},
        {"v1.2.3", {}},
        {"Safari.app", {}},
        {"example.app", {"https://example.app"}},
        {"host.c1:81", {"http://host.c1:81"}},
        {"b\xC3\xBC"
         "cher.de",
         {}},
        {"see stra\xC3\x9F"
         "e.de",
         {}},
        {"\xD0\xBD\xD0\xB0"
         "example.com/x",
         {}},
    };
    for (const auto& c : cases) {
        MatchLists lists;
        EXPECT_EQ(scanBareHosts(c.text, lists), c.askDetector) << c.text;
        EXPECT_EQ(values(lists), c.links) << c.text;
    }
}

// A bare address needs more evidence than a bracketed one: "dead::beef" has no decimal digit and
// "12:30:45" is a time, so neither is a link. The character on each side counts too, which is why
// "gfe80::1" and "fe80::1x" yield nothing, and a prefix length such as "/64" marks a network and
// not a host. In the link a bare address gains brackets and the % before a zone becomes %25.
TEST(SchemelessLinkScannersTest, IPv6Literals) {
    // All eight groups written in full, followed by a long zone. The expected link keeps every
    // zero, so the address is copied as written and not shortened.
    const std::string zone46 = "[fe80:0000:0000:0000:0000:0000:0000:0001%en0000000]";
    const Case cases[] = {
        {"[fe80::1%en0]:8443/x", {"https://[fe80::1%25en0]:8443/x"}},
        {"at [::1]:8080.", {"http://[::1]:8080"}},
        {"[::1]", {"http://[::1]"}},
        {"[fe80::1%]", {}},
        {"[fe80::1%25]", {}},
        {"[0000:0000:0000:0000:0000:0000:0000:00001]", {}},  // 46 bytes
        {"a[::1]", {}},
        {"[::1]:0", {}},
        {"[]", {}},
        {"[zz]", {}},
        {"fe80::1 in text", {"http://[fe80::1]"}},
        {"fe80::1%en0", {"http://[fe80::1%25en0]"}},
        {"::1", {"http://[::1]"}},
        {"2001:db8::8a2e:370:7334/x?y", {"http://[2001:db8::8a2e:370:7334]/x?y"}},
        {"fe80::/64", {}},
        {"2001:db8::/32 block", {}},
        {"12:30", {}},
        {"at 12:30:45 today", {}},
        {"dead::beef", {}},  // no decimal digit
        {"x-fe80::1", {}},
        {"gfe80::1", {}},
        {"fe80::1x", {}},
        {"fe80::1.", {"http://[fe80::1]"}},
        {"1:2:3:4:5:6:7:8", {"http://[1:2:3:4:5:6:7:8]"}},
        {"::ffff:10.0.0.1", {"http://[::ffff:10.0.0.1]"}},
        {"std::vector", {}},
        {"a::b::c", {}},
    };
    for (const auto& c : cases) {
        MatchLists lists;
        scanIPv6Literals(c.text, lists);
        EXPECT_EQ(values(lists), c.links) << c.text;
    }
    MatchLists lists;
    scanIPv6Literals(zone46, lists);
    EXPECT_EQ(values(lists),
              (std::vector<std::string>{"http://[fe80:0000:0000:0000:0000:0000:0000:0001%25en0000000]"}));
}

TEST(SchemelessLinkScannersTest, IPv4Addresses) {
    const Case cases[] = {
        {"10.0.0.1", {"http://10.0.0.1"}},
        {"10.0.0.1:443", {"https://10.0.0.1:443"}},
        {"10.0.0.1:8443/x", {"https://10.0.0.1:8443/x"}},
        {"10.0.0.1:80/x).", {"http://10.0.0.1:80/x"}},
        {"10.0.0.0/8", {}},
        {"10.0.0.0/8 and 10.0.0.2", {"http://10.0.0.2"}},
        {"1.2.3.4.5", {}},
        {"v10.0.0.1", {}},
        {"/10.0.0.1", {}},
        {"10.0.0.1a", {}},
        {"10.0.0.1:0", {}},
        {"10.0.0.1:x", {"http://10.0.0.1"}},
        {"(10.0.0.1)", {"http://10.0.0.1"}},
        {"\xE4\xB8\xAD"
         "10.0.0.1\xE4\xB8\xAD",
         {"http://10.0.0.1"}},
        {"1234.1.1.1", {}},
        {"300.1.1.1", {}},
    };
    for (const auto& c : cases) {
        MatchLists lists;
        scanIPv4Addresses(c.text, lists);
        EXPECT_EQ(values(lists), c.links) << c.text;
    }
}

// The word must stand alone, so a letter, dot or hyphen joined to it refuses the match, though a
// full stop at the end of a sentence does not. "localhost:x" loses its colon and is still a link,
// whereas "localhost:3000x" is refused because the port runs into a letter. The case of the text
// is kept in the value.
TEST(SchemelessLinkScannersTest, Localhost) {
    const Case cases[] = {
        {"localhost:3000/api", {"http://localhost:3000/api"}},
        {"LocalHost:8443", {"https://LocalHost:8443"}},
        {"on localhost.", {"http://localhost"}},
        {"localhost:0", {}},
        {"localhost-dev", {}},
        {"localhost.localdomain", {}},
        {"mylocalhost", {}},
        {"a.localhost", {}},
        {"localhost:x", {"http://localhost"}},
        {"localhost:3000x", {}},
        {"localhost localhost", {"http://localhost", "http://localhost"}},
        {"localhos", {}},
    };
    for (const auto& c : cases) {
        MatchLists lists;
        scanLocalhost(c.text, lists);
        EXPECT_EQ(values(lists), c.links) << c.text;
    }
}

// In this table each row without a link expects true and each row with one expects false, so
// finding nothing here hands the text on to the detector. An ASCII-only host is among those rows,
// as this scanner does not take it.
TEST(SchemelessLinkScannersTest, InternationalHosts) {
    const std::string example = "\xE4\xBE\x8B\xE5\xAD\x90";  // 例子
    const std::string china = "\xE4\xB8\xAD\xE5\x9B\xBD";    // 中国
    const std::string get = "\xE8\x8E\xB7\xE5\x8F\x96";      // 获取
    // The ideographic full stop, which must end a host on either side without becoming part of it.
    const std::string fullStop = "\xE3\x80\x82";
    const Case cases[] = {
        {example + "." + china, {"https://" + example + "." + china}},
        {example + ".com" + get, {"https://" + example + ".com"}},
        {example + ".com:80/x", {"http://" + example + ".com:80/x"}},
        {example + ".local", {"http://" + example + ".local"}},
        {example + ".zz", {}, true},
        {"123." + china, {}, true},
        {"example.com", {}, true},  // ASCII only: not this scanner's
        {"x@" + example + ".com", {}, true},
        {fullStop + example + ".com" + fullStop, {"https://" + example + ".com"}},
        {"b\xC3\xBC"
         "cher.de/x",
         {"https://b\xC3\xBC"
          "cher.de/x"}},
        {"." + example + ".com", {}, true},
        {example + ".com:0", {}, true},
    };
    for (const auto& c : cases) {
        MatchLists lists;
        EXPECT_EQ(scanInternationalHosts(c.text, lists), c.askDetector) << c.text;
        EXPECT_EQ(values(lists), c.links) << c.text;
    }
}

TEST(SchemelessLinkScannersTest, ScannersSkipCoveredRanges) {
    const std::string text = "http://example.com/a me@example.com 10.0.0.1 localhost";
    MatchLists lists;
    // One claim over the whole text stands in for an earlier scanner that took everything, so each
    // scanner below meets only covered bytes.
    lists.claim({0, static_cast<std::int64_t>(text.size())});
    // Covered text is no reason to ask the detector either, hence false here and on the next line.
    EXPECT_FALSE(scanEmailAddresses(text, true, lists));
    EXPECT_FALSE(scanBareHosts(text, lists));
    scanIPv6Literals(text, lists);
    scanIPv4Addresses(text, lists);
    scanLocalhost(text, lists);
    EXPECT_TRUE(lists.matches.empty());
}

TEST(SchemelessLinkScannersTest, AnAsciiHostBetweenChineseIsFoundByTheBareHostScannerFirst) {
    const std::string text =
        "\xE8\xAF\xB7\xE8\xAE\xBF\xE9\x97\xAE"
        "example.com\xE8\xB0\xA2\xE8\xB0\xA2";
    // Both scanners write into the same lists in this order. The single expected value shows that
    // the second adds nothing for a host the first has already recorded.
    MatchLists lists;
    scanBareHosts(text, lists);
    scanInternationalHosts(text, lists);
    EXPECT_EQ(values(lists), (std::vector<std::string>{"https://example.com"}));
}

// The second field says whether the host is an IP address, which flips the default: names get
// https unless the port is 80, addresses get http unless it is 443 or 8443. Only a colon in the
// host part starts a port, so in "example.com/a:80" the 80 belongs to the path and https stays.
// Port 0 and an unclosed bracket fall back to the default.
TEST(SchemelessLinkScannersTest, DefaultSchemePrefix) {
    struct PrefixCase {
        std::string host;
        bool address;
        std::string prefix;
    };
    const PrefixCase cases[] = {
        {"example.com", false, "https://"},
        {"example.com:80", false, "http://"},
        {"example.com:80/x", false, "http://"},
        {"example.com:8080", false, "https://"},
        {"10.0.0.1", true, "http://"},
        {"10.0.0.1:443", true, "https://"},
        {"10.0.0.1:8443/x", true, "https://"},
        {"[::1]:443", true, "https://"},
        {"[::1]", true, "http://"},
        {"10.0.0.1:0", true, "http://"},
        {"example.com/a:80", false, "https://"},
        {"[::1", true, "http://"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultSchemePrefix(c.host, c.address), c.prefix) << c.host;
    }
    // The test looks at the nine letters only, in either case, and not at what stands before them,
    // so the x at offset 0 does not matter. The next line has eight letters and must fail without
    // reading past the end.
    EXPECT_TRUE(hasLocalhostAt("xLOCALHOST", 1));
    EXPECT_FALSE(hasLocalhostAt("localhos", 0));
}

TEST(SchemelessLinkScannersTest, FindsLocalhostWhereTheByteByByteTestHoldsAtEveryOffset) {
    // The word in either case, a near miss ("localhosx", "locaLhost" cut short) and stray first and
    // last letters, at every offset of a text longer than two screens, so that each falls at the
    // start, inside and across the edges of the sixteen positions screened at a time and at the end.
    const std::string words[] = {"localhost", "LocalHost", "LOCALHOST", "localhosx", "lxxxxxxxt", "ocalhost"};
    for (const std::string& word : words) {
        for (std::size_t at = 0; at < 48; ++at) {
            for (const std::size_t tail : {std::size_t{0}, std::size_t{1}, std::size_t{20}}) {
                // The padding is made of l and t so that a screen for first and last letters meets
                // many false candidates. It can also complete a word: with at = 2 the padding is
                // "tl", and "ocalhost" after it makes a real match at offset 1. That is why the
                // expected place is computed below and not taken from at.
                std::string text(at, 'l');
                for (std::size_t i = 0; i < at; i += 3) {
                    text[i] = 't';
                }
                text += word;
                text += std::string(tail, 'T');
                // The start runs up to and including the text size where the step of 5 lands on
                // it, so a search with nothing left to read is covered too.
                for (std::int64_t from = 0; from <= static_cast<std::int64_t>(text.size()); from += 5) {
                    // Minus one is the answer when the word does not occur at or after the start.
                    std::int64_t expected = -1;
                    // The word has nine letters, so the last place worth testing is the size less
                    // nine; a shorter text skips the loop and keeps -1.
                    for (std::int64_t i = from; i + 9 <= static_cast<std::int64_t>(text.size()); ++i) {
                        if (hasLocalhostAt(text, i)) {
                            expected = i;
                            break;
                        }
                    }
                    ASSERT_EQ(findLocalhost(text, from), expected) << text << " from " << from;
                }
            }
        }
    }
}

TEST(SchemelessLinkScannersTest, LongHostileRunsFinish) {
    // Runs that would make a naive scanner revisit the same bytes from every colon or dot.
    std::string colons;
    // Forty thousand bytes in which every second one is a colon, then twenty thousand dots. Each
    // colon looks like the middle of an IPv6 address or the start of a port.
    for (int i = 0; i < 20000; ++i) {
        colons += "1:";
    }
    colons += std::string(20000, '.');
    std::string dots;
    // Labels of one non-ASCII character each, four bytes with the dot, so that the whole text
    // looks like a single endless host.
    for (int i = 0; i < 20000; ++i) {
        dots += "\xE4\xBE\x8B.";
    }
    std::string mixed;
    for (int i = 0; i < 5000; ++i) {
        mixed += "a.b..\xE4\xBE\x8B";
    }
    for (const std::string* text : {&colons, &dots, &mixed}) {
        // One set of lists serves all six scanners, so the later ones also work against whatever
        // the earlier ones claimed.
        MatchLists lists;
        scanEmailAddresses(*text, false, lists);
        scanBareHosts(*text, lists);
        scanIPv6Literals(*text, lists);
        scanIPv4Addresses(*text, lists);
        scanLocalhost(*text, lists);
        scanInternationalHosts(*text, lists);
        for (const auto& m : lists.matches) {
            // What is found does not matter here, only that the scans come back and that no range
            // ends beyond the text.
            EXPECT_LE(m.range.end, static_cast<std::int64_t>(text->size()));
        }
    }
}

}  // namespace
}  // namespace glimmet::URLMatcher
