/*
 * Checks how a typed server address is normalised, which status row it produces and when it counts
 * as an unsaved change. Normalising returns either a usable http or https address or nothing, and
 * the status row shows that result as a search preview. The comparison with the saved address uses
 * the trimmed draft, not the normalised one, so the two notions must be kept apart.
 */
#include <gtest/gtest.h>

#include "app/models/PallidoAddressModel.h"

namespace glimmet {
namespace {

using PallidoAddressModel::Status;

TEST(PallidoAddressModelTest, NormalisesWhatItAcceptsAndRefusesTheRest) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"  nas.local:8090  ", "http://nas.local:8090"},
        {"//nas.local:8090", "http://nas.local:8090"},
        {"http://nas.local:8090///", "http://nas.local:8090"},
        {"HTTPS://Nas.local", "HTTPS://Nas.local"},
        {"https://nas.local/media/?x=1#top", "https://nas.local/media/?x=1#top"},
        {"192.168.1.2", "http://192.168.1.2"},
        {"ftp://nas.local", std::nullopt},
        {"http://nas .local", std::nullopt},
        {"nas\tlocal", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"///", std::nullopt},
        // A scheme alone is no address: the slashes must not become a host named after it.
        {"https://", std::nullopt},
        {"http://", std::nullopt},
        {"HTTP:///", std::nullopt},
        {"https:/nas", std::nullopt},
        {"https:", std::nullopt},
        {"mailto:me@nas.local", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PallidoAddressModel::normalizedBaseURL(c.input), c.expected) << c.input;
    }
}

TEST(PallidoAddressModelTest, StatusRowFollowsDraftSavedAddressAndTheActionSwitch) {
    struct Case {
        const char* draft;
        const char* saved;
        bool enabled;
        Status status;
        const char* english;
        std::optional<std::string> tag;
    };
    // The first draft normalises to exactly the saved address and is still unsaved, because the
    // typed text differs. The tag appends "/?q=***" to the normalised draft.
    const Case cases[] = {
        {"nas.local:8090", "http://nas.local:8090", false, Status::unsaved,
         "Click Save URL to apply:", "http://nas.local:8090/?q=***"},
        {" http://nas.local:8090 ", "http://nas.local:8090", false, Status::saved,
         "Search URL:", "http://nas.local:8090/?q=***"},
        // The comparison does not normalise: a trailing slash is a change.
        {"http://nas.local:8090/", "http://nas.local:8090", false, Status::unsaved,
         "Click Save URL to apply:", "http://nas.local:8090/?q=***"},
        {"https://", "", true, Status::invalid, "Invalid URL — enter an http:// or https:// address",
         std::nullopt},
        {"  ", "http://nas.local", true, Status::missing,
         "Set a Pallido base URL above for the Pallido button to appear on selections.", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto row = PallidoAddressModel::statusRow(c.draft, c.saved, c.enabled, false);
        ASSERT_TRUE(row.has_value()) << c.draft;
        EXPECT_EQ(row->status, c.status) << c.draft;
        EXPECT_EQ(row->text, c.english) << c.draft;
        EXPECT_EQ(row->tag, c.tag) << c.draft;
        // The preview is dimmed while it shows an address that has not been saved.
        EXPECT_EQ(row->tagMuted, c.status == Status::unsaved) << c.draft;
    }
    // An empty draft gives a row only while the action is enabled; here it is off, so there is
    // none.
    EXPECT_FALSE(PallidoAddressModel::statusRow("", "http://nas.local", false, false).has_value());
    EXPECT_EQ(PallidoAddressModel::statusRow("x y", "", false, true)->text,
              "地址格式无效，请输入 http:// 或 https:// 开头的服务地址");
}

TEST(PallidoAddressModelTest, SaveIsOfferedForAValidChangeOnly) {
    // A blank draft is valid although it normalises to nothing, which lets the address be cleared.
    EXPECT_TRUE(PallidoAddressModel::isDraftValid("  "));
    EXPECT_FALSE(PallidoAddressModel::isDraftValid("ftp://x"));
    EXPECT_FALSE(PallidoAddressModel::hasUnsavedDraft(" http://a ", "http://a"));
    // Letter case counts as a change, even in the scheme; outer spaces do not.
    EXPECT_TRUE(PallidoAddressModel::hasUnsavedDraft("HTTP://a", "http://a"));
}

}  // namespace
}  // namespace glimmet
