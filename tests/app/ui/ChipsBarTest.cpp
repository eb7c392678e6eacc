/*
 * Builds a bar from nine equal chips in a flow layout and one control, then lays it out at widths
 * around the points where the arrangement changes. The bar is asked for its own height at each
 * width, and the test reads back the geometry of both parts.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <set>
#include <vector>

#include "app/ui/ChipsBar.h"
#include "app/ui/FlowLayout.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// A chip of a fixed size.
class Chip final : public QWidget {
  public:
    explicit Chip(QSize size) : size_(size) {}
    QSize sizeHint() const override { return size_; }

  private:
    QSize size_;
};

// Nine chips of 70 × 24 in a row that wraps, beside a control of 150 × 30.
struct Bar {
    Bar() {
        auto chipsWidget = std::make_unique<QWidget>();
        auto& flow = *std::make_unique<FlowLayout>(6, 6, Qt::AlignVCenter, chipsWidget.get()).release();
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Makes the chips' height depend on their width, so that wrapping into more rows can claim
        // more height.
        policy.setHeightForWidth(true);
        chipsWidget->setSizePolicy(policy);
        for (int i = 0; i < 9; ++i) {
            auto chip = std::make_unique<Chip>(QSize(70, 24));
            chips.push_back(chip.get());
            // The layout hands the chip to the widget it is installed on; the pointer kept in
            // chips only observes it.
            flow.addWidget(chip.release());
        }
        chipsArea = chipsWidget.get();
        control = std::make_unique<Chip>(QSize(150, 30)).release();
        bar = std::make_unique<ChipsBar>(*chipsWidget.release(), *control);
    }

    void layOut(int width) {
        bar->resize(width, bar->heightForWidth(width));
        bar->show();
    }
    // Chips of equal height in one row share a top edge, so the number of distinct tops is the
    // number of rows.
    std::set<int> chipRows() const {
        std::set<int> rows;
        for (const QWidget* chip : chips) {
            rows.insert(chip->mapTo(bar.get(), QPoint(0, 0)).y());
        }
        return rows;
    }

    std::vector<QWidget*> chips;
    QWidget* chipsArea = nullptr;
    QWidget* control = nullptr;
    std::unique_ptr<ChipsBar> bar;
};

// The chips take 9 × 70 + 8 × 6 = 678 points as one row.
TEST(ChipsBarTest, TheChipsStayOneRowBesideTheControlOrAboveIt) {
    struct Case {
        const char* name;
        int width;
        bool oneLine;
        std::size_t chipRows;
    };
    // The second width is one point short of the first. At 500, six chips take 6 × 70 + 5 × 6 =
    // 450 and a seventh would need 526, so they split into six and three.
    const Case cases[] = {
        {"room for all on one line", 678 + ChipsBar::gap + 150, true, 1},
        {"the chips alone fit: a row above the control", 678 + ChipsBar::gap + 149, false, 1},
        {"just the chips' width", 678, false, 1},
        {"narrower than the chips: they wrap, the control below", 500, false, 2},
    };
    for (const Case& c : cases) {
        Bar bar;
        bar.layOut(c.width);
        EXPECT_EQ(bar.bar->sharesOneLine(c.width), c.oneLine) << c.name;
        EXPECT_EQ(bar.chipRows().size(), c.chipRows) << c.name;
        const QRect control = bar.control->geometry();
        // QRect::right() is left + width - 1, so the last column of the bar is its width less one.
        EXPECT_EQ(control.right(), c.width - 1) << c.name << ": the control ends the bar";
        const QRect chips = bar.chipsArea->geometry();
        if (c.oneLine) {
            EXPECT_LE(chips.right() + ChipsBar::gap, control.left()) << c.name;
        } else {
            EXPECT_GE(control.top(), chips.bottom() + ChipsBar::lineGap) << c.name;
        }
        // The bar ends with its lower part and leaves no spare height; the 1 turns the inclusive
        // bottom into a height.
        EXPECT_EQ(bar.bar->height(), std::max(chips.bottom(), control.bottom()) + 1) << c.name;
    }
}

}  // namespace
}  // namespace glimmet
