#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/actions/SearchTemplate.h"

namespace glimmet {
namespace {

TEST(SearchTemplateTest, ValidatesTemplates) {
    struct Case {
        std::string templateText;
        bool valid;
    };
    const Case cases[] = {
        {"https://www.example.com/search?q=***", true},
        {"https://example.com/search?q={{text}}", true},
        {"  https://example.com/?q=***\n", true},  // trimmed first
        {"https://example.com", true},             // a plain address needs no placeholder
        {"HTTPS://example.com/***", true},
        {"dict://***", true},
        {"mailto:***", true},
        {"x-app://open?text=***", true},
        {"https://[::1]:8080/?q=***", true},
        {"https://[v1.fe80::a]/***", true},
        {"https://user:pw@example.com/***#top", true},
        {"https://example.com/***/%41", true},
        {"foo:?q", true},
        {"foo:#x", true},
        {"", false},
        {" \n\t", false},
        {"https://exa mple.com/?q=***", false},  // blank inside
        {"https://example.com/?q=\t***", false},
        {"http:***", false},  // http needs a host
        {"HTTP:///***", false},
        {"https://:443/***", false},
        {"1abc://example.com/***", false},  // scheme begins with a digit
        {"a_b://example.com/***", false},
        {"//example.com/***", false},  // no scheme
        {"example.com/***", false},
        {"https://example.com/?q={{TEXT}}", false},  // not a placeholder, and a brace needs encoding
        {"https://example.com/?q=%s", false},        // malformed percent sequence
        {"https://example.com/a|b", false},
        {"https://\xE4\xBE\x8B\xE5\xAD\x90.com/?q=***", false},  // non-ASCII host
        {"https://example.com:80a/***", false},
        {"https://[::g]/***", false},
        {"https://[1:2:3:4:5:6:7:8:9]/***", false},
        {"foo:", false},  // a scheme and nothing else
        {"foo://", false},
        {"foo:?", false},
        {"foo:#", false},
        {"\xFF://x", false},  // invalid UTF-8 is repaired, never trusted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchTemplate::isValidTemplate(c.templateText), c.valid) << c.templateText;
    }
}

TEST(SearchTemplateTest, EncodesEveryByteButTheUnreservedOnes) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"aZ09-._~", "aZ09-._~"},
        {"a b", "a%20b"},
        {"+", "%2B"},
        {"/?&=#", "%2F%3F%26%3D%23"},
        {"%", "%25"},
        {"\xE4\xBD\xA0", "%E4%BD%A0"},  // one Chinese character, three bytes
        {"\n\r\t", "%0A%0D%09"},
        {"*{}", "%2A%7B%7D"},
        {std::string("\0x", 2), "%00x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchTemplate::encodeQueryComponent(c.text), c.encoded) << c.text;
    }
}

TEST(SearchTemplateTest, RendersSearchURLs) {
    struct Case {
        std::string templateText;
        std::string query;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        // The query is trimmed and its inner runs of blanks collapse to one %20.
        {"https://s.example/search?q=", "  hello   world \n", "https://s.example/search?q=hello%20world"},
        {"https://s.example/search?q=***", "a\n\tb", "https://s.example/search?q=a%20b"},
        {" https://s.example/?q={{text}} ", "x", "https://s.example/?q=x"},
        // Without a placeholder: "/" unless the template ends in a terminator.
        {"https://s.example/search", "a b", "https://s.example/search/a%20b"},
        {"https://s.example/page#", "x", "https://s.example/page#x"},
        {"https://s.example/?a&", "x", "https://s.example/?a&x"},
        {"https://s.example/x:", "q", "https://s.example/x:q"},
        {"https://s.example/", "q", "https://s.example/q"},
        {"https://s.example/?", "q", "https://s.example/?q"},
        // Both placeholders, left to right; a run of four asterisks leaves one.
        {"https://s.example/?a=***&b={{text}}", "x y", "https://s.example/?a=x%20y&b=x%20y"},
        {"https://s.example/?q=****", "v", "https://s.example/?q=v*"},
        {"https://s.example/?q=***", "a+b/c?d&e=f#g", "https://s.example/?q=a%2Bb%2Fc%3Fd%26e%3Df%23g"},
        {"dict://***", "\xE4\xBD\xA0\xE5\xA5\xBD", "dict://%E4%BD%A0%E5%A5%BD"},
        {"http://***/", "example.org", "http://example.org/"},
        {"***:x", "mailto", "mailto:x"},
        // Refusals.
        {"https://s.example/?q=***", "", std::nullopt},
        {"https://s.example/?q=***", " \n\t\xE3\x80\x80", std::nullopt},  // blanks only
        {"", "x", std::nullopt},
        {"https://s.exa mple/?q=***", "x", std::nullopt},
        {"http:***", "x", std::nullopt},
        {"1ab://***", "x", std::nullopt},
        {"https://s.example/?q={{TEXT}}", "x", std::nullopt},
        {"https://s.example/?q=\xC3\xA9***", "x", std::nullopt},
        {"***://x", "a b", std::nullopt},  // the query would make a broken scheme
        {"***://x", "9z", std::nullopt},   // or one that begins with a digit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchTemplate::render(c.templateText, c.query), c.url)
            << c.templateText << " | " << c.query;
    }
}

TEST(SearchTemplateTest, FillsCustomTemplatesAsTheyStand) {
    struct Case {
        std::string templateText;
        std::string text;
        bool urlEncode;
        std::string expected;
    };
    const Case cases[] = {
        {"x-app://open?t=***", "a b\nc", false, "x-app://open?t=a b\nc"},
        {"x-app://open?t=***", "a b\nc", true, "x-app://open?t=a%20b%0Ac"},
        {"  x://***  ", " t ", false, "  x:// t   "},  // neither trimmed nor normalised
        {"x://{{text}}/***", "v", false, "x://v/v"},
        {"x://{{TEXT}}", "v", false, "x://{{TEXT}}"},
        {"no placeholder", "v", true, "no placeholder"},
        {"a***b", "{{text}}***", false, "a{{text}}***b"},  // the value is never scanned again
        {"{{text}***", "v", false, "{{text}v"},
        {"*****", "v", false, "v**"},
        {"", "v", false, ""},
        {"***", "", true, ""},
        // A combining mark joins the last asterisk into another character.
        {"***\xCC\x81", "X", false, "***\xCC\x81"},
        {"****\xCC\x81", "X", false, "X*\xCC\x81"},
        {"\xE4\xBD\xA0***", "X", false, "\xE4\xBD\xA0X"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchTemplate::renderCustomTemplate(c.templateText, c.text, c.urlEncode), c.expected)
            << c.templateText << " | " << c.text;
    }
}

}  // namespace
}  // namespace glimmet
