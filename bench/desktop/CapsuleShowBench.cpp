// Showing the prewarmed capsule: measure, place and map its window. Runs on the X server of
// $DISPLAY (scripts/bench-capsule runs it under Xvfb), or on Qt's offscreen platform without one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <array>
#include <memory>

#include "app/models/ActionCapsulePreviewModel.h"
#include "app/panels/CapsulePanel.h"
#include "app/panels/FloatingActionPanelController.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"

namespace glimmet {
namespace {

struct CapsuleBench {
    CapsuleBench() {
        controller.prewarm(true);  // the shows below are the Chinese sample
        QCoreApplication::processEvents();
    }

    void show(const SelectionRect& anchor,
              const ActionBarPlan& plan = ActionCapsulePreviewModel::defaultSamplePlan(true)) {
        controller.show(plan, anchor, CapsuleSkin::deepNavy, CapsuleSize::standard, CapsulePosition::above,
                        CapsuleDisplayMode::iconAndText, std::nullopt, {}, {});
    }

    QtScheduler scheduler;
    QtScreenList screens;
    X11FloatingWindowSupport windowSupport;
    FloatingActionPanelController controller{
        scheduler, screens, [this](ActionCapsuleViewModel& model, CapsuleViewCallbacks callbacks) {
            return std::make_unique<CapsulePanel>(model, scheduler, screens, &windowSupport,
                                                  std::move(callbacks));
        }};
};

CapsuleBench& bench() {
    static CapsuleBench instance;
    return instance;
}

// From hidden, as for every new selection: the window is mapped again.
void BM_CapsuleShowFromHidden(benchmark::State& state) {
    CapsuleBench& b = bench();
    for (auto _ : state) {
        b.show({500, 400, 60, 18});
        state.PauseTiming();
        QCoreApplication::processEvents();
        b.controller.dismiss(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CapsuleShowFromHidden)->Unit(benchmark::kMicrosecond);

// A new selection while the capsule is up: same plan, a new place.
void BM_CapsuleShowWhileShown(benchmark::State& state) {
    CapsuleBench& b = bench();
    b.show({500, 400, 60, 18});
    double x = 500;
    for (auto _ : state) {
        x = x == 500 ? 540 : 500;
        b.show({x, 400, 60, 18});
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    b.controller.dismiss(false);
}
BENCHMARK(BM_CapsuleShowWhileShown)->Unit(benchmark::kMicrosecond);

// The capsule drawn once shown, as its first frame is: a plan of a new width (another selection),
// a new shape (width, arrow place and direction change from round to round: selections of other
// lengths at the screen's left edge and top), against the same plan again.
enum class Shapes { same, newWidth, newShape };

void drawCapsuleFrames(benchmark::State& state, Shapes shapes) {
    CapsuleBench& b = bench();
    ActionBarPlan shorter = ActionCapsulePreviewModel::defaultSamplePlan(true);
    shorter.primaryActions.pop_back();
    ActionBarPlan shortest = shorter;
    shortest.primaryActions.pop_back();
    // Middle of the screen, near its left edge (the arrow moves off the middle), near its top
    // (the capsule goes below, the arrow points up); in bottom-left coordinates.
    const double top = b.screens.screens().empty() ? 1000 : b.screens.screens().front().frame.height;
    const std::array<SelectionRect, 3> anchors{SelectionRect{500, 400, 60, 18}, SelectionRect{6, 300, 20, 18},
                                               SelectionRect{700, top - 24, 80, 18}};
    const std::array<const ActionBarPlan*, 3> plans{&ActionCapsulePreviewModel::defaultSamplePlan(true),
                                                    &shorter, &shortest};
    QWidget* window = nullptr;
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t k = round++;
        const ActionBarPlan& plan = shapes == Shapes::same ? *plans[0] : *plans[k % plans.size()];
        const SelectionRect anchor =
            shapes == Shapes::newShape ? anchors[(k / 2) % anchors.size()] : anchors[0];
        b.show(anchor, plan);
        QCoreApplication::processEvents();
        const SelectionRect frame = b.controller.panelFrame();
        QPixmap canvas(static_cast<int>(frame.width), static_cast<int>(frame.height));
        canvas.fill(Qt::transparent);
        window = &static_cast<CapsulePanel&>(b.controller.panel()).window();
        state.ResumeTiming();
        window->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    b.controller.dismiss(false);
    QCoreApplication::processEvents();
}

void BM_CapsuleFrameOfANewWidth(benchmark::State& state) {
    drawCapsuleFrames(state, Shapes::newWidth);
}
BENCHMARK(BM_CapsuleFrameOfANewWidth)->Unit(benchmark::kMicrosecond);

void BM_CapsuleFrameOfANewShape(benchmark::State& state) {
    drawCapsuleFrames(state, Shapes::newShape);
}
BENCHMARK(BM_CapsuleFrameOfANewShape)->Unit(benchmark::kMicrosecond);

void BM_CapsuleFrameOfTheSameWidth(benchmark::State& state) {
    drawCapsuleFrames(state, Shapes::same);
}
BENCHMARK(BM_CapsuleFrameOfTheSameWidth)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
