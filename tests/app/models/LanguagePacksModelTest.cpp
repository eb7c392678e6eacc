#include <gtest/gtest.h>

#include "app/models/LanguagePacksModel.h"

namespace glimmet {
namespace {

// A Latin-script language name inside Chinese text is spaced from it; a Chinese one is not.
TEST(LanguagePacksModelTest, ChineseTextsSpaceALatinLanguageName) {
    struct Case {
        const char* target;
        const char* title;
        const char* noPairStart;
    };
    for (const Case& c : {
             Case{"en", "译为 English", "Apertium 没有译为 English 的语言对："},
             Case{"zh-Hans", "译为简体中文", "Apertium 没有译为简体中文的语言对："},
         }) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(LanguagePacksModel::intoTitle(c.target, true), c.title);
        EXPECT_TRUE(LanguagePacksModel::noPairText(c.target, true).starts_with(c.noPairStart))
            << LanguagePacksModel::noPairText(c.target, true);
    }
    EXPECT_EQ(LanguagePacksModel::intoTitle("en", false), "Into English");
}

}  // namespace
}  // namespace glimmet
