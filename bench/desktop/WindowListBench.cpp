// The window list a capture's hit test asks for right after the release: read from the server
// (the stacking list and every window's facts) against the workspace's record kept by the X
// notices, with a dozen framed windows shown. Needs an X server with a window manager: run it
// under tests/desktop/run-under-xvfb.
#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <chrono>
#include <string>
#include <thread>

#include "app/platform/linux/EwmhClients.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/X11Connection.h"
#include "app/platform/linux/X11WindowFacts.h"

// Xlib last: its macros (Bool, Status, None) break the headers before it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace glimmet {
namespace {

// Framed windows for the list, shown for the whole run.
class BenchWindows {
  public:
    explicit BenchWindows(int count) : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            const ::Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 40 + 60 * i,
                                                        30 + 50 * i, 400, 300, 0, 0, 0);
            std::string name = "bench-window-" + std::to_string(i);
            XClassHint hint{name.data(), name.data()};
            XSetClassHint(display_, window, &hint);
            XMapRaised(display_, window);
        }
        XSync(display_, False);
    }
    ~BenchWindows() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    BenchWindows(const BenchWindows&) = delete;
    BenchWindows& operator=(const BenchWindows&) = delete;

    bool isOpen() const { return display_ != nullptr; }

  private:
    Display* display_;
};

constexpr int windowCount = 12;

BenchWindows& windows() {
    static BenchWindows shown(windowCount);
    return shown;
}

// Until the window manager listed them all.
void awaitListed(const X11Connection& display, X11WindowFacts& facts) {
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const auto list = EwmhClients::windowList(display, facts, 1.0);
        if (list && list->size() >= windowCount) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void BM_WindowListReadFromTheServer(benchmark::State& state) {
    if (!windows().isOpen()) {
        state.SkipWithError("no X display: run under tests/desktop/run-under-xvfb");
        return;
    }
    const X11Connection display;
    X11WindowFacts facts;
    awaitListed(display, facts);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EwmhClients::windowList(display, facts, 1.0));
    }
}
BENCHMARK(BM_WindowListReadFromTheServer)->Unit(benchmark::kMicrosecond);

void BM_WindowListFromTheRecord(benchmark::State& state) {
    if (!windows().isOpen()) {
        state.SkipWithError("no X display: run under tests/desktop/run-under-xvfb");
        return;
    }
    {
        const X11Connection display;
        X11WindowFacts facts;
        awaitListed(display, facts);
    }
    EwmhWorkspace workspace;
    // Until the record holds: no request for the list.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const auto before = workspace.requestsSent();
        workspace.windowList();
        if (workspace.requestsSent() == before) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto before = workspace.requestsSent();
    for (auto _ : state) {
        benchmark::DoNotOptimize(workspace.windowList());
    }
    state.counters["requests"] = static_cast<double>(workspace.requestsSent() - before);
}
BENCHMARK(BM_WindowListFromTheRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace glimmet

BENCHMARK_MAIN();
