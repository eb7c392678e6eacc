/*
 * Exercises the logs page through its named widgets, on a fake surface that owns the log ring and
 * records the calls made to it. Tests fill the ring either before building the page, which reads
 * it at once, or afterwards, and then publish the change. Clicks and publications are followed by
 * a settle, so that the checks see the rebuilt rows rather than the old ones.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include "app/pages/LogsPage.h"
#include "app/ui/GlimmetMonoTag.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;

// A widget given to deleteLater stays a child of the page until its DeferredDelete event is
// delivered, which processEvents does not do when called straight from a test. Without the second
// call, lookups by name could still count replaced rows.
void settleLogs() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class LogsPageTest : public ::testing::Test {
  protected:
    LogsPageTest() { surface.configValue.language = "en"; }

    // Writes to the ring only; a page that already exists hears of it through publishLogs.
    void append(Level level, Category category, std::string message) {
        surface.ring.append(level, category, std::move(message));
    }

    // The default type suits checks of mere presence or of the enabled state; the result is null
    // when no widget has the name.
    template <typename W = QWidget>
    W* find(LogsPage& page, const char* name) {
        return page.findChild<W*>(QString::fromLatin1(name));
    }
    // The first number counts the entries that pass the filters; the second stays at 300 in these
    // tests.
    QString tag(LogsPage& page) { return find<GlimmetMonoTag>(page, "logs.countTag")->text(); }
    int rows(LogsPage& page) { return static_cast<int>(page.findChildren<QWidget*>("logs.row").size()); }
    // An empty string means that no empty state is on the page.
    QString emptyTitle(LogsPage& page) {
        auto* title = find<QLabel>(page, "logs.emptyTitle");
        return title ? title->text() : QString();
    }
    void click(LogsPage& page, const char* name) {
        auto* button = find<QAbstractButton>(page, name);
        ASSERT_NE(button, nullptr) << name;
        // A disabled button ignores click(), so the button must be enabled for a test to see an
        // effect.
        button->click();
        settleLogs();
    }

    testing_support::FakeControlSurface surface;
};

TEST_F(LogsPageTest, AnEmptyRingShowsTheEmptyStateWithDisabledButtons) {
    LogsPage page(surface);
    // Building the page asks for the logs once and calls nothing else that the surface records.
    EXPECT_EQ(surface.calls, std::vector<std::string>{"refreshLogs"});
    EXPECT_EQ(tag(page), "0 / 300");
    EXPECT_EQ(emptyTitle(page), "No Log Entries Yet");
    EXPECT_NE(find(page, "logs.emptySymbol.terminal"), nullptr);
    EXPECT_EQ(find(page, "logs.reset"), nullptr);
    EXPECT_FALSE(find(page, "logs.copy")->isEnabled());
    EXPECT_FALSE(find(page, "logs.clear")->isEnabled());
}

TEST_F(LogsPageTest, TheEmptyStateHintIsShownWholeAtAnyWidth) {
    for (const std::string language : {"en", "zh-Hans"}) {
        surface.configValue.language = language;
        // One page serves both widths, so the step from 700 to 420 also checks that the hint is
        // laid out again.
        LogsPage page(surface);
        for (const int width : {700, 420}) {
            page.resize(width, 600);
            page.show();
            settleLogs();
            auto* hint = find<QLabel>(page, "logs.emptyHint");
            ASSERT_NE(hint, nullptr);
            // Every wrapped line gets its height: none is drawn over the next.
            EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << language << " " << width;
            EXPECT_LE(hint->width(), 420);
        }
    }
}

TEST_F(LogsPageTest, FiltersNarrowTheListAndResetBringsEveryEntryBack) {
    append(Level::info, Category::translate, "translated");
    append(Level::warning, Category::translate, "slow");
    append(Level::error, Category::ai, "failed");
    LogsPage page(surface);
    page.resize(900, 700);
    EXPECT_EQ(tag(page), "3 / 300");
    EXPECT_EQ(rows(page), 3);
    // Three rows have two separators between them.
    EXPECT_EQ(page.findChildren<QWidget*>("logs.separator").size(), 2U) << "none under the last row";

    // Were the chip a toggle, the second click would clear the category and the tag would go back
    // to 3.
    click(page, "logs.chip.translate");
    click(page, "logs.chip.translate");
    EXPECT_EQ(page.model().selectedCategory, Category::translate) << "a second click keeps it";
    EXPECT_EQ(tag(page), "2 / 300");
    // The two filters combine: "translated" fails the level, "failed" passes it but has the wrong
    // category, so only "slow" is left.
    page.setLevelFilter(LogLevelFilter::warningPlus);
    settleLogs();
    EXPECT_EQ(tag(page), "1 / 300");
    ASSERT_EQ(rows(page), 1);
    EXPECT_EQ(find<QLabel>(page, "logs.rowMessage")->text(), "slow");

    // Replaces the translate category while the level filter stays. Nothing matches, though the
    // ring still holds three entries.
    click(page, "logs.chip.rules");
    EXPECT_EQ(tag(page), "0 / 300");
    EXPECT_EQ(emptyTitle(page), "No Logs Match Current Filter");
    EXPECT_NE(find(page, "logs.emptySymbol.filter"), nullptr);
    // Both buttons depend on the ring, not on the filtered list, so they stay enabled with no row
    // shown.
    EXPECT_TRUE(find(page, "logs.copy")->isEnabled());
    EXPECT_TRUE(find(page, "logs.clear")->isEnabled());
    // One click drops the category and the level together.
    click(page, "logs.reset");
    EXPECT_FALSE(page.model().isFiltering());
    EXPECT_EQ(rows(page), 3);

    // The chip for all stands for no category, so the optional must be empty afterwards.
    click(page, "logs.chip.ai");
    click(page, "logs.chip.all");
    EXPECT_FALSE(page.model().selectedCategory);
    EXPECT_EQ(surface.calls, std::vector<std::string>{"refreshLogs"}) << "filters touch no log";
}

TEST_F(LogsPageTest, CopyTakesTheWholeRingOldestFirstWhateverTheFilter) {
    append(Level::info, Category::engine, "first");
    append(Level::error, Category::ai, "second");
    LogsPage page(surface);
    // This filter hides "first", which the copied text must still contain.
    click(page, "logs.chip.ai");
    // Text left from an earlier copy must not be able to satisfy the checks.
    QApplication::clipboard()->clear();
    click(page, "logs.copy");
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied.toStdString(), surface.ring.formattedExport());
    EXPECT_LT(copied.indexOf("first"), copied.indexOf("second"));
    EXPECT_EQ(surface.notice, "Copied all logs");
}

TEST_F(LogsPageTest, ClearEmptiesTheListKeepsTheFiltersAndSaysSo) {
    surface.configValue.language = "zh-Hans";
    append(Level::warning, Category::translate, "slow");
    LogsPage page(surface);
    page.setLevelFilter(LogLevelFilter::warningPlus);
    settleLogs();
    click(page, "logs.clear");
    EXPECT_EQ(surface.notice, "已清空内存日志");
    EXPECT_EQ(surface.ring.count(), 0);
    EXPECT_EQ(tag(page), "0 / 300");
    EXPECT_FALSE(find(page, "logs.copy")->isEnabled());
    EXPECT_FALSE(find(page, "logs.clear")->isEnabled());
    EXPECT_EQ(page.model().levelFilter, LogLevelFilter::warningPlus);
    // The level filter is still set, so the title is the one for no match, although the ring
    // itself is now empty.
    EXPECT_EQ(emptyTitle(page), "当前筛选条件下无匹配日志");
}

TEST_F(LogsPageTest, FollowsPublicationsAndShowsTimesInTheGivenZone) {
    // Built on an empty ring, so the row found below can only have come with the publication.
    LogsPage page(surface);
    // A fixed zone keeps the expected clock text the same on every machine.
    page.setTimeZone(QTimeZone::utc());
    append(Level::info, Category::lifecycle, "line one\nline two");
    surface.publishLogs();
    settleLogs();
    ASSERT_EQ(rows(page), 1);
    EXPECT_EQ(find<QLabel>(page, "logs.rowTime")->text(), "22:13:20");
    auto* message = find<QLabel>(page, "logs.rowMessage");
    EXPECT_EQ(message->text(), "line one\nline two");
    EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// Measured from outside, the level badge stretched two lines tall beside a wrapped message.
TEST_F(LogsPageTest, TheLevelBadgeStaysOneLineTallBesideAWrappedMessage) {
    LogsPage page(surface);
    page.resize(480, 560);
    page.show();
    std::string longMessage;
    for (int i = 0; i < 12; ++i) {
        // Twelve repeats of 33 characters make 396, far more than one line of a page 480 wide.
        longMessage += "a warning that goes on and wraps ";
    }
    append(Level::warning, Category::lifecycle, longMessage);
    append(Level::warning, Category::lifecycle, "short");
    surface.publishLogs();
    settleLogs();
    const auto badges = page.findChildren<QWidget*>("logs.rowBadge");
    const auto messages = page.findChildren<QLabel*>("logs.rowMessage");
    ASSERT_EQ(badges.size(), 2);
    ASSERT_EQ(messages.size(), 2);
    // Badges and messages are paired by index, one of each per row; the text decides which row is
    // the long one, so the test does not rely on the rows' order.
    const QWidget* wrapped = messages[0]->text().startsWith("a warning") ? badges[0] : badges[1];
    const QLabel* longLabel = messages[0]->text().startsWith("a warning") ? messages[0] : messages[1];
    const QWidget* single = wrapped == badges[0] ? badges[1] : badges[0];
    // Without a message of several lines, equal badge heights would prove nothing.
    ASSERT_GT(longLabel->height(), 3 * single->height()) << "the message wraps";
    EXPECT_EQ(wrapped->height(), single->height());
    // Compares how far each badge sits from the top of its own message. A badge centred on the
    // tall message would have a larger offset than the one beside the short message.
    EXPECT_EQ(wrapped->mapTo(&page, QPoint()).y() - longLabel->mapTo(&page, QPoint()).y(),
              single->mapTo(&page, QPoint()).y() -
                  (messages[0] == longLabel ? messages[1] : messages[0])->mapTo(&page, QPoint()).y())
        << "beside the first line";
}

TEST_F(LogsPageTest, EveryChipIsWholeAndOfOneHeightAtTheNarrowestPage) {
    // 712: the page beside the sidebar in the smallest main window; 480 for good measure.
    for (const std::string language : {"en", "zh-Hans"}) {
        for (const int width : {712, 480}) {
            surface.configValue.language = language;
            LogsPage page(surface);
            page.resize(width, 560);
            page.show();
            settleLogs();
            const auto chips = page.findChildren<QAbstractButton*>(QRegularExpression("^logs\\.chip\\."));
            // One chip for each category, and one more for all.
            ASSERT_EQ(chips.size(), 1 + static_cast<qsizetype>(allCases<Category>().size()));
            auto* pill = find(page, "logs.levelPill");
            // Chips and pill may have different parents, so their rectangles are brought into the
            // page's coordinates before they are compared.
            const QRect pillRect(pill->mapTo(&page, QPoint()), pill->size());
            std::vector<QRect> placed;
            for (QAbstractButton* chip : chips) {
                const QRect rect(chip->mapTo(&page, QPoint()), chip->size());
                const std::string where =
                    language + " " + std::to_string(width) + " " + chip->objectName().toStdString();
                EXPECT_TRUE(chip->isVisible()) << where;
                // Whole inside the page and inside the chips' own holder: nothing to scroll to.
                EXPECT_TRUE(page.rect().contains(rect)) << where;
                // geometry() is in the parent's coordinates, so it is held against the parent's
                // rect and not the page's.
                EXPECT_TRUE(chip->parentWidget()->rect().contains(chip->geometry())) << where;
                // A chip narrower than its size hint would have its label cut.
                EXPECT_GE(chip->width(), chip->sizeHint().width()) << where;
                EXPECT_FALSE(rect.intersects(pillRect)) << where;
                EXPECT_EQ(chip->height(), chips.front()->height()) << where;
                // Checking against the chips already placed covers each pair once.
                for (const QRect& other : placed) {
                    EXPECT_FALSE(rect.intersects(other)) << where;
                }
                placed.push_back(rect);
            }
        }
    }
}

}  // namespace
}  // namespace glimmet
