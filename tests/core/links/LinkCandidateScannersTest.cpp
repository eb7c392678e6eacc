/*
 * Runs the link scanners one at a time over tables of short texts and compares the values and byte
 * ranges they leave in their match lists. The five scanners that report links share one signature
 * and go through a common helper, while the bare domain and IPv4 scanners fill a single list and
 * have loops of their own. A list also remembers the ranges claimed in it, so scanners that run on
 * the same list affect those that run after them, and several tests build on that order. The
 * remaining tests cover the final sorting of domains and texts with broken or very long input.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/text/links/detail/LinkCandidateScanners.h"
#include "tests/core/links/LinkTestSupport.h"

namespace glimmet::URLMatcher {
namespace {

using LinkScanner = std::function<void(std::string_view, MatchLists*, MatchLists*, bool)>;

using test::values;

std::vector<std::string> covered(const std::string& text, const MatchLists& lists) {
    std::vector<std::string> out;
    for (const auto& m : lists.matches) {
        out.push_back(text.substr(static_cast<std::size_t>(m.range.start),
                                  static_cast<std::size_t>(m.range.end - m.range.start)));
    }
    return out;
}

// One row of a scanner table. The lists are compared whole, so order and count matter as well as
// content. A row may expect a link but no domain, as for a host with an underscore or an IPv6
// address in brackets.
struct LinkCase {
    std::string text;
    std::vector<std::string> links;
    std::vector<std::string> domains;
};

// Scans each text three times: into both lists, into the links alone and into the domains alone.
// The runs use fresh lists because a range claimed in one run would block the same link in the
// next.
void expectLinkScanner(const LinkScanner& scan, const std::vector<LinkCase>& cases) {
    for (const auto& c : cases) {
        MatchLists links;
        MatchLists domains;
        // With false as the last argument the overlap with earlier claims is tested on the trimmed
        // link; the lists are empty here, so nothing is blocked.
        scan(c.text, &links, &domains, false);
        EXPECT_EQ(values(links), c.links) << c.text;
        EXPECT_EQ(values(domains), c.domains) << c.text;
        // Each output can be switched off alone.
        MatchLists linksOnly;
        scan(c.text, &linksOnly, nullptr, false);
        EXPECT_EQ(values(linksOnly), c.links) << c.text;
        MatchLists domainsOnly;
        // The domain list alone is filled with the last argument true, the domain mode. With no
        // earlier claims it must give the same names as the first run.
        scan(c.text, nullptr, &domainsOnly, true);
        EXPECT_EQ(values(domainsOnly), c.domains) << c.text;
    }
}

TEST(LinkCandidateScannersTest, WebSchemeLinks) {
    // Some literals are split in two, as in "\xEF\xBD\x9C" "bar", because a hex escape takes in as
    // many hex digits as follow it. Joined up, the "ba" would become part of the escape and the
    // literal would no longer compile or mean the same bytes.
    expectLinkScanner(
        scanWebSchemeLinks,
        {
            {"(see http://example.com/a_(b))", {"http://example.com/a_(b)"}, {"example.com"}},
            {"go to https://Example.COM/Path.", {"https://Example.COM/Path"}, {"example.com"}},
            {"x https://example.com/a\xEF\xBC\x8C\xE5\x86\x8D", {"https://example.com/a"}, {"example.com"}},
            {"FTP://files.example.org:21/pub", {"FTP://files.example.org:21/pub"}, {"files.example.org"}},
            {"http://user:pw@host.example.com/", {"http://user:pw@host.example.com/"}, {"host.example.com"}},
            // The host part follows the last "@", and its name ends at the first ":" after it.
            {"http://a:b@c:d@host.example.com:80:81/x?y@z:w",
             {"http://a:b@c:d@host.example.com:80:81/x?y@z:w"},
             {"host.example.com"}},
            {"http://host.example.com:80@other.example.org#a@b",
             {"http://host.example.com:80@other.example.org#a@b"},
             {"other.example.org"}},
            {"http://10.0.0.1:8080/x", {"http://10.0.0.1:8080/x"}, {"10.0.0.1"}},
            {"http://[fe80::1%en0]:80/x", {"http://[fe80::1%25en0]:80/x"}, {}},
            {"http://my_host.example.com/", {"http://my_host.example.com/"}, {}},
            {"http://example.com\xE4\xB8\xAD\xE6\x96\x87", {"http://example.com"}, {"example.com"}},
            {"a http://x.co and https://y.io/z", {"http://x.co", "https://y.io/z"}, {"x.co", "y.io"}},
            {"://example.com", {}, {}},
            {"1http://example.com", {}, {}},
            {"http://", {}, {}},
            {"http:///path/only", {}, {}},
            {"http://.../", {}, {}},
            {"mailto://example.com", {}, {}},
            {"http\xEF\xBC\x9A//example.com", {}, {}},  // full-width colon: not this scanner
            {"short", {}, {}},
            // A host never ends in "_", as with the www scanner (Markdown italics).
            {"_http://example.com_", {"http://example.com"}, {"example.com"}},
            {"http://example.com__/x", {"http://example.com"}, {"example.com"}},
            {"//x http://a_b.example.com_", {"http://a_b.example.com"}, {}},
            // Full-width punctuation ends a host and a link where its ASCII twin would.
            {"\xE7\xBD\x91\xE7\xAB\x99\xEF\xBD\x9Chttp://example.com\xEF\xBD\x9C\xE9\xA6\x96\xE9\xA1\xB5",
             {"http://example.com"},
             {"example.com"}},
            {"\xEF\xBD\x9Chttp://google.com\xEF\xBD\x9C"
             "bar",
             {"http://google.com"},
             {"google.com"}},
            {"http://example.com\xEF\xBC\xBB"
             "1\xEF\xBC\xBD",
             {"http://example.com"},
             {"example.com"}},
            {"\xEF\xBD\x9Bhttp://example.com/a\xEF\xBD\x9D", {"http://example.com/a"}, {"example.com"}},
            {"\xEF\xBC\x9Chttp://example.com/a\xEF\xBC\x9E", {"http://example.com/a"}, {"example.com"}},
            {"\xEF\xBC\x82http://example.com/a\xEF\xBC\x82", {"http://example.com/a"}, {"example.com"}},
            {"\xE3\x80\x88http://example.com/a\xE3\x80\x89", {"http://example.com/a"}, {"example.com"}},
            {"http://example.com\xEF\xBD\x9E", {"http://example.com"}, {"example.com"}},
            {"http://example.com/a\xEF\xBD\x9E"
             "b",
             {"http://example.com/a"},
             {"example.com"}},
            // The katakana middle dot ends a host, but stays in a path ("ハリー・ポッター").
            {"http://example.com\xE3\x83\xBBhttp://b.example.org",
             {"http://example.com", "http://b.example.org"},
             {"example.com", "b.example.org"}},
            {"http://example.com/a\xE3\x83\xBB"
             "b",
             {"http://example.com/a\xE3\x83\xBB"
              "b"},
             {"example.com"}},
        });
}

// The value has an ASCII colon in place of the three-byte full-width one, and the scheme keeps its
// case. The position of the first slash matters: "ftp" plus the colon puts it at offset 6 and
// gives nothing, "http" puts it at 7 and gives a link, and "ab " before "ftp" moves it to 9. Links
// with a plain colon and schemes such as vscode are not taken here.
TEST(LinkCandidateScannersTest, FullwidthColonLinks) {
    expectLinkScanner(scanFullwidthColonLinks,
                      {
                          {"http\xEF\xBC\x9A//example.com/a", {"http://example.com/a"}, {"example.com"}},
                          {"see HTTPS\xEF\xBC\x9A//Example.com.", {"HTTPS://Example.com"}, {"example.com"}},
                          {"ftp\xEF\xBC\x9A//example.com", {}, {}},  // first slash at offset 6
                          {"ab ftp\xEF\xBC\x9A//example.com", {"ftp://example.com"}, {"example.com"}},
                          {"http://example.com", {}, {}},
                          {"vscode\xEF\xBC\x9A//file/x", {}, {}},
                      });
    // The covered range spans the full-width form.
    const std::string text = "x http\xEF\xBC\x9A//a.com";
    MatchLists links;
    scanFullwidthColonLinks(text, &links, nullptr, false);
    // Stops the test if the count is wrong, since the next line would otherwise read the first
    // element of an empty vector.
    ASSERT_EQ(links.matches.size(), 1U);
    // The link starts after "x " at 2 and ends at 16: four bytes of scheme, three of colon, two
    // slashes and five of host. That is 14 bytes of text for a value of 12, so a length taken from
    // the value would be wrong.
    EXPECT_EQ(links.matches[0].range, (ByteRange{2, static_cast<std::int64_t>(text.size())}));
}

TEST(LinkCandidateScannersTest, CustomSchemeLinks) {
    expectLinkScanner(
        scanCustomSchemeLinks,
        {
            {"ssh://nas.example/x", {"ssh://nas.example/x"}, {"nas.example"}},
            {"open vscode://file/x.", {"vscode://file/x"}, {}},
            {"vscode:///x", {}, {}},
            {"VSCode-Insiders://open?x=1", {"VSCode-Insiders://open?x=1"}, {}},
            {"smb://user@Server.Local/share", {"smb://user@Server.Local/share"}, {"server.local"}},
            {"rdp://[::1]/", {"rdp://[::1]/"}, {}},
            {"http://example.com", {}, {}},
            {"unknown://x/y", {}, {}},
            {"ssh:// x", {}, {}},
        });
}

TEST(LinkCandidateScannersTest, SchemeRelativeLinks) {
    expectLinkScanner(scanSchemeRelativeLinks,
                      {
                          {"//example.com/a", {"https://example.com/a"}, {"example.com"}},
                          {"see //example.com:80/a", {"http://example.com:80/a"}, {"example.com"}},
                          {"//10.0.0.1/a", {"http://10.0.0.1/a"}, {"10.0.0.1"}},
                          {"//localhost:8443", {"https://localhost:8443"}, {}},
                          {"//nas.local/x", {"http://nas.local/x"}, {"nas.local"}},
                          {"//[fe80::1%en0]/x", {"http://[fe80::1%25en0]/x"}, {}},
                          {"a//example.com", {}, {}},
                          {"http://example.com", {}, {}},
                          {"x\\//example.com", {}, {}},
                          {"///x.com/y", {}, {}},
                          {"//192.168.1.0/24", {}, {}},
                          {"//192.168.1.10/24x", {"http://192.168.1.10/24x"}, {"192.168.1.10"}},
                          {"//Example.COM/x", {"https://Example.COM/x"}, {"example.com"}},
                          {"//notes.txt", {}, {}},
                          {"//readme.md/x", {"https://readme.md/x"}, {"readme.md"}},
                      });
}

TEST(LinkCandidateScannersTest, WWWLinks) {
    expectLinkScanner(scanWWWLinks,
                      {
                          {"www.example.com", {"https://www.example.com"}, {"www.example.com"}},
                          {"www.nas.local:8080", {"http://www.nas.local:8080"}, {"www.nas.local"}},
                          {"www.example.com:80/x", {"http://www.example.com:80/x"}, {"www.example.com"}},
                          {"WWW.Example.com/a).", {"https://WWW.Example.com/a"}, {"www.example.com"}},
                          {"www.example", {}, {}},
                          {"awww.example.com", {}, {}},
                          {"x/www.example.com", {}, {}},
                          {"\xE4\xB8\xADwww.example.com", {"https://www.example.com"}, {"www.example.com"}},
                          {"www.example.com:0x", {}, {}},
                          {"www.example.com:x", {"https://www.example.com"}, {"www.example.com"}},
                          {"www.a.b", {"https://www.a.b"}, {}},  // a one-letter TLD is no domain name
                          {"www.example.com.", {"https://www.example.com"}, {"www.example.com"}},
                          // No host starts inside a word of a spaced script.
                          {"s\xC3\xBCwww.example.com", {}, {}},
                          {"\xD0\xB4www.example.com", {}, {}},
                          {"\xE3\x81\x82www.example.com", {"https://www.example.com"}, {"www.example.com"}},
                      });
}

// The underscore keeps my_host.example.com out of the domain names, but its link still claims its
// bytes in the list. That keeps the bare domain scan, which runs later on the same list, out of
// the link.
TEST(LinkCandidateScannersTest, ALinkClaimsItsRangeInTheDomainListEvenWithoutAName) {
    const std::string text = "http://my_host.example.com/ and host.example.com";
    MatchLists domains;
    scanWebSchemeLinks(text, nullptr, &domains, true);
    EXPECT_TRUE(domains.matches.empty());
    // The claim is recorded in covered even though matches stays empty.
    ASSERT_EQ(domains.covered.size(), 1U);
    // Must come after the link scan and use the same list, or there would be no claim to respect.
    scanBareDomains(text, domains);
    EXPECT_EQ(values(domains), (std::vector<std::string>{"host.example.com"}));
    // The link takes 27 bytes and " and " five more, so the bare host starts at 32. This shows
    // that the match is the second host and not part of the first.
    EXPECT_EQ(domains.matches[0].range.start, 32);
}

// The text is 23 bytes long with its ")" at byte 22. The trimmed link is {0, 22} and the untrimmed
// run is {0, 23}, so a claim on {22, 23} touches the run but not the link.
TEST(LinkCandidateScannersTest, DomainModeTestsOverlapUpToTheRunEnd) {
    // In domain mode the untrimmed run (here with its trailing ")") decides the overlap.
    const std::string text = "http://a.example.com/x)";
    MatchLists domains;
    // Claims just the closing bracket, the one byte on which the two modes differ.
    domains.claim({22, 23});
    scanWebSchemeLinks(text, nullptr, &domains, true);
    EXPECT_TRUE(domains.matches.empty());
    MatchLists urlMode;
    urlMode.claim({22, 23});
    // With the mode off, the link ends at 22, where the claim starts. Ranges that merely meet do
    // not overlap, so the name is kept.
    scanWebSchemeLinks(text, nullptr, &urlMode, false);
    EXPECT_EQ(values(urlMode), (std::vector<std::string>{"a.example.com"}));
}

// The claim {0, 8} covers the first four bytes of the link, which starts at 4. Such a partial
// overlap drops the link whole; it is not shortened to the free part.
TEST(LinkCandidateScannersTest, EarlierClaimsWin) {
    const std::string text = "see http://example.com/x";
    MatchLists links;
    links.claim({0, 8});
    scanWebSchemeLinks(text, &links, nullptr, false);
    EXPECT_TRUE(links.matches.empty());
}

// Without a scheme, a dotted word has to look like a host. File-like names ("notes.txt",
// "Safari.app"), version numbers, path parts, mail addresses and words with an underscore give
// nothing. Dotted quads are left to the IPv4 scanner. Names come out in lower case.
TEST(LinkCandidateScannersTest, BareDomains) {
    struct Case {
        std::string text;
        std::vector<std::string> domains;
    };
    const Case cases[] = {
        {"see example.com now", {"example.com"}},
        {"Docs.Example.ORG", {"docs.example.org"}},
        {"release notes.txt", {}},
        {"open Safari.app", {}},
        {"hello.world", {"hello.world"}},
        {"v1.2.3 and 1.2.3.4", {}},
        {"path/to/file.name", {}},
        {"a.b.c.d.example.com", {"a.b.c.d.example.com"}},
        {"x_y.com me@b.com", {}},
        {"\xE4\xB8\xAD"
         "example.com\xE4\xB8\xAD",
         {"example.com"}},
        {"abc.xn--p1ai", {"abc.xn--p1ai"}},
        {"a.b", {}},
        // A host must not start right after a letter of a script that spaces its words.
        {"b\xC3\xBC"
         "cher.de",
         {}},
        {"\xCE\xA9"
         "example.com",
         {}},
        {"e\xCC\x81"
         "example.com",
         {}},  // after a combining mark
        {"\xE0\xB8\x81"
         "example.com",
         {"example.com"}},  // Thai runs its words together
        {"\xC2\xB7"
         "example.com",
         {"example.com"}},  // a middle dot is no letter
    };
    for (const auto& c : cases) {
        // A new list for each text, as claims from the last one would hide hosts at the same
        // offsets.
        MatchLists domains;
        scanBareDomains(c.text, domains);
        EXPECT_EQ(values(domains), c.domains) << c.text;
    }
}

TEST(LinkCandidateScannersTest, BareIPv4Addresses) {
    struct Case {
        std::string text;
        // Whether a network suffix stays with the address. It must be a number up to 32 without a
        // leading zero; "/33", "/08" and "/324" are left off and the address is kept alone. In
        // "/8a" the "8" still counts.
        bool allowPrefix;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        {"ping 10.0.0.1 now", false, {"10.0.0.1"}},
        {"1.2.3.4.5", false, {}},
        {"01.2.3.4", false, {}},
        {"1234.1.1.1", false, {}},
        {"10.0.0.0/8", true, {"10.0.0.0/8"}},
        {"10.0.0.0/8", false, {"10.0.0.0"}},
        {"10.0.0.0/33", true, {"10.0.0.0"}},
        {"10.0.0.0/8a", true, {"10.0.0.0/8"}},
        {"10.0.0.0/08", true, {"10.0.0.0"}},
        {"10.0.0.0/324", true, {"10.0.0.0"}},
        {"1.1.1.1 and 8.8.8.8", false, {"1.1.1.1", "8.8.8.8"}},
        {"256.1.1.1 then 1.2.3.4", false, {"1.2.3.4"}},
        {"a10.0.0.1", false, {"10.0.0.1"}},  // letters before are no concern here
        {"10.0.0.1a", false, {"10.0.0.1"}},
        {"x.10.0.0.1", false, {}},
        {"1.2.3.4:80", false, {"1.2.3.4"}},
    };
    for (const auto& c : cases) {
        MatchLists domains;
        scanBareIPv4Addresses(c.text, c.allowPrefix, domains);
        EXPECT_EQ(values(domains), c.addresses) << c.text;
    }
}

// Matches are sorted by start, with the longer first when starts are equal, and names that differ
// only in case count as one. The earliest spelling is kept: "A.Example" at 0 wins over "a.example"
// at 10. The first row with matches lists them out of order, so a cap applied before sorting would
// go by input order.
TEST(LinkCandidateScannersTest, FinalisesDomainsInTextOrderOncePerName) {
    struct Case {
        std::vector<PositionedMatch> matches;
        std::int64_t maxCount;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, 5, {}},
        {{{{14, 23}, "a.example"}, {{0, 9}, "a.example"}, {{10, 19}, "b.example"}}, 1, {"a.example"}},
        {{{{20, 29}, "b.example"}, {{0, 9}, "A.Example"}, {{10, 19}, "a.example"}},
         5,
         {"A.Example", "b.example"}},
        {{{{0, 5}, "short"}, {{0, 9}, "longer.one"}}, 5, {"longer.one", "short"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(finalizeDomainMatches(c.matches, c.maxCount), c.expected);
    }
    // Through the scanners, with maxCount 1.
    MatchLists domains;
    // The name that starts first must survive the cap, though it occurs again at the end of the
    // text.
    scanBareDomains("a.example b.example a.example", domains);
    EXPECT_EQ(finalizeDomainMatches(domains.matches, 1), (std::vector<std::string>{"a.example"}));
}

TEST(LinkCandidateScannersTest, CoveredTextIsTheCandidateNotTheValue) {
    const std::string text = "x //example.com/a.";
    MatchLists links;
    scanSchemeRelativeLinks(text, &links, nullptr, false);
    EXPECT_EQ(covered(text, links), (std::vector<std::string>{"//example.com/a"}));
}

// The explicit lengths matter for the text with zero bytes: without the 14, the string would end
// at its leading zero and be empty. Other texts stop in the middle of a UTF-8 character. The long
// runs of one character put load on searches and on bracket trimming, where work repeated for each
// byte would grow with the square of the length.
TEST(LinkCandidateScannersTest, ShortTextsAndHostileBytesAreSafe) {
    const std::vector<std::string> texts = {
        "",
        "h",
        "http:/",
        std::string("http://\xE4", 8),
        std::string("//\xF0\x9F", 4),
        std::string(3000, ':'),
        std::string(3000, '/'),
        std::string(3000, '.'),
        "www." + std::string(2000, 'a') + ".",
        std::string("\0http://a.com\0", 14),
        "http://a.com/" + std::string(20000, ')'),
        "//a.com/" + std::string(20000, ']'),
    };
    // The seven scanners share one pair of lists, so the later ones also meet the claims of the
    // earlier ones.
    for (const auto& text : texts) {
        MatchLists links;
        MatchLists domains;
        scanWebSchemeLinks(text, &links, &domains, false);
        scanFullwidthColonLinks(text, &links, &domains, false);
        scanCustomSchemeLinks(text, &links, &domains, false);
        scanSchemeRelativeLinks(text, &links, &domains, false);
        scanWWWLinks(text, &links, &domains, false);
        scanBareDomains(text, domains);
        scanBareIPv4Addresses(text, true, domains);
        // Which links are found is left open; what counts is that a reported range is not empty
        // and ends within the text.
        for (const auto& m : links.matches) {
            EXPECT_LE(m.range.end, static_cast<std::int64_t>(text.size()));
            EXPECT_LT(m.range.start, m.range.end);
        }
    }
}

}  // namespace
}  // namespace glimmet::URLMatcher
