/*
 * Pins the word tables, punctuation scalars and byte sets that link scanning reads, so a change to
 * a table needs a matching change here. Accessors hand out each TokenSet by reference, and the
 * tests compare its listed members with what lookup finds and with the packed and long forms
 * derived from them. Byte sets are compared with a written-out alphabet over all 256 byte values.
 * The tests share nothing but the tables, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {
namespace {

// The lookups walk whatever a table lists, so only the written sizes notice a dropped or added
// word. Adding a word means raising the number in its row.
TEST(URLMatcherTablesTest, SetsHoldEveryListedMember) {
    struct Case {
        const char* name;
        const TokenSet& set;
        std::size_t size;
    };
    const Case cases[] = {
        {"supportedCustomSchemes", supportedCustomSchemes(), 64},
        {"remoteSchemes", remoteSchemes(), 6},
        {"appSchemes", appSchemes(), 48},
        {"fileExtensions", fileExtensions(), 111},
        {"ambiguousTLDs", ambiguousTLDs(), 7},
        {"knownTLDs", knownTLDs(), 216},
        {"localSuffixes", localSuffixes(), 7},
        {"idnTLDs", idnTLDs(), 29},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set.size(), c.size) << c.name;
        // A count alone can hide a repeat: if one of the 64 schemes were overwritten by a copy of
        // another, the list would still have 64 entries while this set held 63.
        const std::set<std::string> distinct(c.set.members().begin(), c.set.members().end());
        EXPECT_EQ(distinct.size(), c.size) << c.name << " has a repeated member";
        for (const auto& m : c.set.members()) {
            EXPECT_TRUE(c.set.containsText(m)) << c.name << " " << m;
            EXPECT_TRUE(c.set.contains(m)) << c.name << " " << m;
        }
    }
    EXPECT_EQ(trailingPunctuationScalars().size(), 24U);
}

TEST(URLMatcherTablesTest, EveryMemberIsInExactlyOneDerivedForm) {
    // A lost key (two short members folding to one) or a long member missing from the long form
    // would make a scanner miss a word.
    struct Case {
        const char* name;
        const TokenSet& set;
        // Members kept in the long form instead of as packed keys. Those named in the rows below
        // have nine bytes or more, such as xcodeproj.
        std::size_t longMembers;
    };
    const Case cases[] = {
        {"supportedCustomSchemes", supportedCustomSchemes(), 9},
        {"remoteSchemes", remoteSchemes(), 0},
        {"appSchemes", appSchemes(), 8},  // the nine above without x-apple.systempreferences
        {"fileExtensions", fileExtensions(),
         5},                                    // xcodeproj, xcworkspace, storyboard, entitlements, framework
        {"knownTLDs", knownTLDs(), 2},          // solutions, marketing
        {"localSuffixes", localSuffixes(), 2},  // localhost, localdomain
        {"ambiguousTLDs", ambiguousTLDs(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set.longCount(), c.longMembers) << c.name;
        // For supportedCustomSchemes, 9 long members leave 55 packed keys, and 55 + 9 = 64. If two
        // short words shared a key, 54 would remain and the sum would be 63.
        EXPECT_EQ(c.set.packed().size() + c.set.longCount(), c.set.size()) << c.name;
    }
}

TEST(URLMatcherTablesTest, SchemesAndTheirForms) {
    EXPECT_TRUE(supportedCustomSchemes().containsText("ruvo"));
    EXPECT_TRUE(supportedCustomSchemes().containsText("glimmet"));
    EXPECT_TRUE(supportedCustomSchemes().containsText("x-apple.systempreferences"));
    EXPECT_EQ(supportedCustomSchemes().members().front(), "http");
    EXPECT_EQ(supportedCustomSchemes().members().back(), "onepassword");
    // Every app and remote scheme is also openable.
    for (const auto* set : {&appSchemes(), &remoteSchemes()}) {
        for (const auto& m : set->members()) {
            // The two tables hold at most 48 + 6 = 54 words between them, so at least 10 of the 64
            // openable schemes are in neither. A scheme added to one of them must be added to the
            // openable table too.
            EXPECT_TRUE(supportedCustomSchemes().containsText(m)) << m;
        }
    }
    EXPECT_TRUE(appSchemes().contains("vscode"));
    EXPECT_TRUE(appSchemes().contains("vscode-insiders"));
    // Case folding has to work in both forms. This word has 15 bytes and is found in the long
    // form, while TELNET below comes from a table without long members and is found by its packed
    // key.
    EXPECT_TRUE(appSchemes().contains("VSCode-Insiders"));
    EXPECT_FALSE(appSchemes().contains("ssh"));
    EXPECT_TRUE(remoteSchemes().contains("TELNET"));
}

TEST(URLMatcherTablesTest, AmbiguousEndingsAndTLDs) {
    EXPECT_TRUE(fileExtensions().contains("rs"));
    EXPECT_TRUE(ambiguousTLDs().contains("rs"));
    // rs is both a file extension and a country ending, so it is listed as ambiguous and kept out
    // of knownTLDs. The loop below holds every ambiguous ending to that, so a hit in knownTLDs
    // rules out an ambiguous one.
    EXPECT_FALSE(knownTLDs().contains("rs"));
    for (const auto& m : ambiguousTLDs().members()) {
        EXPECT_FALSE(knownTLDs().containsText(m)) << m;
    }
    EXPECT_TRUE(knownTLDs().contains("app"));
    EXPECT_FALSE(fileExtensions().contains("app"));
    EXPECT_TRUE(knownTLDs().contains("COM"));
    EXPECT_TRUE(knownTLDs().contains("marketing"));  // the long form
    EXPECT_TRUE(fileExtensions().contains("XcWorkspace"));
    EXPECT_TRUE(localSuffixes().contains("localdomain"));
    // These endings are looked up as UTF-8 in their own script. The escapes spell out the bytes,
    // six here and four on the next line, so the test does not depend on the source encoding.
    EXPECT_TRUE(idnTLDs().containsText("\xE4\xB8\xAD\xE5\x9B\xBD"));  // 中国
    EXPECT_TRUE(idnTLDs().containsText("\xD1\x80\xD1\x84"));          // рф
}

TEST(URLMatcherTablesTest, TrailingPunctuationScalars) {
    for (const char32_t s : {U'.', U',', U'`', U'\u3002', U'\uFF09', U'\u2019', U'\u201D', U'\u300F'}) {
        EXPECT_TRUE(isTrailingPunctuationScalar(s)) << static_cast<std::uint32_t>(s);
    }
    // Opening marks are refused even where the closing partner is accepted, as with U+FF08 and
    // U+FF09. The ASCII closers ) and ] are refused too, since a link can end in them.
    for (const char32_t s : {U')', U']', U'/', U'a', U'\uFF08', U'\u201C', U'\u3010'}) {
        EXPECT_FALSE(isTrailingPunctuationScalar(s)) << static_cast<std::uint32_t>(s);
    }
}

TEST(URLMatcherTablesTest, AllowedByteSets) {
    struct Case {
        const char* name;
        ByteSet set;
        std::string members;
    };
    const std::string alnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Some sets differ by very little: hostContext is ipContext plus the colon, and emailLead is
    // emailLocal plus the slash and the colon.
    const Case cases[] = {
        {"authority", authorityBytes, alnum + "._~:%@[]-"},
        {"trailingStop", trailingStopBytes, ".,;:!?'\">`"},
        {"hostContext", hostContextBytes, alnum + "._:/@-"},
        {"ipContext", ipContextBytes, alnum + "._/@-"},
        {"emailLocal", emailLocalBytes, alnum + "._%+-"},
        {"emailLead", emailLeadBytes, alnum + "._%+/:-"},
    };
    for (const auto& c : cases) {
        // The counter is an int because an unsigned char would wrap from 255 to 0 and never end
        // the loop.
        for (int b = 0; b < 256; ++b) {
            // Bytes from 128 up must be outside every set, so no part of a multi-byte UTF-8
            // character matches. Byte 0 is expected to be absent as well, because
            // std::string::find does not see the terminator.
            const bool expected = b < 128 && c.members.find(static_cast<char>(b)) != std::string::npos;
            EXPECT_EQ(c.set.contains(static_cast<unsigned char>(b)), expected) << c.name << " " << b;
        }
    }
}

TEST(URLMatcherTablesTest, FirstUseFromManyThreadsSeesOneTable) {
    // Sized before the threads start, so each thread writes only its own element and no lock is
    // needed.
    std::vector<const TokenSet*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value, since the loop changes i while earlier threads may still
        // be running.
        threads.emplace_back([&seen, i] { seen[i] = &fileExtensions(); });
    }
    for (auto& t : threads) {
        // Joining makes the writes visible to the reads below, and destroying a std::thread that
        // is still joinable would end the process.
        t.join();
    }
    for (const auto* s : seen) {
        EXPECT_EQ(s, &fileExtensions());
    }
}

}  // namespace
}  // namespace glimmet::URLMatcher
