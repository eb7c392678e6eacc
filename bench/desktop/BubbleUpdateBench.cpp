// The result bubble's streamed update path: publish the grown content, let the card take it and
// the panel decide on a resize with one body measurement. Runs on Qt's offscreen platform (or the
// X server of $DISPLAY); the resize itself is deferred and not part of the path.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/panels/ResultBubblePanel.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"

namespace glimmet {
namespace {

BubbleContent benchTranslation(std::string body) {
    BubbleContent content;
    content.kind = BubbleContentKind::translation;
    content.title = "翻译";
    content.subtitle = "英语 → 中文";
    content.targetLanguageCode = "zh-Hans";
    content.bodyText = std::move(body);
    content.isLoading = true;
    return content;
}

struct BubbleBench {
    QtScheduler scheduler;
    QtScreenList screens;
    FakeSpeechSynthesizer synthesizer;
    FakeClipboard pasteboard;
    MemoryUserDefaults defaults;
    std::unique_ptr<ResultBubblePanelController> controller =
        ResultBubblePanel::makeController(scheduler, screens, synthesizer, pasteboard, defaults, nullptr);
};

std::string benchBody(std::size_t characters) {
    std::string body;
    while (body.size() < characters) {
        body += "Streaming words arrive a few at a time, 流式文本。 ";
    }
    body.resize(characters);
    return body;
}

// A streamed chunk of four characters onto a body of `range(0)` characters.
void BM_BubbleStreamedUpdate(benchmark::State& state) {
    static BubbleBench bench;
    const auto length = static_cast<std::size_t>(state.range(0));
    const std::string base = benchBody(length);
    bench.controller->show(benchTranslation(base), SelectionRect{400, 600, 60, 18}, std::nullopt, {});
    QCoreApplication::processEvents();
    std::string body = base;
    int chunks = 0;
    for (auto _ : state) {
        body += "abc ";
        bench.controller->update(benchTranslation(body));
        if (++chunks == 100) {
            // Start again from the same length, outside the measurement.
            state.PauseTiming();
            QCoreApplication::processEvents();
            body = base;
            chunks = 0;
            bench.controller->show(benchTranslation(base), SelectionRect{400, 600, 60, 18}, std::nullopt, {});
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    bench.controller->dismiss(false);
}
BENCHMARK(BM_BubbleStreamedUpdate)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(8000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
