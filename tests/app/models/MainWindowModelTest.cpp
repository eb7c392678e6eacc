/*
 * Checks that asking for a page and selecting it are separate steps in the window's model.
 * requestPage only emits a signal for the owner to act on, while setSelectedPage changes the state
 * and signals when the page differs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/models/MainWindowModel.h"

namespace glimmet {
namespace {

TEST(MainWindowModelTest, PublishesOnlyChangedPagesAndLeavesRequestsToItsOwner) {
    const AppearanceState appearance("en", AppearanceScheme::system);
    MainWindowModel model(appearance, "1.2.3", 42);
    int changes = 0;
    std::vector<MainPage> requests;
    QObject::connect(&model, &MainWindowModel::selectedPageChanged, [&] { ++changes; });
    QObject::connect(&model, &MainWindowModel::pageRequested,
                     [&](MainPage page) { requests.push_back(page); });

    model.requestPage(MainPage::logs);
    EXPECT_EQ(model.selectedPage(), MainPage::overview) << "a request is no selection";
    EXPECT_EQ(requests, std::vector<MainPage>{MainPage::logs});

    model.setSelectedPage(MainPage::logs);
    // Repeats the page already selected, so the change count must stay at 1.
    model.setSelectedPage(MainPage::logs);
    EXPECT_EQ(model.selectedPage(), MainPage::logs);
    EXPECT_EQ(changes, 1);

    EXPECT_EQ(model.language(), "en");
    EXPECT_EQ(model.versionString(), "1.2.3");
    EXPECT_EQ(model.buildNumber(), 42);
}

}  // namespace
}  // namespace glimmet
