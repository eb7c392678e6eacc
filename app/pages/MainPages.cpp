/*
 * Turns a page of the main window into the factory for its widget: a fixed table holds one
 * template instantiation per registered page, and a page missing from the table gets a placeholder
 * made for it.
 */
#include "app/pages/MainPages.h"

#include <map>

#include "app/pages/AIPage.h"
#include "app/pages/ActionsPage.h"
#include "app/pages/CustomActionsPage.h"
#include "app/pages/LogsPage.h"
#include "app/pages/OverviewPage.h"
#include "app/pages/PagePlaceholder.h"
#include "app/pages/RulesPage.h"
#include "app/pages/SettingsPage.h"
#include "app/pages/TranslatePage.h"

namespace glimmet {
namespace {

template <typename Page>
std::unique_ptr<QWidget> makeMainPage(ControlSurface& surface) {
    return std::make_unique<Page>(surface);
}

// One line per page with a widget of its own.
const std::map<MainPage, MainPageFactory>& registeredPages() {
    // Filled on the first call and shared by later ones, so references into it stay valid for the
    // rest of the program.
    static const std::map<MainPage, MainPageFactory> pages{
        {MainPage::overview, &makeMainPage<OverviewPage>},
        {MainPage::actions, &makeMainPage<ActionsPage>},
        {MainPage::logs, &makeMainPage<LogsPage>},
        {MainPage::settings, &makeMainPage<SettingsPage>},
        {MainPage::rules, &makeMainPage<RulesPage>},
        {MainPage::custom, &makeMainPage<CustomActionsPage>},
        {MainPage::translate, &makeMainPage<TranslatePage>},
        {MainPage::ai, &makeMainPage<AIPage>},
    };
    return pages;
}

}  // namespace

MainPageFactory mainPageFactory(MainPage page) {
    const auto& pages = registeredPages();
    if (const auto found = pages.find(page); found != pages.end()) {
        return found->second;
    }
    // The page is captured by value because the factory runs after this function has returned.
    return [page](ControlSurface& surface) { return std::make_unique<PagePlaceholder>(surface, page); };
}

}  // namespace glimmet
