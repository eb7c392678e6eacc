// A long formatted answer in the result bubble: from the bubble's show until its body holds all it
// will show, the longest time the main thread was held (the longest gap between the ticks of a 1 ms
// timer, show itself included), with the whole time it took. Counters: longest_hold_ms, total_ms,
// rows, and longest_hold_cpu_ms: the main thread's own CPU time in its longest hold, which other
// programs on a busy machine do not add to. A short answer is shown first, so that making the window and its
// fonts is not counted. Runs on Qt's offscreen platform (or the X server of $DISPLAY).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include "app/panels/BubbleMarkdownView.h"
#include "app/panels/ResultBubblePanel.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"

namespace glimmet {
namespace {

struct BubbleBench {
    QtScheduler scheduler;
    QtScreenList screens;
    FakeSpeechSynthesizer synthesizer;
    FakeClipboard pasteboard;
    MemoryUserDefaults defaults;
    std::unique_ptr<ResultBubblePanelController> controller =
        ResultBubblePanel::makeController(scheduler, screens, synthesizer, pasteboard, defaults, nullptr);
};

// An answer of `paragraphs` one-line paragraphs, or a dictionary's entries (a heading, a numbered
// sense and a quote each).
std::string answer(int paragraphs, bool dictionary) {
    std::string text;
    for (int i = 0; i < paragraphs; ++i) {
        if (dictionary) {
            text +=
                "### entry " + std::to_string(i) + "\n1. a **sense** of the word\n> from the dictionary\n";
        } else {
            text += "Paragraph " + std::to_string(i) +
                    " of the answer, with **bold**, `code` and a [link](https://example.com/x).\n\n";
        }
    }
    return text;
}

// The CPU time this thread has used, in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

BubbleMarkdownView* markdownView() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* view = dynamic_cast<BubbleMarkdownView*>(widget)) {
            return view;
        }
    }
    return nullptr;
}

void measure(benchmark::State& state, bool dictionary) {
    static BubbleBench bench;
    const auto paragraphs = static_cast<int>(state.range(0));
    BubbleContent content;
    content.kind = dictionary ? BubbleContentKind::dictionary : BubbleContentKind::aiAnswer;
    content.title = dictionary ? "词典" : "AI";
    content.bodyText = answer(paragraphs, dictionary);
    // The bubble's window and fonts are made by an earlier show, as in a program that runs.
    BubbleContent warmUp = content;
    warmUp.bodyText = "Warm-up.";
    bench.controller->show(warmUp, SelectionRect{400, 600, 60, 18}, std::nullopt, {});
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    bench.controller->dismiss(false);
    QCoreApplication::processEvents();
    qint64 longest = 0;
    double longestCpu = 0;
    qint64 total = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        // The answer is moved into the bubble, as the program hands on an executor's answer; the
        // copy made for that, before the clock starts, is not the bubble's work.
        BubbleContent answered = content;
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 hold = 0;
        double lastCpu = threadCpuMs();
        double cpuHold = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            hold = std::max(hold, now - lastTick);
            lastTick = now;
            const double cpu = threadCpuMs();
            cpuHold = std::max(cpuHold, cpu - lastCpu);
            lastCpu = cpu;
        });
        ticks.start(1);
        QCoreApplication::processEvents();
        bool shown = false;
        QTimer::singleShot(0, [&] {
            bench.controller->show(std::move(answered), SelectionRect{400, 600, 60, 18}, std::nullopt, {});
            shown = true;
        });
        const qint64 started = clock.elapsed();
        while (clock.elapsed() - started < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const BubbleMarkdownView* view = shown ? markdownView() : nullptr;
            if (view != nullptr && view->isComplete()) {
                rows = view->rows().size();
                break;
            }
        }
        // Whatever the last step left for the event loop (the layout) counts too.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const qint64 now = clock.elapsed();
        hold = std::max(hold, now - lastTick);
        longest = std::max(longest, hold);
        longestCpu = std::max({longestCpu, cpuHold, threadCpuMs() - lastCpu});
        total = std::max(total, now - started);
        ticks.stop();
        bench.controller->dismiss(false);
        QCoreApplication::processEvents();
    }
    state.counters["longest_hold_ms"] = static_cast<double>(longest);
    state.counters["longest_hold_cpu_ms"] = longestCpu;
    state.counters["total_ms"] = static_cast<double>(total);
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_BubbleMarkdownParagraphs(benchmark::State& state) {
    measure(state, false);
}
BENCHMARK(BM_BubbleMarkdownParagraphs)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_BubbleMarkdownDictionaryEntries(benchmark::State& state) {
    measure(state, true);
}
BENCHMARK(BM_BubbleMarkdownDictionaryEntries)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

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
