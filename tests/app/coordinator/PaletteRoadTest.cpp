/*
 * Checks how PaletteRoad opens the palette for a capture and reports how long the opening took.
 * The tests call request() first and showCapture() after it: a hidden palette is shown with the
 * selection, while an open one only has the selection filled in. The fake palette holds back the
 * frame callback, so the test itself decides when the paint happens, and the timing line is logged
 * only then. A road built without a palette turns the capture down.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/coordinator/PaletteRoad.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// A palette whose window keeps its frame's call where the test can reach it after the road went,
// as a window's queued paint may outlive the palette that asked for it.
class OutlivedFramePalette final : public QuickPalettePresenting {
  public:
    explicit OutlivedFramePalette(std::shared_ptr<std::function<void()>> frame) : frame_(std::move(frame)) {}

    void show(const std::optional<SelectionContext>& context, const AppConfig&, bool,
              const std::optional<glimmet::RunningApplication>&, ExecuteHandler,
              std::function<void()>) override {
        showing_ = true;
        shownContext = context;
    }
    void fillInSelection(const std::optional<SelectionContext>& context) override {
        filledIn.push_back(context);
    }
    void dismiss(bool) override { showing_ = false; }
    bool isVisible() const override { return showing_; }
    bool contains(PalettePoint) const override { return false; }
    void setOnVisibilityChanged(std::function<void(bool)>) override {}
    // Stores the handler instead of running it; the test plays the paint by calling (*frame)(). A
    // later opening overwrites the handler of the one before.
    void whenNextFrameDrawn(std::function<void()> handler) override { *frame_ = std::move(handler); }

    std::optional<SelectionContext> shownContext;
    std::vector<std::optional<SelectionContext>> filledIn;

  private:
    std::shared_ptr<std::function<void()>> frame_;
    bool showing_ = false;
};

class PaletteRoadTest : public ::testing::Test {
  protected:
    PaletteRoadTest() {
        // The default member initializers have run by now, so frame already points at an empty
        // function that palette and test share. The raw pointer has to be taken before the palette
        // is moved into the road.
        auto palette = std::make_unique<OutlivedFramePalette>(frame);
        shown = palette.get();
        road = std::make_unique<PaletteRoad>(
            scheduler, std::move(palette),
            PresentationTrace::Clocks{[this] { return scheduler.now(); }, nullptr}, 20s);
    }

    bool showCapture(const std::optional<SelectionContext>& context) {
        return road->showCapture(context, AppConfig::defaultConfig(), false, std::nullopt, {}, nullptr,
                                 nullptr, [this](std::string line) { lines.push_back(std::move(line)); });
    }

    static SelectionContext selection(std::string text) {
        SelectionContext context;
        context.id = Uuid::random();
        context.text = std::move(text);
        return context;
    }

    VirtualScheduler scheduler;
    std::shared_ptr<std::function<void()>> frame = std::make_shared<std::function<void()>>();
    // Owned by the road through the moved unique_ptr, so it dangles once road.reset() has run.
    OutlivedFramePalette* shown = nullptr;
    std::unique_ptr<PaletteRoad> road;
    std::vector<std::string> lines;
};

TEST_F(PaletteRoadTest, ACaptureShowsThePaletteOnceAndAnOpenPaletteTakesTheNextSelectionIn) {
    road->request(0);
    ASSERT_TRUE(showCapture(selection("first")));
    ASSERT_TRUE(shown->shownContext);
    EXPECT_EQ(shown->shownContext->text, "first");
    EXPECT_TRUE(shown->filledIn.empty());

    // Opened before this capture ended: what was typed stays, the selection fills it in.
    ASSERT_TRUE(showCapture(selection("second")));
    EXPECT_EQ(shown->shownContext->text, "first");
    ASSERT_EQ(shown->filledIn.size(), 1U);
    EXPECT_EQ(shown->filledIn[0]->text, "second");
}

TEST_F(PaletteRoadTest, TheOpeningIsLoggedOnceDrawnAndAFrameAfterTheRoadWentDoesNothing) {
    road->request(0);
    ASSERT_TRUE(showCapture(selection("text")));
    ASSERT_TRUE(*frame);
    (*frame)();
    EXPECT_EQ(lines.size(), 1U);

    // A second opening has to start from a hidden palette: while it is visible, showCapture()
    // would only fill the selection in. A capture without a selection still opens it.
    road->request(0);
    shown->dismiss(false);
    ASSERT_TRUE(showCapture(std::nullopt));
    // The shared frame outlives the palette, so the handler can still be called after road.reset()
    // has destroyed both the palette and the road.
    const std::function<void()> late = *frame;
    road.reset();
    // The road and its trace are gone: the late frame neither logs nor touches them.
    late();
    EXPECT_EQ(lines.size(), 1U);
}

TEST(PaletteRoadWithoutPalette, ACaptureHasNowhereToShow) {
    VirtualScheduler scheduler;
    // The null palette is the case under test: showCapture() has to return false without calling
    // the line handler, which would fail the test.
    PaletteRoad road(scheduler, nullptr, PresentationTrace::Clocks{[&] { return scheduler.now(); }, nullptr},
                     20s);
    road.request(0);
    EXPECT_FALSE(road.showCapture(std::nullopt, AppConfig::defaultConfig(), false, std::nullopt, {}, nullptr,
                                  nullptr, [](std::string) { ADD_FAILURE() << "nothing was drawn"; }));
}

}  // namespace
}  // namespace glimmet
