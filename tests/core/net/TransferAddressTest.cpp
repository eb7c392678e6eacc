/*
 * Holds the program's address reader to libcurl's own by running both on the same text and
 * comparing the results part by part. One helper fills a CurlReading from a libcurl URL handle and
 * another fills it from TransferAddress, so a single equality check covers the normalised text and
 * each component. Three tests compare the readers this way: on a table of addresses, on
 * combinations of parts, and on references resolved against a base. They share a fixture that
 * skips them when libcurl cannot be opened. The last test needs no libcurl and fixes the expected
 * hosts by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/net/CurlLibrary.h"
#include "core/net/TransferAddress.h"

namespace glimmet {
namespace {

// libcurl's own reading of an address, the one the transfers make: the reference the program's
// reader must agree with.
struct CurlReading {
    // These five fall back to an empty string when a part is missing, while the optional members
    // keep missing apart from empty. The declaration order matters, because ourParse fills the
    // struct by position.
    std::string text, scheme, host, zone, path;
    std::optional<std::string> user, password, port, query, fragment;
    // Each member takes part, including the normalised text, so two readings with the same parts
    // but different spelling of the whole address still differ.
    bool operator==(const CurlReading&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints both readings with it. A
// missing optional part shows as - and an empty one as "", so the two can be told apart in the
// message.
std::ostream& operator<<(std::ostream& out, const CurlReading& r) {
    const auto opt = [](const std::optional<std::string>& v) {
        return v ? "\"" + *v + "\"" : std::string("-");
    };
    return out << r.text << " {scheme " << r.scheme << ", user " << opt(r.user) << ", password "
               << opt(r.password) << ", host " << r.host << ", zone " << r.zone << ", port " << opt(r.port)
               << ", path " << r.path << ", query " << opt(r.query) << ", fragment " << opt(r.fragment)
               << "}";
}

// Lets unique_ptr release a handle on each return path, including the early ones after a refused
// address. The cleanup goes through the same library object that created the handle.
struct UrlDeleter {
    void operator()(CURLU* url) const { CurlLibrary::get()->url_cleanup(url); }
};

// Fetches one component as a copy the caller owns. An error code from libcurl, which is also how
// it reports a part that is not there, becomes nullopt.
std::optional<std::string> curlPart(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (CurlLibrary::get()->url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    // libcurl allocated this string, so it has to be released with libcurl's own function, and
    // only after the copy above has been made.
    CurlLibrary::get()->free(value);
    return text;
}

// Always returns a value; a refused address is turned away earlier, in curlParse. The parts are
// read without CURLU_URLDECODE, so percent escapes are compared as libcurl stores them.
std::optional<CurlReading> readingOf(CURLU* url) {
    CurlReading r;
    r.text = curlPart(url, CURLUPART_URL, CURLU_NON_SUPPORT_SCHEME).value_or("");
    r.scheme = curlPart(url, CURLUPART_SCHEME).value_or("");
    r.user = curlPart(url, CURLUPART_USER);
    r.password = curlPart(url, CURLUPART_PASSWORD);
    r.host = curlPart(url, CURLUPART_HOST).value_or("");
    r.zone = curlPart(url, CURLUPART_ZONEID).value_or("");
    r.port = curlPart(url, CURLUPART_PORT);
    r.path = curlPart(url, CURLUPART_PATH).value_or("");
    r.query = curlPart(url, CURLUPART_QUERY);
    r.fragment = curlPart(url, CURLUPART_FRAGMENT);
    return r;
}

// CURLU_NON_SUPPORT_SCHEME lets through schemes libcurl has no transfer for, such as x-y. No flag
// for guessing a scheme is given, so text without one, like a.example/p, is refused rather than
// completed.
std::optional<CurlReading> curlParse(const std::string& text) {
    const std::unique_ptr<CURLU, UrlDeleter> url(CurlLibrary::get()->url());
    if (CurlLibrary::get()->url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    return readingOf(url.get());
}

// Relies on libcurl's rule that setting a URL on a handle that already holds one resolves the new
// text against the old. The base must therefore be set first, and the || keeps the reference from
// being tried when the base is refused.
std::optional<std::string> curlResolve(const std::string& base, const std::string& reference) {
    const std::unique_ptr<CURLU, UrlDeleter> url(CurlLibrary::get()->url());
    const auto& curl = *CurlLibrary::get();
    // Only the reference gets CURLU_ALLOW_SPACE, so x y.zip is accepted as a reference while a
    // base containing a space would be refused.
    if (curl.url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl.url_set(url.get(), CURLUPART_URL, reference.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
        return std::nullopt;
    }
    return curlPart(url.get(), CURLUPART_URL, CURLU_NON_SUPPORT_SCHEME);
}

// Puts the program's reading into the same shape as libcurl's, with a refusal as nullopt on both
// sides, so the tests can compare the two directly.
std::optional<CurlReading> ourParse(const std::string& text) {
    const auto address = TransferAddress::parse(text);
    if (!address) {
        return std::nullopt;
    }
    // The values go in by position: text, scheme, host, zone and path first, then the optional
    // parts. Many neighbours share a type, so swapping two would still compile and show up only as
    // false mismatches.
    CurlReading r{address->text(), address->scheme,   address->host, address->zone,  address->path,
                  address->user,   address->password, address->port, address->query, address->fragment};
    return r;
}

class TransferAddressTest : public ::testing::Test {
  protected:
    // The curl helpers dereference CurlLibrary::get() without checking it. Skipping here keeps the
    // test body from running at all when it is null.
    void SetUp() override {
        if (CurlLibrary::get() == nullptr) {
            GTEST_SKIP() << "libcurl cannot be opened: " << CurlLibrary::loadError();
        }
    }
};

// Every address libcurl reads is read the same way here, or refused on purpose.
TEST_F(TransferAddressTest, ReadsEveryAddressAsTheTransferDoes) {
    // A row with only a text leaves refusedHere false and so demands the same outcome from both
    // readers.
    const struct {
        const char* text;
        bool refusedHere = false;  // libcurl reads it in a way of its own; never fetched
    } cases[] = {
        {"https://a.example/dl/p.tar.gz?x=1.zip#f.dmg"},
        {"HTTPS://A.example"},
        {"HtTp+X-1.a://h/"},
        {"1http://h/"},
        {"c:/x"},
        // Slashes after the scheme: one to three.
        {"https:/evil.example/p"},
        {"https:///evil.example/p"},
        {"https:////evil.example/p"},
        {"http:h"},
        {"http:"},
        {"https://"},
        {"x://"},
        {"x:///"},
        {"mailto:a@b"},
        {"a.example/p"},
        {"http:\\\\h/"},
        // Scheme names.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa://h/"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa://h/"},
        {"a_b://h/"},
        // Blanks and control characters.
        {"https://a.example/with space"},
        {"http://exa mple/"},
        {"http://h/p\tt"},
        {"http://h/p?a b"},
        {"http://h/p#f g"},
        {"http://h/p\x7f"},
        // Logins.
        {"http://u@h/"},
        {"http://:p@h/"},
        {"http://u:@h/"},
        {"http://@h/"},
        {"http://a@b@h/"},
        {"http://u;o@h/"},
        {"http://u:p;o@h/"},
        {"http://u%40x:p%3a@h/"},
        {"http://[::1]@h/"},
        {"http://u:p@/"},
        {"http://h:x@y/"},
        {"https:/u:p@evil.example/p"},
        // Host names.
        {"http://EXAMPLE.com/"},
        {"http://bücher.example/"},
        {"http://b%C3%BCcher.example/"},
        {"http://ex%2Eample/"},
        {"http://h%2fx/"},
        {"http://h%00x/"},
        {"http://h%20x/"},
        {"http://a%40b/"},
        {"http://h%zz/", true},
        {"http://h%x/", true},
        {"http://h\\x/"},
        {"http://-h/"},
        {"http://h_x/"},
        {"http://h..x/"},
        {"http://h./"},
        {"http://h|x/"},
        {"http://h~x/"},
        {"http://*.x/"},
        {"http://h'/"},
        {"http://h\"x/"},
        {"http://h{x/"},
        {"http://h^x/"},
        {"http://h`x/"},
        {"http://h=x/"},
        {"http://h&x/"},
        {"http://h,x/"},
        {"http://h!x/"},
        {"http://h$x/"},
        {"http://h;x/"},
        {"http://h(x/"},
        {"http://h<x/"},
        {"http://h+x/"},
        {"http://h]/"},
        // Numeric IPv4 forms reach the address they stand for.
        {"http://0x7f.1/"},
        {"http://2130706433/"},
        {"http://127.1/"},
        {"http://0177.0.0.1/"},
        {"http://0x7f.0x0.0x0.0x1/"},
        {"http://%31%32%37.0.0.1/"},
        {"http://127.0.0.1./"},
        {"http://1.2.3.4.5/"},
        {"http://256.1.1.1/"},
        {"http://0/"},
        {"http://0x/"},
        {"http://08/"},
        {"http://1.2.3/"},
        {"http://1.2.65535/"},
        {"http://1.2.65536/"},
        {"http://1.65536/"},
        {"http://1.0x10000/"},
        {"http://1.256.1/"},
        {"http://4294967295/"},
        {"http://4294967296/"},
        {"http://0x100000000/"},
        {"http://00000000000000000000000001/"},
        {"http://1..2/"},
        // IPv6 literals.
        {"http://[::1]:8080/p.zip"},
        {"http://[0:0::1]/"},
        {"http://[0000:0000::0001]/"},
        {"http://[::FFFF:127.0.0.1]/"},
        {"http://[::1.2.3.4]/"},
        {"http://[::a:b:C:D]/"},
        {"http://[1:2:3:4:5:6:7:8]/"},
        {"http://[1:2:3:4:5:6:7:8:9]/"},
        {"http://[1.2.3.4]/"},
        {"http://[v1.x]/"},
        {"http://[g::1]/"},
        {"http://[::1/"},
        {"http://[::1]x/"},
        {"http://[::1]]/"},
        {"http://[[::1]]/"},
        {"http://[::1]"},
        {"http://[::1]:/"},
        {"http://[::1]:99999/"},
        {"http://[fe80::1%25eth0]/"},
        {"http://[fe80::1%eth0]/", true},
        {"http://[::1%25]/", true},
        {"http://[::1%25%41]/", true},
        {"http://[::1%2525]/"},
        // Ports.
        {"http://h:/p"},
        {"http://h:080/p"},
        {"HTTP://h:00000000080/"},
        {"http://h:0/"},
        {"http://h:65535/"},
        {"http://h:65536/"},
        {"http://h:1a/"},
        {"http://h:+1/"},
        {"http://h:-1/"},
        {"http://h:8080:90/"},
        {"http://h:8080?x"},
        {"http://h:8080#x"},
        {"http://u@:80/"},
        {"http://:80/"},
        {"http://h:80/"},
        {"http://1.2.3.4:0x10/"},
        // Paths, queries and fragments.
        {"http://EXAMPLE.com/A/./b/../c"},
        {"http://h/a/../../.."},
        {"http://h/a/b/.."},
        {"http://h/a/b/."},
        {"http://h/a/./"},
        {"http://h/..a/.b/"},
        {"http://h/./../?q/../x#/../y"},
        {"http://h/a//../b"},
        {"http://h?q/../x"},
        {"https://a.example/%2e%2e/x"},
        {"http://h/a%2F..%2Fb"},
        {"http://h/ü"},
        {"http://h/%zz"},
        {"http://h/%"},
        {"http://h/p\\q"},
        {"http://h/p?q#f#g"},
        {"http://h?q"},
        {"http://h#f"},
        {"http://h/?"},
        {"http://h/#"},
        {"http://h/?#"},
        {"http://h/p?a?b"},
        {"http://h/p?a#b?c"},
        {"http://h/p#fü"},
        {"http://h/p?q%zz"},
        {"http://h/."},
        {"http://h/.."},
        {"http://h/a/.b"},
        // Files: only this computer.
        {"file:///tmp/x.zip"},
        {"file:/x"},
        {"file:x"},
        {"file:////x"},
        {"file://h/x"},
        {"file://localhost/x"},
        {"file://LOCALHOST/x"},
        {"file://127.0.0.1/x"},
        {"file:///x?q#f"},
        {"file:///a/../b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ours = ourParse(c.text);
        const auto theirs = curlParse(c.text);
        // Both halves are checked for these rows. If libcurl also refused the address, the second
        // expectation would fail, showing that the row no longer marks a difference between the
        // two readers.
        if (c.refusedHere) {
            EXPECT_EQ(ours, std::nullopt);
            EXPECT_NE(theirs, std::nullopt);
        } else {
            // Two empty optionals compare equal, so this passes when both readers refuse the text
            // as well as when both read the same parts. The table does not say which of the two
            // applies to a row.
            EXPECT_EQ(ours, theirs);
        }
        // Normalising must be stable: reading our own normalised text again has to give exactly
        // that text. Refused addresses have no text to read back and are passed over.
        if (ours) {
            const auto again = ourParse(ours->text);
            // This has to be an ASSERT, since the next line dereferences the result. Failing here
            // ends the whole test, so later rows are not tried.
            ASSERT_TRUE(again);
            EXPECT_EQ(again->text, ours->text) << "the normalised text is read back as it stands";
        }
    }
}

// Addresses built from parts that each bring a rule: what is read here is read the same way by
// libcurl, and what is refused here is refused there too.
TEST_F(TransferAddressTest, AgreesOnEveryCombinationOfParts) {
    // The lists multiply to 4 x 5 x 12 x 5 x 12 = 14400 addresses. Adding one entry to a list adds
    // thousands of cases, or 1200 for one more host.
    const std::vector<std::string> schemes{"http://", "HTTPS:///", "x-y:/", "ftp:"};
    const std::vector<std::string> logins{"", "u@", "u:p@", ":@", "u%3A:p@@"};
    // Some entries shift the meaning of what follows them. After "h/" the host has already ended,
    // so the port text ":0080" becomes part of the path, and "[::1" leaves its bracket open.
    const std::vector<std::string> hosts{"h.example", "0x7F.1", "[::1]",  "[0:0:0::1%25lo]",
                                         "Bü.Ex",     "a%2Eb",  "1.2.3.", "",
                                         "[::1",      "09.1",   "h/",     "%41%42"};
    const std::vector<std::string> ports{"", ":", ":0080", ":65536", ":8x"};
    // Dot segments appear before as well as after the question mark, as in "/..?x/../y", because
    // those in a query must not be treated as path steps.
    const std::vector<std::string> rests{"",       "/",       "/a/./b/../../c", "?q",
                                         "#",      "/p?#",    "/%2e/x/..",      "?a?b#c#d",
                                         "/é?é#é", "/a/b/..", "//x/../y",       "/..?x/../y"};
    int agreed = 0;
    for (const auto& scheme : schemes) {
        for (const auto& login : logins) {
            for (const auto& host : hosts) {
                for (const auto& port : ports) {
                    for (const auto& rest : rests) {
                        const std::string text = scheme + login + host + port + rest;
                        const auto ours = ourParse(text);
                        const auto theirs = curlParse(text);
                        // Combinations refused by both are left out of the count. If just one
                        // reader accepts the text, the ASSERT fails and stops the test at the
                        // first difference, which avoids thousands of messages from one broken
                        // rule.
                        if (ours || theirs) {
                            ASSERT_EQ(ours, theirs) << text;
                            ++agreed;
                        }
                    }
                }
            }
        }
    }
    // Guards against an empty success: if both readers refused everything, no comparison above
    // would ever run and the loops would pass.
    EXPECT_GT(agreed, 1000) << "most combinations are addresses";
}

TEST_F(TransferAddressTest, ResolvesReferencesAsTheTransferDoes) {
    // The bases differ in what a reference can inherit or must drop: a query and fragment, no path
    // at all, a login with a port and an IPv6 host, and a last path segment without a trailing
    // slash.
    const std::vector<std::string> bases{"https://a.example/dir/sub/file.json?old=1#frag",
                                         "https://a.example", "http://u:p@[::1]:8080/d/", "https://h/a/b?x"};
    const std::vector<std::string> references{"/abs/p",
                                              "rel.zip",
                                              "../up.zip",
                                              "../../../../x",
                                              "./x",
                                              "?q=2",
                                              "#f2",
                                              "",
                                              "//other.example/p",
                                              "//other.example",
                                              "https://b.example/x y",
                                              "http://b.example/ü",
                                              "x y.zip",
                                              "ü.zip",
                                              "a?b c#d e",
                                              "a#b c",
                                              "ftp://f/x",
                                              "mailto:x",
                                              "HTTPS://B.example",
                                              "\\x",
                                              "/a/./b/../c",
                                              "///x",
                                              "https:x",
                                              "https:/x",
                                              "x:y",
                                              "a%20b",
                                              "%zz",
                                              ".",
                                              "..",
                                              "/",
                                              "dir2/",
                                              ";x",
                                              "http://[::1]:80/x",
                                              "file:///etc/passwd",
                                              "https://u:p@c.example/",
                                              "javascript:alert(1)",
                                              "a\tb",
                                              "http://0x7f.1/"};
    // Each reference is tried on each base, since the same text resolves differently: "?q=2" keeps
    // the path of the base, while "/abs/p" replaces it.
    for (const auto& base : bases) {
        for (const auto& reference : references) {
            // Compares the whole resulting address, or a refusal on both sides. EXPECT lets the
            // loop go on, so one run reports all the pairs that differ.
            EXPECT_EQ(TransferAddress::resolve(base, reference), curlResolve(base, reference))
                << base << " + " << reference;
        }
    }
}

// The readings a check depends on, pinned without libcurl.
TEST(TransferAddressRules, NumericHostsAreTheAddressesTheyStandFor) {
    const struct {
        const char* text;
        const char* host;
    } cases[] = {
        {"http://0x7f.1/", "127.0.0.1"},        {"http://2130706433:80/", "127.0.0.1"},
        {"http://0177.0.0.01/", "127.0.0.1"},   {"http://%31%32%37.1/", "127.0.0.1"},
        {"http://[0:0:0:0:0:0:0:1]/", "[::1]"}, {"http://127.0.0.1./", "127.0.0.1."},
        {"http://LocalHost/", "LocalHost"},     {"http://1.2.3.4.5/", "1.2.3.4.5"},
    };
    for (const auto& c : cases) {
        const auto address = TransferAddress::parse(c.text);
        // Stops before the dereference below if an address is refused.
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->host, c.host) << c.text;
    }
}

}  // namespace
}  // namespace glimmet
