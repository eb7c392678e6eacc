/*
 * Pins what is fixed for each ActionKind: its stored name, its default icon, whether it is
 * built-in configurable, and its JSON form. The tests compare hand-written tables with allCases,
 * so a new kind fails here until it has a name and a row. Names are checked in both directions,
 * from kind to text and back, because saved data depends on them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/model/ActionKind.h"
#include "core/support/JsonFields.h"

namespace glimmet {
namespace {

using json::Json;

TEST(ActionKindTest, StoredNamesAreExactAndInDeclarationOrder) {
    // The position in this list is part of the check. revealInFinder is the stored name of
    // revealInFileManager, so renaming an enumerator must not change the text.
    const char* expected[] = {"spelling", "math",          "colorPreview", "openLink",      "revealInFinder",
                              "cut",      "copy",          "paste",        "translate",     "askAI",
                              "polish",   "search",        "terminal",     "reminders",     "dictionary",
                              "qrCode",   "textTransform", "ruvoRule",     "pallidoSearch", "custom"};
    const auto& cases = allCases<ActionKind>();
    // This has to stop the test on a mismatch, because the loop indexes expected by the number of
    // cases and could read past its end.
    ASSERT_EQ(cases.size(), std::size(expected));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rawValue(cases[i]), expected[i]);
        EXPECT_EQ(fromRawValue<ActionKind>(expected[i]), cases[i]);
        EXPECT_FALSE(defaultSystemImage(cases[i]).empty()) << expected[i];
    }
    EXPECT_EQ(cases.back(), ActionKind::custom);
}

TEST(ActionKindTest, RefusesNamesThatAreNotExactlyStored) {
    // Near misses cover letter case, spaces on either side and a valid name with a suffix. Nothing
    // is trimmed or folded, and a prefix match is not enough.
    for (const char* name : {"Copy", "", " copy", "copy ", "ruvorule", "Custom", "spelling:x"}) {
        EXPECT_EQ(fromRawValue<ActionKind>(name), std::nullopt) << name;
    }
    EXPECT_EQ(fromRawValue<ActionKind>("ruvoRule"), ActionKind::ruvoRule);
}

TEST(ActionKindTest, IconsAndConfigurability) {
    struct Case {
        ActionKind kind;
        const char* icon;
        // False only for custom, the last row.
        bool configurable;
    };
    const Case cases[] = {
        {ActionKind::spelling, "textformat.abc.dottedunderline", true},
        {ActionKind::math, "equal.circle", true},
        {ActionKind::colorPreview, "paintpalette", true},
        {ActionKind::openLink, "link", true},
        {ActionKind::revealInFileManager, "folder", true},
        {ActionKind::cut, "scissors", true},
        {ActionKind::copy, "doc.on.doc", true},
        {ActionKind::paste, "doc.on.clipboard", true},
        {ActionKind::translate, "translate", true},
        {ActionKind::askAI, "sparkles", true},
        {ActionKind::polish, "wand.and.stars", true},
        {ActionKind::search, "magnifyingglass", true},
        {ActionKind::terminal, "terminal", true},
        {ActionKind::reminders, "checklist", true},
        {ActionKind::dictionary, "book.closed", true},
        {ActionKind::qrCode, "qrcode", true},
        {ActionKind::textTransform, "textformat", true},
        {ActionKind::ruvoRule, "sailboat", true},
        {ActionKind::pallidoSearch, "film", true},
        {ActionKind::custom, "bolt", false},
    };
    // Forces a row for a newly added kind, which the loop below would otherwise skip silently.
    ASSERT_EQ(std::size(cases), allCases<ActionKind>().size());
    for (const auto& c : cases) {
        EXPECT_EQ(defaultSystemImage(c.kind), c.icon) << rawValue(c.kind);
        EXPECT_EQ(isBuiltInConfigurable(c.kind), c.configurable) << rawValue(c.kind);
    }
    // Walks allCases instead of the table above, so uniqueness covers every kind. The set holds
    // views, so the icon text must outlive it.
    std::set<std::string_view> icons;
    for (const ActionKind kind : allCases<ActionKind>()) {
        icons.insert(defaultSystemImage(kind));
    }
    EXPECT_EQ(icons.size(), allCases<ActionKind>().size()) << "two kinds share an icon";
}

TEST(ActionKindTest, JsonIsTheStoredNameOnly) {
    EXPECT_EQ(json::encode(ActionKind::askAI), Json("askAI"));
    EXPECT_EQ(json::decodeValue<ActionKind>(Json("qrCode")), ActionKind::qrCode);
    // 15 is the zero-based position of qrCode in the case order, yet the number is refused: only
    // the name counts. A valid name inside an array is refused as well, and each failure gives
    // nullopt.
    for (const Json& bad : {Json("QRCode"), Json(15), Json(nullptr), Json::array({"copy"})}) {
        EXPECT_EQ(json::decodeValue<ActionKind>(bad), std::nullopt) << bad.dump();
    }
}

}  // namespace
}  // namespace glimmet
