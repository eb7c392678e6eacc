/*
 * Checks how paths are found in selected text, first through extractPaths as a whole and then
 * through the helpers for tildes, line suffixes, punctuation, file links and scan flags. No test
 * touches the disk: the file check is passed in as a function, and FakeFiles answers it from a
 * fixed set while noting each question. That lets the tests judge which paths come back and also
 * which ones were asked about, and in what order. The expected lists are ordered, so a changed
 * order of results fails too.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/text/PathMatcher.h"

namespace glimmet::PathMatcher {
namespace {

using Paths = std::vector<std::string>;

// A file system of a fixed set of paths; records every question asked.
struct FakeFiles {
    std::set<std::string> existing;
    // Keeps repeats and order, which a set would lose; AsksAboutEachVariantOnceInOrder depends on
    // both.
    std::vector<std::string> asked;

    // The returned function holds a pointer to this object, so the FakeFiles must stay in place
    // and outlive each use of it.
    FileExists test() {
        return [this](const std::string& path) {
            asked.push_back(path);
            return existing.contains(path);
        };
    }
};

// Runs one extraction against a throwaway file system and discards the questions asked. Tests that
// need those build their own FakeFiles or lambda.
Paths extract(const std::string& text, std::set<std::string> existing,
              const std::string& home = "/Users/me") {
    FakeFiles files{std::move(existing), {}};
    return extractPaths(text, home, files.test());
}

// A path is returned in the form that exists, not as written: the tilde is expanded, "/tmp/dir/"
// loses its slash and ":12:3" is cut. Repeats are reported once, at their first place, so "cp
// /tmp/b /tmp/a /tmp/b" gives b and then a. "~user/x" finds nothing although both of its possible
// readings exist.
TEST(PathMatcherTest, FindsExistingPathsInSelections) {
    struct Case {
        std::string text;
        std::set<std::string> existing;
        Paths expected;
    };
    const Case cases[] = {
        {"/tmp/a.txt", {"/tmp/a.txt"}, {"/tmp/a.txt"}},
        {"  /tmp/a.txt \n", {"/tmp/a.txt"}, {"/tmp/a.txt"}},
        {"~", {"/Users/me"}, {"/Users/me"}},
        {"~/x", {"/Users/me/x"}, {"/Users/me/x"}},
        {"~user/x", {"~user/x", "/Users/me/user/x"}, {}},
        {"/usr/bin/env:12:3", {"/usr/bin/env"}, {"/usr/bin/env"}},
        {"/usr/bin/env:12:", {"/usr/bin/env"}, {"/usr/bin/env"}},
        {"/tmp/My\\ File.txt", {"/tmp/My File.txt"}, {"/tmp/My File.txt"}},
        {"(see /tmp/a.txt).", {"/tmp/a.txt"}, {"/tmp/a.txt"}},
        {"/tmp/f(1)", {"/tmp/f(1)"}, {"/tmp/f(1)"}},
        {"see /tmp/f(1).", {"/tmp/f(1)"}, {"/tmp/f(1)"}},
        {"see ~/notes.md, please", {"/Users/me/notes.md"}, {"/Users/me/notes.md"}},
        {"FILE:///tmp/a%20b", {"/tmp/a b"}, {"/tmp/a b"}},
        {"file://localhost/tmp/x", {"/tmp/x"}, {"/tmp/x"}},
        {"open file:///tmp/x.txt, now", {"/tmp/x.txt"}, {"/tmp/x.txt"}},
        {"\"/tmp/My File.txt\"", {"/tmp/My File.txt"}, {"/tmp/My File.txt"}},
        {"run `~/bin/tool` now", {"/Users/me/bin/tool"}, {"/Users/me/bin/tool"}},
        {"/tmp/dir/", {"/tmp/dir"}, {"/tmp/dir"}},
        {"cp /tmp/a /tmp/b", {"/tmp/a", "/tmp/b"}, {"/tmp/a", "/tmp/b"}},
        {"cp /tmp/b /tmp/a /tmp/b", {"/tmp/a", "/tmp/b"}, {"/tmp/b", "/tmp/a"}},
        {"\xE8\xB7\xAF\xE5\xBE\x84\xEF\xBC\x9A/tmp/a\xE3\x80\x82",
         {"/tmp/a"},
         {"/tmp/a"}},  // CJK punctuation
        {"/tmp/a\n/tmp/a", {"/tmp/a"}, {"/tmp/a"}},
        {"/tmp/a\r\n/tmp/b", {"/tmp/a", "/tmp/b"}, {"/tmp/a", "/tmp/b"}},
        {"/tmp/a\xE2\x80\xA8/tmp/b", {"/tmp/a", "/tmp/b"}, {"/tmp/a", "/tmp/b"}},  // U+2028
        {"first\n\n  ~/x  \nlast", {"/Users/me/x"}, {"/Users/me/x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extract(c.text, c.existing), c.expected) << c.text;
    }
}

// Rows such as "price 3/4" and "foo/tmp/a" list as existing the very path that an overeager match
// would pick up, here "/4" and "/tmp/a". The empty result therefore comes from the matching rules
// and not from a missing file.
TEST(PathMatcherTest, RefusesWhatDoesNotStartAPath) {
    struct Case {
        std::string text;
        std::set<std::string> existing;
    };
    const Case cases[] = {
        {"", {"/"}},
        {"/", {"/"}},
        {"//server/share", {"/server/share", "//server/share", "/share"}},
        {"http://x/y", {"/y", "//x/y", "/x/y"}},
        {"foo/tmp/a", {"/tmp/a"}},  // glued to a word
        {"a.b/c", {"/c"}},
        {"price 3/4", {"/4"}},
        {"/tmp/missing", {"/tmp/other"}},
        {"hello world", {"/"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extract(c.text, c.existing), Paths{}) << c.text;
    }
}

// In the first call both the quoted and the shorter bare path exist, so only the preference
// between them can decide the result.
TEST(PathMatcherTest, AQuotedPathWinsOverTheBarePathInsideIt) {
    // The bare match "/tmp/My" starts inside the accepted quoted range and is skipped.
    EXPECT_EQ(extract("open \"/tmp/My File.txt\" now", {"/tmp/My File.txt", "/tmp/My"}),
              Paths{"/tmp/My File.txt"});
    // When the quoted path does not exist, the bare match gets its turn.
    EXPECT_EQ(extract("open \"/tmp/My File.txt\" now", {"/tmp/My"}), Paths{"/tmp/My"});
}

TEST(PathMatcherTest, ReportsNothingWhenNoFileExists) {
    const std::string texts[] = {"/tmp/a", "~", "~/x y", "file:///tmp/a", "\"/a b\" /c `~/d`", "/a\n/b"};
    for (const auto& text : texts) {
        EXPECT_EQ(extractPaths(text, "/Users/me", [](const std::string&) { return false; }), Paths{}) << text;
    }
    // With an empty FileExists the answer is the same as with one that refuses every path.
    EXPECT_EQ(extractPaths("/tmp/a", "/Users/me", FileExists{}), Paths{});  // no test at all
}

// The escape %00 decodes to a NUL, which a std::string can carry but a C string cannot.
TEST(PathMatcherTest, NeverAsksAboutAPathWithAnEscapedNul) {
    // Like a system call, this test reads a path only up to its first NUL.
    std::vector<std::string> asked;
    const FileExists cStringTest = [&](const std::string& path) {
        asked.push_back(path);
        // Building the string from c_str() cuts at the first NUL, so "/etc/passwd" followed by NUL
        // and ".txt" would count as existing if it ever got this far.
        return std::string(path.c_str()) == "/etc/passwd";
    };
    for (const std::string text :
         {"file:///etc/passwd%00.txt", "see file:///etc/passwd%00.txt now", "\"file:///etc/passwd%00\""}) {
        asked.clear();
        EXPECT_EQ(extractPaths(text, "/Users/me", cStringTest), Paths{}) << text;
        // Looks at the questions as well as the result, since a path with a NUL must not reach the
        // file check even if it would be refused afterwards.
        for (const auto& path : asked) {
            EXPECT_EQ(path.find('\0'), std::string::npos) << text;
        }
    }
}

// Only the last variant exists, so all four have to be asked about. The text as written comes
// first, then without ":3", then both again with the backslash removed, which lets a file whose
// name really contains a backslash or ":3" win. The tilde is expanded in all of them.
TEST(PathMatcherTest, AsksAboutEachVariantOnceInOrder) {
    FakeFiles files{{"/Users/me/a b.txt"}, {}};
    EXPECT_EQ(extractPaths("~/a\\ b.txt:3", "/Users/me", files.test()), Paths{"/Users/me/a b.txt"});
    const std::vector<std::string> expected{"/Users/me/a\\ b.txt:3", "/Users/me/a\\ b.txt",
                                            "/Users/me/a b.txt:3", "/Users/me/a b.txt"};
    EXPECT_EQ(files.asked, expected);
}

// Each input is about 50,000 bytes and aims at a pattern that could rescan the rest of the line
// from every start. Only the answers are checked: 17,000 repeats collapse into one path, a run of
// quotes alone gives none, and a quote that is never closed still leaves the bare path after it.
TEST(PathMatcherTest, HostileLinesStayCorrect) {
    std::string many;
    for (int i = 0; i < 17000; ++i) {
        many += " /a";
    }
    EXPECT_EQ(extract(many, {"/a"}), Paths{"/a"});
    const std::string quotes(51000, '"');
    EXPECT_EQ(extract(quotes, {"/"}), Paths{});
    const std::string nested = std::string(25000, '"') + "/a" + std::string(25000, '"');
    EXPECT_EQ(extract(nested, {"/a"}), Paths{"/a"});
    const std::string unclosed = "\"/" + std::string(50000, 'a');
    EXPECT_EQ(extract(unclosed, {"/" + std::string(50000, 'a')}), Paths{"/" + std::string(50000, 'a')});
}

// One trailing slash of the home folder is dropped before joining, so "/Users/me/" does not give a
// double slash. A home of "/" is the edge case: "~/x" becomes "/x", but "~" alone must stay "/"
// and not become empty. A tilde counts only at the front and only when it stands alone or before a
// slash.
TEST(PathMatcherTest, ExpandsTheTilde) {
    struct Case {
        std::string path;
        std::string home;
        std::string expected;
    };
    const Case cases[] = {
        {"~", "/Users/me", "/Users/me"},
        {"~", "/Users/me/", "/Users/me"},
        {"~/x", "/Users/me/", "/Users/me/x"},
        {"~/x", "/", "/x"},
        {"~", "/", "/"},
        {"~/x", "/Users/me//", "/Users/me//x"},  // one slash dropped only
        {"~user/x", "/Users/me", "~user/x"},
        {"/tmp/~/x", "/Users/me", "/tmp/~/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expandTilde(c.path, c.home), c.expected) << c.path << " with " << c.home;
    }
}

// At most two numeric parts are cut, so "a:1:2:3" keeps ":1". A trailing colon goes only together
// with digits before it, and ":12" stays whole because nothing would be left of it.
TEST(PathMatcherTest, StripsLineAndColumnSuffixes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"a/b.txt:12", "a/b.txt"},
        {"a/b.txt:12:5", "a/b.txt"},
        {"a/b.txt:12:", "a/b.txt"},
        {"a/b.txt", "a/b.txt"},
        {"a/b.txt:", "a/b.txt:"},
        {"a/b:x:12", "a/b:x"},
        {":12", ":12"},
        {"a:", "a:"},
        {"12:34", "12"},
        {"a:1:2:3", "a:1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stripLineSuffix(c.text), c.expected) << c.text;
    }
}

// Stops are cut from the end one by one, and a closing bracket only while closers outnumber their
// openers. For "/a(b)])." the stop goes, then ")" as two against one, then "]" as one against
// none; the last ")" is balanced and stays, leaving "/a(b)".
TEST(PathMatcherTest, TrimsTrailingPunctuationButKeepsBalancedBrackets) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"/a.txt.", "/a.txt"},
        {"/a,;:!?'\">`", "/a"},
        {"/a)", "/a"},
        {"/f(1)", "/f(1)"},
        {"/f(1)).", "/f(1)"},
        {"/a]", "/a"},
        {"/a[1]", "/a[1]"},
        {"/a}}", "/a"},
        {"/a\xE3\x80\x82\xEF\xBC\x8C", "/a"},  // ideographic full stop, fullwidth comma
        {"/a\xE2\x80\x9D", "/a"},              // right double quotation mark
        {"/a-", "/a-"},
        {".,", ""},
        {"/a\xD8\x80.", "/a\xD8\x80."},  // a prepended mark makes the stop part of its character
        {"/a\xD8\x80)", "/a\xD8\x80)"},  // and the bracket too
        {"/(a).)", "/(a)"},              // stops cut before the first closer still count it
        {"/a(b)]).", "/a(b)"},
        {"/a[(b)]", "/a[(b)]"},
        {"/a{b}}}.", "/a{b}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimTrailingPathPunctuation(c.text), c.expected) << c.text;
    }
}

TEST(PathMatcherTest, TurnsFileLinksIntoPaths) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"file:///tmp/a%20b", "/tmp/a b"},
        {"FILE:///tmp/x", "/tmp/x"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"file://server/share/x", "/share/x"},
        {"file:///tmp/a.txt#frag", "/tmp/a.txt"},
        {"file:///tmp/a b", "/tmp/a b"},                 // not a URL: textual fallback
        {"file://LOCALHOST/tmp/a b", "/tmp/a b"},        //
        {"file:///tmp/100%", "/tmp/100%"},               // malformed escape kept as written
        {"file:///tmp/%E4%BD%A0", "/tmp/\xE4\xBD\xA0"},  //
        {"file:///tmp/%FF", "/tmp/%FF"},                 // not UTF-8 once decoded
        {"file://", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileURLToPath(c.text), c.expected) << c.text;
    }
}

// Wrapping blanks, quotes and angle brackets go, as do ":3" and ":7:2", and %20 is decoded. The
// tilde stays, since the function is given no home folder.
TEST(PathMatcherTest, NormalizesCandidatesWithoutExpandingOrTesting) {
    EXPECT_EQ(normalizeCandidate("  \"~/a.txt:3\"  "), "~/a.txt");
    EXPECT_EQ(normalizeCandidate("<file:///tmp/a%20b:7:2>"), "/tmp/a b");
    EXPECT_EQ(normalizeCandidate("/plain"), "/plain");
}

// A lone "~" counts as a start but a lone "/" does not, matching the rows for those two texts in
// the extraction tests.
TEST(PathMatcherTest, KnowsPathStarts) {
    EXPECT_TRUE(looksLikePathStart("/a"));
    EXPECT_TRUE(looksLikePathStart("~"));
    EXPECT_TRUE(looksLikePathStart("~/"));
    EXPECT_FALSE(looksLikePathStart("/"));
    EXPECT_FALSE(looksLikePathStart("//a"));
    EXPECT_FALSE(looksLikePathStart("~a"));
    EXPECT_FALSE(looksLikePathStart("a/b"));
    EXPECT_FALSE(looksLikePathStart(""));
}

// Members left out of a designated initializer keep their defaults, so each row also checks the
// flags it does not name. A lone "~" sets containsTilde but not containsPathStart, although
// looksLikePathStart accepts it, so one flag cannot stand in for the other. The ellipsis row
// shares its first two bytes with U+2028 and U+2029, which shows that the third byte must be
// looked at.
TEST(PathMatcherTest, ScansTheBytesThatGateThePatterns) {
    struct Case {
        std::string text;
        PathScanFlags expected;
    };
    const Case cases[] = {
        {"", {}},
        {"/a", {.containsSlash = true, .containsPathStart = true}},
        {"a/b", {.containsSlash = true}},
        {"x-/a", {.containsSlash = true}},
        {"(/a", {.containsSlash = true, .containsPathStart = true}},
        {"/ a", {.containsSlash = true}},
        {"//a", {.containsSlash = true, .containsPathStart = false}},
        {"~", {.containsTilde = true}},
        {"~/a", {.containsSlash = true, .containsTilde = true, .containsPathStart = true}},
        {"a~/a", {.containsSlash = true, .containsTilde = true}},
        {"~/ a", {.containsSlash = true, .containsTilde = true}},
        {"FiLe://x", {.containsSlash = true, .containsFileScheme = true}},
        {"ile://x", {.containsSlash = true}},
        {"'x`\"", {.containsQuote = true}},
        {"a\rb", {.containsLineBreak = true}},
        {"a\xC2\x85"
         "b",
         {.containsLineBreak = true}},
        {"a\xE2\x80\xA9", {.containsLineBreak = true}},
        {"a\xE2\x80\xA6", {}},  // ellipsis
        {"\xEF\xBC\x9A/a", {.containsSlash = true, .containsPathStart = true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scanPathFlags(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace glimmet::PathMatcher
