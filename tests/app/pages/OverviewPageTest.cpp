#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <functional>

#include "app/pages/OverviewPage.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

// Measured from outside, the overview jumped back to its top whenever the state changed: a
// capsule style chosen in the popover, a pause, the update check at start. Every such change
// builds the page anew; it stays where the user scrolled it.
TEST(OverviewPageTest, ARebuildLeavesThePageWhereTheUserScrolledIt) {
    testing_support::FakeControlSurface surface;
    surface.configValue.language = "en";
    OverviewPage page(surface);
    page.resize(760, 420);
    page.show();
    QApplication::processEvents();
    const auto scrollBar = [&] {
        auto* scroll = qobject_cast<QScrollArea*>(page.body());
        return scroll != nullptr ? scroll->verticalScrollBar() : nullptr;
    };
    ASSERT_NE(scrollBar(), nullptr);
    ASSERT_GT(scrollBar()->maximum(), 100) << "the page is taller than its window";

    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"a capsule style chosen",
         [&] { surface.updateConfig([](AppConfig& c) { c.capsuleSkin = CapsuleSkin::liquidGlass; }); }},
        {"the automatic pop-up paused",
         [&] { surface.updateConfig([](AppConfig& c) { c.autoPopupEnabled = false; }); }},
        {"the update check done",
         [&] {
             surface.update = UpdateState::upToDate{"1.2.3"};
             surface.publish();
         }},
        {"the language changed", [&] { surface.updateConfig([](AppConfig& c) { c.language = "zh-Hans"; }); }},
    };
    for (const auto& change : changes) {
        for (const bool toTheEnd : {false, true}) {
            const int position = toTheEnd ? scrollBar()->maximum() : scrollBar()->maximum() / 2;
            scrollBar()->setValue(position);
            const QWidget* before = page.body();
            change.change();
            QApplication::processEvents();
            QApplication::processEvents();
            ASSERT_NE(page.body(), before) << change.name << ": the page was built anew";
            EXPECT_EQ(scrollBar()->value(), std::min(position, scrollBar()->maximum()))
                << change.name << (toTheEnd ? ", at the end" : ", half way");
            EXPECT_GT(scrollBar()->value(), 0) << change.name;
        }
    }
}

}  // namespace
}  // namespace glimmet
