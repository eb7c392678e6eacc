/*
 * Drives a search engine drawer through the shared drawer fixture and checks the rows, the form
 * for a new engine and the picker for the active one. Tests seed or keep the engine list, open the
 * drawer, act on widgets found by name, and read the outcome from the fake's configuration and
 * notice. After an action that rebuilds the page, widgets have to be looked up again.
 */
#include "app/pages/DeleteIconButton.h"
#include "app/pages/SearchEngineDrawer.h"
#include "tests/app/pages/DrawerPageFixture.h"

namespace glimmet {
namespace {

class SearchEngineDrawerTest : public testing_support::DrawerPageFixture {};

TEST_F(SearchEngineDrawerTest, RowsShowActiveCustomAndTheLockedLastSwitch) {
    // The first engine is enabled and active, the second is disabled and can be deleted, so one
    // drawer shows both kinds of row.
    surface.configValue.searchEngines = {{"google", "Google", "https://www.google.com/search?q=***", true},
                                         {"custom.x", "Mine", "https://mine.example/?q=***", false}};
    surface.configValue.activeSearchEngineID = "google";
    openDrawer(ActionKind::search);
    ASSERT_NE(find<SearchEngineDrawer>("drawer.search"), nullptr);
    EXPECT_NE(find<GlimmetBadge>("activeBadge.google"), nullptr);
    EXPECT_EQ(find<GlimmetButton>("setActive.google"), nullptr);
    EXPECT_NE(find<GlimmetButton>("setActive.custom.x"), nullptr);
    EXPECT_EQ(find<DeleteIconButton>("deleteEngine.google"), nullptr);
    EXPECT_NE(find<DeleteIconButton>("deleteEngine.custom.x"), nullptr);
    // Google is the only enabled engine, and switching it off would leave none, so its switch is
    // locked. The lock lifts below once the second engine is enabled.
    EXPECT_FALSE(find<GlimmetSwitch>("engineSwitch.google")->isEnabled());
    EXPECT_TRUE(find<GlimmetSwitch>("engineSwitch.custom.x")->isEnabled());
    auto* picker = find<DrawerMenuPicker>("enginePicker");
    // The disabled engine is missing from the picker, which offers enabled ones.
    EXPECT_EQ(pickerTitles(*picker), QStringList{"Google"});

    // Set Active on the disabled engine enables it and makes it active.
    find<GlimmetButton>("setActive.custom.x")->click();
    settle();
    EXPECT_EQ(surface.configValue.activeSearchEngineID, "custom.x");
    EXPECT_TRUE(surface.configValue.searchEngines[1].enabled);
    EXPECT_NE(find<GlimmetBadge>("activeBadge.custom.x"), nullptr);
    EXPECT_TRUE(find<GlimmetSwitch>("engineSwitch.google")->isEnabled());

    find<DeleteIconButton>("deleteEngine.custom.x")->click();
    settle();
    EXPECT_EQ(surface.configValue.searchEngines.size(), 1u);
    EXPECT_EQ(surface.notice, "Deleted search engine \"Mine\"");
}

TEST_F(SearchEngineDrawerTest, TheTemplateLineFollowsTypingAndTheFormSurvivesRebuilds) {
    openDrawer(ActionKind::search);
    auto* add = find<GlimmetButton>("addEngine");
    EXPECT_FALSE(find<QWidget>("templateLine")->isVisible());
    type("newEngineName", "Perplexity");
    // The blank inside the query makes this template invalid; the same address without those
    // letters is accepted further down.
    type("newEngineTemplate", "https://www.perplexity.ai/search?q=a b");
    EXPECT_TRUE(find<QWidget>("templateLine")->isVisible());
    EXPECT_EQ(find<QLabel>("templateText")->text(),
              "Invalid URL template. Example: https://www.google.com/search?q=***");
    // Nothing has been settled since the button was looked up, so the pointer still holds. After
    // the rebuild it is fetched afresh.
    EXPECT_FALSE(add->isEnabled());
    // Return with an invalid template does nothing and keeps both drafts.
    QTest::keyClick(find<QLineEdit>("newEngineTemplate"), Qt::Key_Return);
    settle();
    // Comparing with the presets shows that no engine was added without fixing their number here.
    EXPECT_EQ(surface.configValue.searchEngines.size(), SearchEngineConfig::defaultPresets().size());

    // A settings change elsewhere rebuilds the page: the drafts stay.
    surface.updateConfig([](AppConfig& c) { c.capsuleSkin = CapsuleSkin::liquidGlass; });
    settle();
    EXPECT_EQ(find<QLineEdit>("newEngineName")->text(), "Perplexity");
    EXPECT_EQ(find<QLineEdit>("newEngineTemplate")->text(), "https://www.perplexity.ai/search?q=a b");

    // A template without the placeholder is accepted as a prefix, only with advice. The text line
    // tells the three results apart: invalid, prefix and full template.
    type("newEngineTemplate", "https://www.perplexity.ai/search?q=");
    EXPECT_EQ(find<QLabel>("templateText")->text(),
              "Valid URL prefix (adding *** is recommended to place the query)");
    type("newEngineTemplate", "https://www.perplexity.ai/search?q=***");
    EXPECT_EQ(find<QLabel>("templateText")->text(),
              "Valid URL template — selected text replaces *** with RFC 3986 encoding");
    ASSERT_TRUE(find<GlimmetButton>("addEngine")->isEnabled());
    find<GlimmetButton>("addEngine")->click();
    settle();
    EXPECT_EQ(surface.configValue.searchEngines.back().name, "Perplexity");
    EXPECT_EQ(surface.notice, "Added search engine \"Perplexity\"");
    // A successful addition empties the form, and the template line hides with it, as before the
    // first keystroke.
    EXPECT_EQ(find<QLineEdit>("newEngineName")->text(), "");
    EXPECT_FALSE(find<QWidget>("templateLine")->isVisible());
}

TEST_F(SearchEngineDrawerTest, ThePickerChoosesTheActiveEngine) {
    openDrawer(ActionKind::search);
    auto* picker = find<DrawerMenuPicker>("enginePicker");
    // Looked up by title so that the order of the presets does not matter. findText gives -1 when
    // nothing matches, and the assertion stops the test before that is used as an index.
    const int bing = picker->findText("Bing");
    ASSERT_GE(bing, 0);
    picker->choose(bing);
    settle();
    EXPECT_EQ(surface.configValue.activeSearchEngineID, "bing");
}

}  // namespace
}  // namespace glimmet
