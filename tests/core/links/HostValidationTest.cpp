/*
 * Checks the helpers that decide whether a stretch of text is a link and where it ends, mostly
 * through tables of texts with expected results. The tests go from the scheme and the extent of a
 * run, through trimming, host names, IP addresses and ports, to decisions about whole links and
 * texts. Expected offsets count UTF-8 bytes, not characters, and an end lies just past the last
 * accepted byte. The tests share no state, and the random samples come from a fixed seed, so a
 * failure repeats.
 */
#include <gtest/gtest.h>

#include "core/text/links/detail/AuthorityScan.h"
#include "core/text/links/detail/DomainNames.h"
#include "core/text/links/detail/HostClassification.h"
#include "core/text/links/detail/IPAddresses.h"
#include "core/text/links/detail/LinkFeaturePrescan.h"
#include "core/text/links/detail/LinkSchemes.h"
#include "core/text/links/detail/TrailingPunctuation.h"

namespace glimmet::URLMatcher {
namespace {

// The helpers work with signed 64-bit offsets, so the length is converted here once, which keeps
// comparisons between values of one signedness.
std::int64_t size(const std::string& s) {
    return static_cast<std::int64_t>(s.size());
}

TEST(HostValidationTest, ClassifiesTheSchemeBeforeASeparator) {
    struct Case {
        std::string text;  // ends at the colon
        LinkSchemeKind kind;
        std::int64_t start;
    };
    const std::string long26(26, 'a');
    // The start is where the walk back from the colon stops: in "see HTTPS" the space at byte 3
    // gives 4. Digits, dots and hyphens belong to the run, so 1http and x.http are judged whole
    // and refused, not cut down to http.
    const Case cases[] = {
        {"http", LinkSchemeKind::web, 0},
        {"see HTTPS", LinkSchemeKind::web, 4},
        {"(ftp", LinkSchemeKind::web, 1},
        {"sftp", LinkSchemeKind::web, 0},
        {"ftps", LinkSchemeKind::web, 0},
        {"ssh", LinkSchemeKind::remote, 0},
        {"Telnet", LinkSchemeKind::remote, 0},
        {"vscode", LinkSchemeKind::app, 0},
        {"vscode-insiders", LinkSchemeKind::app, 0},
        {"VSCODE-INSIDERS", LinkSchemeKind::app, 0},
        {"onepassword", LinkSchemeKind::app, 0},
        {"mailto", LinkSchemeKind::none, 0},  // openable, but not a "://" scheme here
        {"1http", LinkSchemeKind::none, 0},   // a scheme starts with a letter
        {"x.http", LinkSchemeKind::none, 0},  // the whole run is the scheme
        {"h", LinkSchemeKind::none, 0},
        {"", LinkSchemeKind::none, 0},
        {"a" + long26, LinkSchemeKind::none, 1},  // the run goes on past 26 bytes
        {"-" + std::string(10, 'b') + "-insiders", LinkSchemeKind::none, 0},
        {"\xE4\xB8\xADhttp", LinkSchemeKind::web, 3},
    };
    for (const auto& c : cases) {
        // The tail supplies the separator, whose colon lands at byte size(c.text), the offset
        // handed over next.
        const std::string text = c.text + "://x";
        const auto result = classifySchemeBeforeSeparator(text, size(c.text));
        EXPECT_EQ(result.kind, c.kind) << c.text;
        // A refused scheme has no meaningful start, so that column counts for the recognised kinds
        // alone.
        if (c.kind != LinkSchemeKind::none) {
            EXPECT_EQ(result.schemeStart, c.start) << c.text;
        }
    }
}

TEST(HostValidationTest, LinkRunEndsAtTerminators) {
    struct Case {
        std::string text;
        std::int64_t end;
    };
    // A multi-byte terminator is reported at its first byte. Letters beyond ASCII count with their
    // full length: a, b, the two bytes of the accented letter and c make 5. Some literals are
    // split because a hex escape would take a following c as one more digit.
    const Case cases[] = {
        {"abc def", 3},
        {"abc\tdef", 3},
        {"abc\ndef", 3},
        {"abc\"d", 3},
        {"abc<d", 3},
        {"abc>d", 3},
        {"abc`d", 3},
        {"a'b(c),d|e\\f^g{h}[i]", 20},  // none of these end a run
        {"abc\xC2\xA0x", 3},            // no-break space
        {"abc\xE3\x80\x80x", 3},        // ideographic space
        {"abc\xE3\x80\x82x", 3},        // ideographic full stop
        {"abc\xEF\xBC\x8C"
         "x",
         3},  // full-width comma
        {"ab\xC3\xA9"
         "c d",
         5},
        {"ab\xE4\xB8\xAD"
         "c",
         6},
        {"ab\xE4\xB8", 4},  // a cut sequence is stepped byte by byte to the end
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scanLinkRunEnd(c.text, 0), c.end) << c.text;
    }
}

TEST(HostValidationTest, LinkRunEndsAtTheSameByteAfterAnyLongRunBeforeIt) {
    // Plain bytes are passed over sixteen at a time: every stop, at every place of a long run, from
    // every start inside it. The controls next to TAB to CR end no run.
    const std::string stops[] = {" ", "\t", "\n", "\v",       "\f",           "\r",           "\"",
                                 "<", ">",  "`",  "\xC2\xA0", "\xE3\x80\x80", "\xE3\x80\x82", "\xEF\xBC\x8C"};
    // These 32 bytes repeat to build the lead, so leads up to 40 pass the block edges at 16 and
    // 32, and control bytes enter the lead from length 25 on.
    const std::string plain = "ab.c/d?e=f#g-h_i~j'k(l)m\x08n\x0Eo\x1Fp\x7Fq";
    for (std::size_t lead = 0; lead <= 40; ++lead) {
        std::string before;
        for (std::size_t k = 0; k < lead; ++k) {
            before += plain[k % plain.size()];
        }
        for (const std::string& stop : stops) {
            const std::string text = before + stop + "rest of the text past sixteen bytes";
            // The answer must not depend on the start. When start equals lead, the scan begins on
            // the stop itself and has to return at once.
            for (std::size_t start = 0; start <= lead; start += 5) {
                EXPECT_EQ(scanLinkRunEnd(text, static_cast<std::int64_t>(start)), size(before))
                    << lead << " " << start << " " << text;
            }
        }
        // A letter that is not ASCII is part of the run.
        const std::string accented = before + "\xC3\xA9" + plain + " x";
        EXPECT_EQ(scanLinkRunEnd(accented, 0), size(accented) - 2) << lead;
        EXPECT_EQ(scanLinkRunEnd(before + plain, 0), size(before + plain)) << lead;
    }
}

// scanAuthorityEnd is compared with its byte-by-byte twin, so no expected offsets are written
// down, and a change to the authority rules has to go into both.
TEST(HostValidationTest, AsciiAuthorityEndsWhereTheLabelWalkEndsIt) {
    // Authorities of ASCII bytes, brackets, ports, user parts, and bytes beyond ASCII (letters,
    // ideographs, full-width stops, a cut sequence) anywhere, read from every start.
    const std::string pieces[] = {"a",
                                  "Z9",
                                  ".",
                                  "-",
                                  "_",
                                  "~",
                                  ":",
                                  "%",
                                  "@",
                                  "[",
                                  "]",
                                  "80",
                                  "com",
                                  "/",
                                  " ",
                                  "?",
                                  "#",
                                  "!",
                                  "\xC3\xA9",
                                  "\xE4\xB8\xAD",
                                  "\xEF\xBC\x8C",
                                  "\xE3\x80\x82",
                                  "\xC2\xA0",
                                  "\xE4"};
    // A xorshift generator whose fixed seed gives the same samples on each run. The seed must not
    // be zero: shifts and exclusive-ors of zero stay zero, and each text would come out empty.
    std::uint32_t state = 85;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int sample = 0; sample < 40000; ++sample) {
        std::string text;
        for (std::uint32_t k = next() % 14; k > 0; --k) {
            text += pieces[next() % std::size(pieces)];
        }
        // Starts go up to and including the length, so some fall inside a UTF-8 sequence and the
        // last has nothing left to read.
        for (std::int64_t start = 0; start <= size(text); ++start) {
            ASSERT_EQ(scanAuthorityEnd(text, start), scanAuthorityEndByteByByte(text, start))
                << sample << " " << start << " " << text;
        }
    }
}

TEST(HostValidationTest, AuthorityEndsAtTheFirstForeignByte) {
    struct Case {
        std::string text;
        std::int64_t end;
    };
    // How a label began decides what may follow. After the ASCII label in a.b an ideograph ends
    // the authority at 3, but a label that starts with an ideograph takes in both ASCII letters
    // and further ideographs. Port digits may run on into ASCII letters, giving 14 for
    // host.com:80abc, while an ideograph stops them at 11. The colon in a user part looks like a
    // port until the at sign, after which host rules apply again.
    const Case cases[] = {
        {"example.com/x", 11},
        {"host.com:80abc", 14},
        {"host.com:80\xE4\xB8\xAD\xE6\x96\x87", 11},
        {"example.com\xEF\xBC\x8C"
         "x",
         11},
        {"example.com\xE4\xB8\xAD\xE6\x96\x87", 11},
        {"\xE4\xB8\xAD\xE6\x96\x87.com\xE4\xB8\xAD\xE6\x96\x87", 10},
        {"\xE4\xB8\xAD\xE6\x96\x87.com", 10},
        {"a.\xE4\xB8\xAD"
         "b\xE4\xB8\xAD",
         9},
        {"a.b.\xE4\xB8\xAD\xE6\x96\x87", 10},
        {"a.b\xC3\xA9", 5},
        {"a.b:\xE4\xB8\xAD", 4},
        {"[ab\xE4\xB8\xAD]", 3},
        {"user:pw@host.com\xE4\xB8\xAD", 16},  // "@" ends the port state
        {"user:pw@h\xC3\xA9.com", 15},
        {"[fe80::1%en0]:8080/p", 18},
        {"a b", 1},
        {"x.y\xE4\xB8", 5},      // a cut sequence ends the authority at the limit
        {"a.b\xE4\xB7\x80", 6},  // U+4DC0 is no ideograph here
        {"a.b\xE4\xB8\xAD", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scanAuthorityEnd(c.text, 0), c.end) << c.text;
    }
}

TEST(HostValidationTest, TrimsTrailingPunctuation) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // With one opener and two closers, as in x_(y)), one bracket goes and the next, now balanced,
    // stops the trimming. A slash or hyphen at the end stays, and a text of nothing but dots
    // shrinks to empty.
    const Case cases[] = {
        {"http://a.b/x).", "http://a.b/x"},
        {"http://a.b/(x)", "http://a.b/(x)"},
        {"http://a.b/x_(y))", "http://a.b/x_(y)"},
        {"http://a.b/x]", "http://a.b/x"},
        {"http://a.b/[x]", "http://a.b/[x]"},
        {"http://a.b/x}}", "http://a.b/x"},
        {"http://a.b/x.,;:!?'\">`", "http://a.b/x"},
        {"a.b/x\xEF\xBC\x88", "a.b/x\xEF\xBC\x88"},  // （ stays
        {"a.b/x\xEF\xBC\x89", "a.b/x"},              // ） goes without a balance test
        {"a.b/x\xE3\x80\x82\xE2\x80\x9D", "a.b/x"},  // 。”
        {"a.b/x\xE2\x80\x9C", "a.b/x\xE2\x80\x9C"},  // “ stays
        {"a.b/x\xE3\x80\x81\xE3\x80\x91\xE3\x80\x8B", "a.b/x"},
        {"a.b/x\xEF\xBC\x9F\xEF\xBC\x81\xEF\xBC\x9B", "a.b/x"},
        {"a.b/x-", "a.b/x-"},
        {"a.b/", "a.b/"},
        {"...", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimTrailingPunctuation(c.text, 0, size(c.text)), size(c.trimmed)) << c.text;
        EXPECT_EQ(trimTrailingPunctuation(c.text), c.trimmed) << c.text;
    }
    // A range counts only its own brackets.
    const std::string text = "(see a.b/x)";
    // The opener sits at byte 0 and the range starts at byte 5, so the closing bracket counts as
    // unmatched and the end moves from 11 to 10.
    EXPECT_EQ(trimTrailingPunctuation(text, 5, size(text)), size(text) - 1);
    // The text form keeps a mark that carries a combining character.
    EXPECT_EQ(trimTrailingPunctuation("a.b.\xCC\x81"), "a.b.\xCC\x81");
}

TEST(HostValidationTest, ValidatesDomainNames) {
    struct Case {
        std::string name;
        bool valid;
        bool validWithAlphanumericTLD;
    };
    const std::string label63(63, 'a');
    const std::string label64(64, 'a');
    std::string name253;
    for (int i = 0; i < 3; ++i) {
        name253 += label63 + ".";
    }
    // Three full labels with their dots take 192 bytes, so 253 - 192 - 3 leaves 58 for the b
    // label. Adding x later gives the well-formed ending cdx, so that row is refused for its 254
    // bytes alone.
    name253 += std::string(253 - name253.size() - 3, 'b') + ".cd";  // 253 bytes
    // The two settings differ in one row: abc.c1 passes when the last label may hold digits, while
    // abc.1c fails both ways because it starts with one. A punycode ending passes under either
    // setting, and a last label of a single letter is too short.
    const Case cases[] = {
        {"ab.cd", true, true},           {"a.b.c.de", true, true},
        {"abc.xn--p1ai", true, true},    {"ab.CD", true, true},
        {"abc.d", false, false},         {"a-.bc", false, false},
        {"-a.bc", false, false},         {"a..bc", false, false},
        {"abc.de.", false, false},       {".abc.de", false, false},
        {"a_b.cd", false, false},        {"ab.c-d", false, false},
        {"ab.cd-", false, false},        {"1.2.3.4", false, false},
        {"abc.c1", false, true},         {"abc.1c", false, false},
        {"a.b", false, false},           {"abcdef", false, false},
        {label63 + ".com", true, true},  {label64 + ".com", false, false},
        {name253, true, true},           {name253 + "x", false, false},
        {"h\xC3\xA9.com", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidDomainName(c.name, 0, size(c.name), false), c.valid) << c.name;
        EXPECT_EQ(isValidDomainName(c.name, 0, size(c.name), true), c.validWithAlphanumericTLD) << c.name;
    }
    // Guards the arithmetic above: at another length the two name253 rows would no longer sit on
    // either side of the limit.
    ASSERT_EQ(name253.size(), 253U);
}

// The matcher is handed a dot and grows the name both ways, then refuses it when a neighbour such
// as a slash, colon, at sign or underscore ties it to something else.
TEST(HostValidationTest, MatchesBareDomainsInRunningText) {
    struct Case {
        std::string text;
        std::string found;  // empty: nothing
        // Lets the last label hold digits when a port follows: host.c0:80 then yields host.c0, but
        // host.0c:80 still fails because the label starts with a digit.
        bool allowPortTLD = false;
    };
    // The dot handed over need not be the last one: from the first dot of "foo.bar.baz." the match
    // goes on to baz and leaves the closing dot out. A last label may have 24 letters but not 25.
    const Case cases[] = {
        {"see example.com now", "example.com"},
        {"a.b.com", "a.b.com"},
        {"foo.bar.baz.", "foo.bar.baz"},
        {"report.pdf", "report.pdf"},
        {"x_y.com", ""},
        {"a/b.com", ""},
        {"a:b.com", ""},
        {"me@b.com", ""},
        {"foo.c0m", ""},
        {"foo.com_x", ""},
        {"foo.com.1", ""},
        {"\xC3\xA9.com", ""},
        {"a.b", ""},
        {"-ab.com", ""},
        {"ab-.com", ""},
        {"\xE4\xB8\xAD"
         "example.com\xE4\xB8\xAD",
         "example.com"},
        {"(example.com)", "example.com"},
        {"abc.xn--p1ai", "abc.xn--p1ai"},
        {"host.c0:80", "", false},
        {"host.c0:80", "host.c0", true},
        {"host.0c:80", "", true},
        {"ex.abcdefghijklmnopqrstuvwx", "ex.abcdefghijklmnopqrstuvwx"},  // 24 letters
        {"ex.abcdefghijklmnopqrstuvwxy", ""},
    };
    for (const auto& c : cases) {
        std::optional<BareDomainMatch> match;
        // Picks the first dot after the first lowercase letter or digit, which skips a leading
        // bracket or ideograph. Without such a dot match stays empty.
        const std::size_t dot =
            c.text.find('.', c.text.find_first_of("abcdefghijklmnopqrstuvwxyz0123456789"));
        if (dot != std::string::npos) {
            match = matchBareDomain(c.text, static_cast<std::int64_t>(dot), c.allowPortTLD);
        }
        if (c.found.empty()) {
            EXPECT_FALSE(match.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(match.has_value()) << c.text;
        EXPECT_EQ(c.text.substr(static_cast<std::size_t>(match->start),
                                static_cast<std::size_t>(match->end - match->start)),
                  c.found)
            << c.text;
        EXPECT_EQ(c.text[static_cast<std::size_t>(match->lastDot)], '.');
    }
}

TEST(HostValidationTest, KnownTLDsAndFileExtensions) {
    struct TLDCase {
        std::string label;
        bool known;
    };
    // Case does not matter. The xn-- prefix needs more behind it and no hyphen at the end. rs is
    // not a known name here, in step with main.rs being a file below.
    const TLDCase tlds[] = {
        {"com", true},   {"COM", true},      {"marketing", true}, {"xn--p1ai", true}, {"XN--p1ai", true},
        {"xn--", false}, {"xn--ab-", false}, {"zz", false},       {"rs", false},      {"", false},
    };
    for (const auto& c : tlds) {
        EXPECT_EQ(isKnownTLD(c.label, 0, size(c.label)), c.known) << c.label;
    }
    struct FileCase {
        std::string name;
        bool file;
    };
    // The ending app can belong to a file or a domain, and the name before it decides: the
    // capitalised Safari.app is a file, while example.app and my.Tool.app with its extra dot are
    // not. An empty name or an empty extension is refused.
    const FileCase files[] = {
        {"notes.txt", true},    {"Notes.TXT", true},    {"main.rs", true},        {"a.xcworkspace", true},
        {"Safari.app", true},   {"example.app", false}, {"my.Tool.app", false},   {".app", false},
        {"example.com", false}, {"name.", false},       {"a.storyboardx", false},
    };
    for (const auto& c : files) {
        const std::int64_t dot = static_cast<std::int64_t>(c.name.rfind('.'));
        EXPECT_EQ(isFileExtension(c.name, 0, dot, size(c.name)), c.file) << c.name;
    }
}

TEST(HostValidationTest, ReadsIPv4AddressesAndPrefixLengths) {
    struct Case {
        std::string text;
        bool literal;
        std::optional<std::int64_t> parsedEnd;
    };
    // isIPv4Literal wants the range to be an address and nothing more, while parseIPv4 returns
    // where an address ends: 1.2.3.4.5 is no literal but parses up to 7. Neither accepts a leading
    // zero or a number above 255, and 1.2.3.4567 is not cut down to a shorter address.
    const Case cases[] = {
        {"0.0.0.0", true, 7},
        {"10.0.0.1", true, 8},
        {"255.255.255.255", true, 15},
        {"01.2.3.4", false, std::nullopt},
        {"256.1.1.1", false, std::nullopt},
        {"1.2.3", false, std::nullopt},
        {"1.2.3.4.5", false, 7},
        {"1.2.3.4a", false, 7},
        {"1.2.3.4567", false, std::nullopt},
        {"1..2.3.4", false, std::nullopt},
        {"1.2.3.", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isIPv4Literal(c.text, 0, size(c.text)), c.literal) << c.text;
        EXPECT_EQ(parseIPv4(c.text, 0), c.parsedEnd) << c.text;
    }
    struct PrefixCase {
        std::string text;  // starts with "/"
        std::optional<std::int64_t> v4;
        std::optional<std::int64_t> v6;
    };
    // The result is the offset past the digits, so /24 gives 3. The limits are 32 and 128, which
    // is why /33 holds for IPv6 alone. A full stop may close a sentence, so "/24." passes, while
    // /24.1 with a digit behind the dot does not.
    const PrefixCase prefixes[] = {
        {"/24", 3, 3},
        {"/0", 2, 2},
        {"/32", 3, 3},
        {"/24 x", 3, 3},
        {"/24.", 3, 3},
        {"/33", std::nullopt, 3},
        {"/05", std::nullopt, std::nullopt},
        {"/24/", std::nullopt, std::nullopt},
        {"/24a", std::nullopt, std::nullopt},
        {"/24-", std::nullopt, std::nullopt},
        {"/24.1", std::nullopt, std::nullopt},
        {"/64", std::nullopt, 3},
        {"/128", std::nullopt, 4},
        {"/129", std::nullopt, std::nullopt},
        {"/064", std::nullopt, std::nullopt},
        {"/", std::nullopt, std::nullopt},
        {"/x", std::nullopt, std::nullopt},
    };
    for (const auto& c : prefixes) {
        EXPECT_EQ(parseIPv4PrefixLength(c.text, 0), c.v4) << c.text;
        EXPECT_EQ(parseIPv6PrefixLength(c.text, 0), c.v6) << c.text;
    }
}

TEST(HostValidationTest, ValidatesIPv6Literals) {
    struct Case {
        std::string text;
        bool withZone;     // allowZone true, requireDigit false
        bool bareInText;   // allowZone true, requireDigit true
        bool withoutZone;  // allowZone false, requireDigit false
    };
    // An IPv4 tail stands for two groups: after six groups it makes eight, after seven it makes
    // nine and fails. A double colon may appear once and fills in for missing groups, so seven
    // groups without one are too few. Asking for a digit turns away dead::beef. A zone must not be
    // empty, so %25 with nothing behind it fails. The longest form takes 6 * 5 + 15 = 45 bytes.
    const Case cases[] = {
        {"::1", true, true, true},
        {"::", true, false, true},
        {"fe80::1", true, true, true},
        {"abc::def", true, false, true},
        {"dead::beef", true, false, true},
        {"1:2:3:4:5:6:7:8", true, true, true},
        {"1:2:3:4:5:6:7", false, false, false},
        {"1:2:3:4:5:6:7:8:9", false, false, false},
        {"1::2::3", false, false, false},
        {"1:::2", false, false, false},
        {":1::2", false, false, false},
        {"1::", true, true, true},
        {"12345::1", false, false, false},
        {"::ffff:1.2.3.4", true, true, true},
        {"::ffff:1.2.3.4:1", false, false, false},
        {"1:2:3:4:5:6:1.2.3.4", true, true, true},
        {"1:2:3:4:5:6:7:1.2.3.4", false, false, false},
        {"fe80::1%en0", true, true, false},
        {"fe80::1%25en0", true, true, false},
        {"fe80::1%", false, false, false},
        {"fe80::1%25", false, false, false},
        {"fe80::1%e/n", false, false, false},
        {"g::1", false, false, false},
        {"1:2", false, false, false},
        {":", false, false, false},
        {"1:2:3:4:5:6:7:8:", false, false, false},
        {"0000:0000:0000:0000:0000:0000:0000:0000", true, true, true},
        {"0000:0000:0000:0000:0000:0000:255.255.255.255", true, true, true},  // 45 bytes
        {"0000:0000:0000:0000:0000:0000:255.255.255.255x", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidIPv6(c.text, 0, size(c.text), true, false), c.withZone) << c.text;
        EXPECT_EQ(isValidIPv6(c.text, 0, size(c.text), true, true), c.bareInText) << c.text;
        EXPECT_EQ(isValidIPv6(c.text, 0, size(c.text), false, false), c.withoutZone) << c.text;
    }
}

// A missing digit and a bad number are told apart because they matter differently to a host: in
// the portAfterHost test below, a bare colon leaves the host standing, while :0 or :80a drops it.
TEST(HostValidationTest, ParsesPortsAndTellsAMissingDigitApart) {
    struct Case {
        std::string text;  // starts with ":"
        PortStatus status;
        int value;
    };
    // A colon after the number is accepted in ":80:" but not in :80:1, where a digit follows it.
    // Values run from 1 to 65535, and a leading zero is refused even when the number would fit.
    const Case cases[] = {
        {":80", PortStatus::valid, 80},     {":65535", PortStatus::valid, 65535},
        {":80/x", PortStatus::valid, 80},   {":80:", PortStatus::valid, 80},
        {":80.5", PortStatus::valid, 80},   {":80-", PortStatus::valid, 80},
        {":1", PortStatus::valid, 1},       {":", PortStatus::noDigit, 0},
        {":x", PortStatus::noDigit, 0},     {": 80", PortStatus::noDigit, 0},
        {":080", PortStatus::invalid, 0},   {":0", PortStatus::invalid, 0},
        {":65536", PortStatus::invalid, 0}, {":123456", PortStatus::invalid, 0},
        {":80a", PortStatus::invalid, 0},   {":80_", PortStatus::invalid, 0},
        {":80:1", PortStatus::invalid, 0},
    };
    for (const auto& c : cases) {
        const PortParse result = parsePort(c.text, 0);
        EXPECT_EQ(result.status, c.status) << c.text;
        if (c.status == PortStatus::valid) {
            EXPECT_EQ(result.value, c.value) << c.text;
            // One byte for the colon plus the digits, so :65535 ends at 6. Counting the digits of
            // the value works because leading zeros are refused.
            EXPECT_EQ(result.end, 1 + static_cast<std::int64_t>(std::to_string(c.value).size())) << c.text;
        }
    }
}

// The host ends at byte 4 of each text ("host").
TEST(HostValidationTest, PortAfterHostKeepsDropsOrTakesThePort) {
    struct Case {
        std::string text;
        bool kept;
        std::optional<int> port;
        std::int64_t end;
    };
    // host:8080/x takes the port and ends at 4 + 5 = 9. A colon without digits keeps the host and
    // ends at 4, before the colon. A bad number gives no result at all, and the port and end of
    // such rows are not read.
    const Case cases[] = {
        {"host", true, std::nullopt, 4},      {"host/x", true, std::nullopt, 4},
        {"host:", true, std::nullopt, 4},     {"host: x", true, std::nullopt, 4},
        {"host:8080/x", true, 8080, 9},       {"host:80", true, 80, 7},
        {"host:0", false, std::nullopt, 0},   {"host:99999", false, std::nullopt, 0},
        {"host:80a", false, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto result = portAfterHost(c.text, 4);
        ASSERT_EQ(result.has_value(), c.kept) << c.text;
        if (result) {
            EXPECT_EQ(result->port, c.port) << c.text;
            EXPECT_EQ(result->end, c.end) << c.text;
        }
    }
}

TEST(HostValidationTest, UsableHostsAndHostRanges) {
    struct Case {
        std::string text;
        bool usable;
        std::string host;  // empty: no host range
    };
    // Being usable and having a range are separate answers: a bracketed address is usable without
    // a range, while "-" and "example.com." have a range but are not usable. The user part ends at
    // the last at sign, and the port and path stay out of the range.
    const Case cases[] = {
        {"example.com/x", true, "example.com"},
        {"user@example.com:80/x", true, "example.com"},
        {"a@b@host.com", true, "host.com"},
        {"[::1]:80", true, ""},
        {"[::1", false, ""},
        {"[", false, ""},
        {"-", false, "-"},
        {"-:80", false, "-"},
        {":80", false, ""},
        {".example.com", false, ".example.com"},
        {"example.com.", false, "example.com."},
        {"\xC3\xA9.com", true, "\xC3\xA9.com"},
        {"user@/x", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasUsableHost(c.text, 0, size(c.text)), c.usable) << c.text;
        const auto range = hostRangeOfAuthority(c.text, 0, size(c.text));
        if (c.host.empty()) {
            EXPECT_FALSE(range.has_value()) << c.text;
        } else {
            ASSERT_TRUE(range.has_value()) << c.text;
            EXPECT_EQ(c.text.substr(static_cast<std::size_t>(range->start),
                                    static_cast<std::size_t>(range->end - range->start)),
                      c.host);
        }
    }
}

TEST(HostValidationTest, ClassifiesSchemelessHostsAndPorts) {
    struct Case {
        std::string text;
        bool usable;
        HostKind kind = HostKind::domain;
        std::optional<int> port;
        std::string domain;  // the reported name; empty: none
    };
    // A port gives an unlisted ending the kind address: example.zz alone is a domain,
    // example.zz:8080 an address, and example.c1 needs its port to pass at all. An IPv4 address
    // with a bare prefix length is refused, but a further path or a port before the slash makes
    // the same digits a path. Among names that look like files, readme.md passes with a non-empty
    // path, while README.md and notes.txt are refused even then.
    const Case cases[] = {
        {"localhost:3000", true, HostKind::address, 3000, ""},
        {"LOCALHOST", true, HostKind::address, std::nullopt, ""},
        {"[fe80::1%en0]:8080", true, HostKind::address, 8080, ""},
        {"[::1]", true, HostKind::address, std::nullopt, ""},
        {"[::1]/x", true, HostKind::address, std::nullopt, ""},
        {"[::1", false, HostKind::domain, std::nullopt, ""},
        {"[::1]x", false, HostKind::domain, std::nullopt, ""},
        {"[::1]:", false, HostKind::domain, std::nullopt, ""},
        {"[zz]", false, HostKind::domain, std::nullopt, ""},
        {"example.com:0", false, HostKind::domain, std::nullopt, ""},
        {"example.com:70000", false, HostKind::domain, std::nullopt, ""},
        {"host:8080x", false, HostKind::domain, std::nullopt, ""},
        {"host:", false, HostKind::domain, std::nullopt, ""},
        {":80", false, HostKind::domain, std::nullopt, ""},
        {"192.168.1.1/24", false, HostKind::domain, std::nullopt, ""},
        {"192.168.1.1/24/x", true, HostKind::address, std::nullopt, "192.168.1.1"},
        {"192.168.1.1:8080/24", true, HostKind::address, 8080, "192.168.1.1"},
        {"10.0.0.1", true, HostKind::address, std::nullopt, "10.0.0.1"},
        {"nas.local", true, HostKind::address, std::nullopt, "nas.local"},
        {"\xE4\xBE\x8B\xE5\xAD\x90.\xE6\xB5\x8B\xE8\xAF\x95", true, HostKind::domain, std::nullopt, ""},
        {"\xE4\xBE\x8B\xE5\xAD\x90.local:81", true, HostKind::address, 81, ""},
        {"\xE4\xBE\x8B\xE5\xAD\x90", false, HostKind::domain, std::nullopt, ""},
        {"\xE4\xBE\x8B..\xE5\xAD\x90", false, HostKind::domain, std::nullopt, ""},
        {"\xE4\xBE\x8B\xE3\x80\x80.com", false, HostKind::domain, std::nullopt,
         ""},  // ideographic space inside
        {"a_\xE4\xBE\x8B.com", false, HostKind::domain, std::nullopt, ""},
        {"example.zz", true, HostKind::domain, std::nullopt, "example.zz"},
        {"example.zz:8080", true, HostKind::address, 8080, "example.zz"},
        {"build01.corp:8080", true, HostKind::address, 8080, "build01.corp"},
        {"example.c1:8080", true, HostKind::address, 8080, "example.c1"},
        {"example.c1", false, HostKind::domain, std::nullopt, ""},
        {"Example.COM/x", true, HostKind::domain, std::nullopt, "Example.COM"},
        {"user:pw@example.com:443/x", true, HostKind::domain, 443, "example.com"},
        {"Safari.app/x", false, HostKind::domain, std::nullopt, ""},
        {"example.app", true, HostKind::domain, std::nullopt, "example.app"},
        {"notes.txt", false, HostKind::domain, std::nullopt, ""},
        {"notes.txt/x", false, HostKind::domain, std::nullopt, ""},
        {"readme.md/x", true, HostKind::domain, std::nullopt, "readme.md"},
        {"README.md/x", false, HostKind::domain, std::nullopt, ""},
        {"readme.md/", false, HostKind::domain, std::nullopt, ""},
        {"readme.md", false, HostKind::domain, std::nullopt, ""},
        {"readme.md?x", false, HostKind::domain, std::nullopt, ""},
        {"host", false, HostKind::domain, std::nullopt, ""},
        {"", false, HostKind::domain, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto result = classifyHostPort(c.text, 0, size(c.text));
        // Refused rows skip the field checks below, so their kind and port are fillers.
        ASSERT_EQ(result.has_value(), c.usable) << c.text;
        if (!result) {
            continue;
        }
        EXPECT_EQ(result->kind, c.kind) << c.text;
        EXPECT_EQ(result->port, c.port) << c.text;
        // Names come back for ASCII hosts and IPv4 addresses. localhost, bracketed addresses and
        // hosts with letters beyond ASCII succeed without one.
        if (c.domain.empty()) {
            EXPECT_FALSE(result->domainRange.has_value()) << c.text;
        } else {
            ASSERT_TRUE(result->domainRange.has_value()) << c.text;
            EXPECT_EQ(c.text.substr(
                          static_cast<std::size_t>(result->domainRange->start),
                          static_cast<std::size_t>(result->domainRange->end - result->domainRange->start)),
                      c.domain);
        }
    }
}

// escapeZonePercent takes the first percent sign of the string for the start of a zone, wherever
// it stands, while escapeIPv6ZoneIdentifier changes one only inside a closed pair of brackets.
TEST(HostValidationTest, EscapesIPv6ZoneIdentifiers) {
    struct Case {
        std::string text;
        std::string zoneEscaped;
        std::string bracketEscaped;
    };
    // A percent sign followed by 25 and more text counts as escaped already and stays, so a second
    // pass changes nothing. When nothing follows, escapeZonePercent takes 25 for the zone itself,
    // and fe80::1%25 becomes fe80::1%2525.
    const Case cases[] = {
        {"fe80::1%en0", "fe80::1%25en0", "fe80::1%en0"},
        {"fe80::1%25en0", "fe80::1%25en0", "fe80::1%25en0"},
        {"fe80::1%25", "fe80::1%2525", "fe80::1%25"},
        {"no zone", "no zone", "no zone"},
        {"http://[fe80::1%en0]:80/a%b", "http://[fe80::1%25en0]:80/a%b", "http://[fe80::1%25en0]:80/a%b"},
        {"http://[::1]/a%b", "http://[::1]/a%25b", "http://[::1]/a%b"},
        {"http://[fe80::1%25en0]/", "http://[fe80::1%25en0]/", "http://[fe80::1%25en0]/"},
        {"[fe80::1%en0", "[fe80::1%25en0", "[fe80::1%en0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeZonePercent(c.text), c.zoneEscaped) << c.text;
        EXPECT_EQ(escapeIPv6ZoneIdentifier(c.text), c.bracketEscaped) << c.text;
    }
}

TEST(HostValidationTest, PlausibleLinksHaveTheShapeTheirSchemeNeeds) {
    struct Case {
        std::string link;
        bool plausible;
    };
    // Web links need a usable host, with no dot at either end. mailto needs a local part and a
    // domain with an inner dot, magnet a question mark with something after it, and tel a digit.
    // vscode needs the double slash and a non-empty part right behind it, so a third slash there
    // fails. The scheme may be written in capitals.
    const Case cases[] = {
        {"HTTP://Example.com", true},
        {"https://example.com/x", true},
        {"http://[::1]/", true},
        {"http://user@host", true},
        {"http://\xC3\xA9.com", true},
        {"http://.example.com", false},
        {"http://example.com.", false},
        {"http://", false},
        {"http:///x", false},
        {"http://user@/x", false},
        {"http://[::1/", false},
        {"http://-/", false},
        {"http://:80/", false},
        {"mailto:a@x.com", true},
        {"mailto:@x.com", false},
        {"mailto:a@x", false},
        {"mailto:a@.x.com", false},
        {"mailto:a@x.com.", false},
        {"magnet:?xt=urn", true},
        {"magnet:?", false},
        {"magnet:xt", false},
        {"tel:+1 (555) 0100", true},
        {"tel:abc", false},
        {"sms:5", true},
        {"facetime:someone", true},
        {"facetime-audio:", false},
        {"x-apple.systempreferences:com.apple", true},
        {"vscode://file/x", true},
        {"vscode:///x", false},
        {"vscode://", false},
        {"vscode:file", false},
        {"GLIMMET://open", true},
        {"unknown://x", false},
        {"no colon", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPlausibleLink(c.link), c.plausible) << c.link;
    }
}

TEST(HostValidationTest, PrescanSeesOnlyBytesOutsideCoveredRanges) {
    struct Case {
        std::string text;
        // The end offset is exclusive: {0, 4} covers [x]a in the last row, and the dot at byte 4
        // stays visible.
        std::vector<ByteRange> covered;
        LinkFeatureFlags flags;
    };
    // A dot is judged by both neighbours. A letter after it needs something in front, so .a sets
    // nothing. A letter beyond ASCII on one side sets nonASCIIAtDot unless the other side speaks
    // against a name, as an underscore before the dot or a digit after it does.
    const Case cases[] = {
        {"", {}, {}},
        {"a@b", {}, {.atSign = true}},
        {"a:b", {}, {.colon = true}},
        {"see example.com", {}, {.letterAfterDot = true}},
        {"v1.2", {}, {.digitDotDigit = true}},
        {"1.a", {}, {.letterAfterDot = true}},
        {".a", {}, {}},
        {"a.", {}, {}},
        {"a.\xE4\xB8\xAD", {}, {.nonASCIIAtDot = true}},
        {"\xE4\xB8\xAD.a", {}, {.letterAfterDot = false, .nonASCIIAtDot = true}},
        {"\xE4\xB8\xAD.-", {}, {.nonASCIIAtDot = true}},
        {"\xE4\xB8\xAD.1", {}, {}},
        {"_.\xE4\xB8\xAD", {}, {}},
        {"x http://a.b:1@ y", {{2, 16}}, {}},
        {"a.b http://a.b", {{4, 14}}, {.letterAfterDot = true}},
        // The byte next to a covered range is still read as a neighbour.
        {"[x]a.b", {{0, 4}}, {.letterAfterDot = true}},
    };
    for (const auto& c : cases) {
        CoveredRanges covered;
        for (const auto& r : c.covered) {
            covered.append(r);
        }
        // The prescan takes this as an argument, so it has to agree with the text. Where char is
        // signed, bytes from 0x80 up are negative and fail the comparison; an empty text counts as
        // ASCII.
        const bool ascii = std::all_of(c.text.begin(), c.text.end(), [](char ch) { return ch >= 0; });
        EXPECT_EQ(prescanLinkFeatures(c.text, ascii, covered), c.flags) << c.text;
    }
}

}  // namespace
}  // namespace glimmet::URLMatcher
