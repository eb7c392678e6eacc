/*
 * Drives the drawers of ActionsPageModel against a fake control surface, covering the address
 * draft, the search engine form, reminder list access and the link to the AI page. A test acts
 * through drawers() or through the page, then reads the drawer getters or what reached
 * surface.configValue, surface.notice and surface.calls. The fixture wires stateChanged to
 * statePublished, which is how a config change made outside the drawers reaches the draft. The
 * saved address is set before the page model is built and shown, so the first draft can be
 * compared with it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/models/ActionsPageModel.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

class ActionDrawersModelTest : public ::testing::Test {
  protected:
    ActionDrawersModelTest() {
        surface.configValue.language = "en";
        surface.configValue.ecosystem.pallidoBaseURL = "http://nas.local:8090";
        page = std::make_unique<ActionsPageModel>(surface, surface.scheduler());
        // expandedKind is read when the signal arrives, so the drawers learn which drawer is open
        // at that moment and can decide whether a draft is being edited.
        QObject::connect(&surface, &ControlSurface::stateChanged,
                         [this] { page->drawers().statePublished(page->expandedKind()); });
        drawers().pageShown();
    }

    ActionDrawersModel& drawers() { return page->drawers(); }
    void saveAddressElsewhere(const std::string& address) {
        surface.updateConfig([&address](AppConfig& c) { c.ecosystem.pallidoBaseURL = address; });
    }
    // Matches whole recorded strings, so a notice is counted only when its complete text follows
    // "showNotice:".
    std::size_t count(const std::string& call) const { return std::ranges::count(surface.calls, call); }

    testing_support::FakeControlSurface surface;
    // Declared after surface so that it is destroyed first; the model is built on the surface and
    // its scheduler.
    std::unique_ptr<ActionsPageModel> page;
};

TEST_F(ActionDrawersModelTest, TheAddressDraftIsKeptWhileItsDrawerIsOpenAndReloadedWhenOneOpens) {
    EXPECT_EQ(drawers().pallidoURLDraft(), "http://nas.local:8090");
    page->toggleExpanded(ActionKind::pallidoSearch);
    drawers().setPallidoURLDraft("typed.local");
    saveAddressElsewhere("http://other.local");
    EXPECT_EQ(drawers().pallidoURLDraft(), "typed.local");
    // Moving to the other address drawer starts from the saved address.
    page->toggleExpanded(ActionKind::ruvoRule);
    EXPECT_EQ(drawers().pallidoURLDraft(), "http://other.local");
    drawers().setPallidoURLDraft("typed again");
    // Toggling the kind that is already open closes its drawer.
    page->toggleExpanded(ActionKind::ruvoRule);
    // Closed: a change elsewhere replaces the draft.
    saveAddressElsewhere("http://third.local");
    EXPECT_EQ(drawers().pallidoURLDraft(), "http://third.local");
    // Switching the action on with a blank address opens its drawer with the blank address.
    saveAddressElsewhere("");
    // Typed while no drawer is open. The empty draft expected below shows that opening through the
    // switch reloads the saved address, just as toggling does.
    drawers().setPallidoURLDraft("left over");
    page->setActionEnabled(ActionKind::pallidoSearch, true);
    EXPECT_EQ(page->expandedKind(), ActionKind::pallidoSearch);
    EXPECT_EQ(drawers().pallidoURLDraft(), "");
}

TEST_F(ActionDrawersModelTest, SaveStoresTheNormalisedAddressAndRefusesABadOne) {
    page->toggleExpanded(ActionKind::pallidoSearch);
    // A scheme with no host is refused: the saved address and the typed text both stay, and no
    // notice appears.
    drawers().setPallidoURLDraft("https://");
    drawers().savePallidoBaseURL();
    EXPECT_EQ(surface.configValue.ecosystem.pallidoBaseURL, "http://nas.local:8090");
    EXPECT_EQ(drawers().pallidoURLDraft(), "https://");
    EXPECT_FALSE(surface.notice.has_value());

    drawers().setPallidoURLDraft(" //media.local:8096/// ");
    drawers().savePallidoBaseURL();
    EXPECT_EQ(surface.configValue.ecosystem.pallidoBaseURL, "http://media.local:8096");
    EXPECT_EQ(drawers().pallidoURLDraft(), "http://media.local:8096");
    EXPECT_EQ(surface.notice, "Pallido base URL saved");

    // Blank saves the empty address; the draft stays as typed.
    drawers().setPallidoURLDraft("   ");
    // Changed after the draft was typed, so the notice has to take its language at the time of
    // saving.
    surface.configValue.language = "zh-Hans";
    drawers().savePallidoBaseURL();
    EXPECT_EQ(surface.configValue.ecosystem.pallidoBaseURL, "");
    EXPECT_EQ(drawers().pallidoURLDraft(), "   ");
    EXPECT_EQ(surface.notice, "已清空 Pallido 服务地址");

    drawers().setPallidoURLDraft("nas");
    drawers().clearPallidoBaseURL();
    EXPECT_EQ(drawers().pallidoURLDraft(), "");
    // One notice comes from saving the blank draft and one from clearing; both use the same text.
    EXPECT_EQ(count("showNotice:已清空 Pallido 服务地址"), 2u);
}

TEST_F(ActionDrawersModelTest, AddingAnEngineClearsTheFormAndARefusedOneKeepsIt) {
    // A fixed identifier makes the new engine's id predictable. It is given in upper case and
    // expected in lower case after "custom.".
    drawers().makeUuid = [] { return *Uuid::fromString("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"); };
    const auto engines = surface.configValue.searchEngines.size();
    drawers().setNewEngineName(" Perplexity ");
    // This template holds a space and no *** placeholder. It is refused, and the name field keeps
    // even its outer spaces.
    drawers().setNewEngineTemplate("https://www.perplexity.ai/search?q=a b");
    drawers().submitNewSearchEngine();
    EXPECT_EQ(surface.configValue.searchEngines.size(), engines);
    EXPECT_EQ(drawers().newEngineName(), " Perplexity ");

    drawers().setNewEngineTemplate(" https://www.perplexity.ai/search?q=*** ");
    const std::string active = surface.configValue.activeSearchEngineID;
    drawers().submitNewSearchEngine();
    ASSERT_EQ(surface.configValue.searchEngines.size(), engines + 1);
    const SearchEngineConfig& added = surface.configValue.searchEngines.back();
    EXPECT_EQ(added.id, "custom.aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    EXPECT_EQ(added.name, "Perplexity");
    // Adding an engine does not select it.
    EXPECT_EQ(surface.configValue.activeSearchEngineID, active);
    EXPECT_EQ(drawers().newEngineName(), "");
    EXPECT_EQ(drawers().newEngineTemplate(), "");
    EXPECT_EQ(surface.notice, "Added search engine \"Perplexity\"");

    // Made active first, so that deleting it has to move the selection to the first engine in the
    // list.
    drawers().setActiveSearchEngine(added.id);
    drawers().deleteSearchEngine(added.id);
    EXPECT_EQ(surface.notice, "Deleted search engine \"Perplexity\"");
    EXPECT_EQ(surface.configValue.activeSearchEngineID, surface.configValue.searchEngines.front().id);
    // Built-in engines are never deleted, and no notice says so.
    surface.notice.reset();
    drawers().deleteSearchEngine("google");
    EXPECT_FALSE(surface.notice.has_value());
    EXPECT_EQ(surface.configValue.searchEngines.size(), engines);
}

// The surface has a list to offer, but without the service the drawer shows none and authorizing
// neither sends a request nor enters the requesting state. Refreshing still gives its notice.
TEST_F(ActionDrawersModelTest, WithoutATaskListServiceNoAccessIsRequested) {
    surface.reminderLists = {"Inbox"};
    page->toggleExpanded(ActionKind::reminders);
    EXPECT_TRUE(drawers().availableReminderLists().empty());
    drawers().authorizeReminders();
    EXPECT_EQ(count("requestRemindersAccess"), 0u);
    EXPECT_FALSE(drawers().isRequestingRemindersAuth());
    drawers().refreshReminderLists();
    EXPECT_EQ(surface.notice, "Reminder lists refreshed");
}

TEST_F(ActionDrawersModelTest, AScriptedStoreGrantsAccessOnceAndListsLoad) {
    surface.remindersService = true;
    surface.reminderLists = {"Inbox", "Work", "Home"};
    drawers().authorizeReminders();
    // The fake holds the first request open until it is answered, so this second call finds one
    // pending and must not send another.
    drawers().authorizeReminders();
    EXPECT_TRUE(drawers().isRequestingRemindersAuth());
    EXPECT_EQ(count("requestRemindersAccess"), 1u);
    surface.answerRemindersRequest(true);
    EXPECT_FALSE(drawers().isRequestingRemindersAuth());
    EXPECT_EQ(drawers().availableReminderLists(), surface.reminderLists);
    EXPECT_EQ(surface.notice, "Reminders access granted");
    drawers().setReminderList("Work");
    EXPECT_EQ(surface.configValue.reminders.defaultListName, "Work");
}

TEST_F(ActionDrawersModelTest, ARequestAnsweredAfterThePageWentStillShowsItsNotice) {
    surface.remindersService = true;
    drawers().authorizeReminders();
    // The model is gone before the answer arrives, so the notice must not depend on the page or
    // its drawers still existing.
    page.reset();
    surface.answerRemindersRequest(false);
    EXPECT_EQ(surface.notice, "Reminders access denied — enable it in system settings");
}

TEST_F(ActionDrawersModelTest, TheAILinksOpenTheAIPage) {
    drawers().openAIPage();
    EXPECT_EQ(surface.page, MainPage::ai);
}

}  // namespace
}  // namespace glimmet
