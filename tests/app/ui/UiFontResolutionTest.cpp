#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/UiFontFallbacks.h"
#include "app/ui/UiFontResolution.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// The fonts the process is offered are chosen once, on the worker, with the families the windows'
// fonts name: a second choice after the toolkit's database was filled would leave the two apart.
TEST(UiFontResolutionTest, TheFontsOfferedAreChosenOnceWithTheFamiliesTheWindowsFontsName) {
    const QFont saved = QGuiApplication::font();
    auto scheduler = std::make_shared<VirtualScheduler>();
    std::vector<QStringList> choices;
    int resolved = 0;
    {
        UiFontResolution resolution(std::make_shared<InlineSerialQueue>(), scheduler,
                                    [&](const QStringList& families) {
                                        EXPECT_EQ(resolved, 0) << "chosen ahead of the fallbacks' use";
                                        choices.push_back(families);
                                    });
        resolution.start([&] { ++resolved; });
        ASSERT_EQ(choices.size(), 1u);
        EXPECT_TRUE(choices[0].contains(saved.families().value(0))) << choices[0].join(", ").toStdString();
        scheduler->runPosted();
        EXPECT_EQ(resolved, 1);

        resolution.start([&] { ++resolved; });
        scheduler->runPosted();
        EXPECT_EQ(resolved, 2);
        EXPECT_EQ(choices.size(), 1u);
    }
    UiFontFallbacks::use({});
    QGuiApplication::setFont(saved);
}

}  // namespace
}  // namespace glimmet
