#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/support/Base64.h"

namespace glimmet {
namespace {

TEST(Base64Test, EncodesWithPadding) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64::encode(c.bytes), c.text) << c.text;
        EXPECT_EQ(base64::decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64Test, DecodesStrictly) {
    const char* const invalid[] = {
        "Zg",        // length not a multiple of 4
        "Zg=",       //
        "Z===",      // one character cannot make a byte
        "Zg==Zg==",  // padding inside
        "=Zg=",      //
        "Zh==",      // left-over bits not zero
        "Zm9=",      //
        "Zm 9v",     // blank
        "Zm9v\n",    // line break
        "Zm-_",      // URL-safe alphabet is the caller's business
        "Zm9\xC3\xA9",
    };
    for (const char* text : invalid) {
        EXPECT_EQ(base64::decode(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace glimmet
