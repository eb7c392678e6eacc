/*
 * Maps each main page to a factory that builds its widget on a control surface. A lookup that
 * finds no entry yields a factory for a placeholder, so the caller gets something to build either
 * way.
 */
#include "app/ui/pages/MainPages.h"

#include <map>

#include "app/ui/pages/AIPage.h"
#include "app/ui/pages/ActionsPage.h"
#include "app/ui/pages/CustomActionsPage.h"
#include "app/ui/pages/LogsPage.h"
#include "app/ui/pages/OverviewPage.h"
#include "app/ui/pages/PagePlaceholder.h"
#include "app/ui/pages/RulesPage.h"
#include "app/ui/pages/SettingsPage.h"
#include "app/ui/pages/TranslatePage.h"

namespace glimmet {
namespace {

// One instantiation per page class gives the table plain function pointers with a common
// signature.
template <typename Page>
std::unique_ptr<QWidget> makeMainPage(ControlSurface& surface) {
    return std::make_unique<Page>(surface);
}

// One line per page with a widget of its own.
const std::map<MainPage, MainPageFactory>& registeredPages() {
    // Built on the first call and kept for the program's run, so the returned reference stays
    // valid.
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
    // Captures the page by value because the factory can run after this call has returned.
    return [page](ControlSurface& surface) { return std::make_unique<PagePlaceholder>(surface, page); };
}

}  // namespace glimmet
