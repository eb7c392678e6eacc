// One keystroke of the open command palette on Qt's offscreen platform: the query set on the real
// view model (instant results, candidates of an analysed 1,000-character selection, ranking), then
// the root view laid out and painted with the rows in view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <array>
#include <string>

#include "app/models/QuickPaletteViewModel.h"
#include "app/panels/QuickPaletteRootView.h"
#include "core/support/Unicode.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {
namespace {

std::string paletteBenchSelection() {
    std::string text;
    int line = 0;
    while (unicode::graphemeCount(text) < 1000) {
        text.append("Line ")
            .append(std::to_string(line++))
            .append(" of the selected text with helloWorld 文本 and café\n");
    }
    return std::string(unicode::graphemePrefix(text, 1000));
}

// The keys of "json fmt" typed one at a time, then erased again, over and over.
constexpr std::array<std::string_view, 16> typedQueries{
    "j",       "js",     "jso",   "json", "json ", "json f", "json fm", "json fmt",
    "json fm", "json f", "json ", "json", "jso",   "js",     "j",       ""};

// One iteration is one key: the model takes the next query and the view is painted whole, both
// within the timed loop. The reported time is thus a mean over short, long and empty queries.
// Argument 1 gives the dark appearance, 0 the light one.
void BM_PaletteTypingKeystroke(benchmark::State& state) {
    const auto noFiles = [](const std::string&) { return false; };
    const std::string text = paletteBenchSelection();
    SelectionContext context;
    context.text = text;
    context.isEditable = true;
    context.analysis = TextContextDetector::analyze(text, "/home/user", noFiles);

    QuickPaletteViewModel model("/home/user", noFiles);
    QuickPaletteRootView view(model, {}, {});
    view.setDarkAppearance(state.range(0) == 1);
    view.show();
    model.reset(context, AppConfig::defaultConfig(), false);
    model.setPresented(true);
    // Twice the view's size with a pixel ratio of 2, so the view fills the image at double
    // density. The size is read once, before the loop.
    QImage frame(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    std::size_t next = 0;
    for (auto _ : state) {
        model.setQuery(std::string(typedQueries[next]));
        // After the empty query at index 15 comes "j" at 0, so the wrap is a single key too.
        next = (next + 1) % typedQueries.size();
        // Clears the previous frame, which would otherwise show through wherever the view paints
        // see-through.
        frame.fill(Qt::transparent);
        view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // Read once after the loop, so it belongs to the last query set and is no sum over iterations.
    state.counters["rowsPainted"] = view.list().builtRowCount();
}
BENCHMARK(BM_PaletteTypingKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The two halves apart: the list rebuilt, and the view painted.
void BM_PaletteTypingModelOnly(benchmark::State& state) {
    const auto noFiles = [](const std::string&) { return false; };
    const std::string text = paletteBenchSelection();
    SelectionContext context;
    context.text = text;
    context.analysis = TextContextDetector::analyze(text, "/home/user", noFiles);
    // No view is attached, so the loop times the model's answer to a query alone.
    QuickPaletteViewModel model("/home/user", noFiles);
    model.reset(context, AppConfig::defaultConfig(), false);
    std::size_t next = 0;
    for (auto _ : state) {
        model.setQuery(std::string(typedQueries[next]));
        next = (next + 1) % typedQueries.size();
    }
}
BENCHMARK(BM_PaletteTypingModelOnly)->Unit(benchmark::kMillisecond);

// The query never changes here, so each iteration repaints the same content, and from a short
// selection.
void BM_PalettePaintOnly(benchmark::State& state) {
    const auto noFiles = [](const std::string&) { return false; };
    SelectionContext context;
    context.text = "some plain words here";
    context.analysis = TextContextDetector::analyze(context.text, "/home/user", noFiles);
    QuickPaletteViewModel model("/home/user", noFiles);
    QuickPaletteRootView view(model, {}, {});
    view.show();
    model.reset(context, AppConfig::defaultConfig(), false);
    QImage frame(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PalettePaintOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. A platform already
    // named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
