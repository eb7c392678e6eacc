// Measures the streamed translation road of the running program's parts on a real X server, with
// the endpoint on a scripted loopback server that streams a piece every 10 ms: the click to the
// loading bubble exposed on screen, a streamed text from its delivery on the main thread to the
// bubble (the first one and later ones), and the bubble's close to the server seeing the hang-up.
// Prints the medians. Run it under tests/desktop/run-under-xvfb (scripts/streaming-measure does).
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/PanelResultBubble.h"
#include "app/main/LinuxDesktop.h"
#include "app/main/LinuxPlatform.h"
#include "app/panels/ResultBubblePanel.h"
#include "core/text/TextContextDetector.h"
#include "tests/app/coordinator/FakeConfigStore.h"
#include "tests/desktop/CaptureRig.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using Clock = std::chrono::steady_clock;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

// Takes the samples by value, so sorting leaves the caller's vector in its own order. For an even
// count it picks the upper of the two middle values rather than their mean: 2, 4, 6, 9 gives index
// 2, which is 6. An empty vector gives -1, a value no steady clock interval can have, so a printed
// -1 means no round gave a sample.
double measureMedian(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::ranges::sort(values);
    return values[values.size() / 2];
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Turns the event loop until the condition holds, checking about every millisecond.
bool turnUntil(const std::function<bool()>& condition, int limitMs = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the deadline, so one that already holds returns true without
    // turning the loop.
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        // The 1 ms cap hands control back to the condition even while events keep arriving, which
        // bounds how late a change is noticed and so the error of times taken after the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Scripts one chat completion delta per piece and then the end marker, so 30 pieces make 31 writes
// and a stream of roughly 300 ms.
ScriptedAnswer tenMillisecondStream(int pieces) {
    std::vector<std::string> writes;
    for (int i = 0; i < pieces; ++i) {
        writes.push_back("data: {\"choices\":[{\"delta\":{\"content\":\"word \"}}]}\n\n");
    }
    writes.push_back("data: [DONE]\n\n");
    return ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}}, writes, true,
                                   std::chrono::milliseconds(10));
}

// The bubble with a clock on every content it is given.
class TimedBubble final : public ResultBubblePresenter {
  public:
    explicit TimedBubble(std::unique_ptr<ResultBubblePresenter> inner) : inner_(std::move(inner)) {}
    bool isShowing() const override { return inner_->isShowing(); }
    SelectionRect frame() const override { return inner_->frame(); }
    bool ownedWindowContains(double x, double y) const override { return inner_->ownedWindowContains(x, y); }
    bool hasOwnedWindowOpen() const override { return inner_->hasOwnedWindowOpen(); }
    void show(BubbleContent content, const BubbleAnchor& anchor, std::optional<std::int64_t> layer,
              Handlers handlers) override {
        inner_->show(std::move(content), anchor, layer, std::move(handlers));
    }
    void updateHandlers(Handlers handlers) override { inner_->updateHandlers(std::move(handlers)); }
    void update(BubbleContent content) override {
        // Has to be read before the next call moves the content away. Only a loading bubble that
        // already has text counts as streamed, so the empty loading state and a finished result
        // leave no stamp.
        const bool streamed = content.isLoading && !content.bodyText.empty();
        inner_->update(std::move(content));
        if (streamed) {
            // Stamped after the inner bubble returns, so the measured time includes its own work
            // on the update.
            updatedAt.push_back(Clock::now());
        }
    }
    void dismiss(bool animated) override { inner_->dismiss(animated); }
    void setCanReplaceOriginal(bool canReplace) override { inner_->setCanReplaceOriginal(canReplace); }
    void invalidate() override { inner_->invalidate(); }
    void setVisibilityHandler(std::function<void(bool)> handler) override {
        inner_->setVisibilityHandler(std::move(handler));
    }
    // The cast is unchecked: it holds only while the wrapped presenter really is a
    // PanelResultBubble, so wrapping another kind makes this call invalid.
    PanelResultBubble& panel() { return static_cast<PanelResultBubble&>(*inner_); }

    std::vector<Clock::time_point> updatedAt;

  private:
    std::unique_ptr<ResultBubblePresenter> inner_;
};

int measure(int rounds) {
    // Declared first and so destroyed last: the directory is removed only after the platform that
    // was given its path is gone.
    QTemporaryDir folder;
    ScriptedHttpServer server;
    LinuxPlatform platform(std::filesystem::path(folder.path().toStdString()));
    UserDefaults::setStandard(platform.userDefaults());
    LinuxDesktop desktop(platform, nullptr);
    AppConfig config = AppConfig::defaultConfig();
    config.language = "en";
    config.translate.engine = TranslationEngine::openAICompatible;
    config.translate.openAIBaseURL = server.baseURL() + "/v1";
    config.translate.openAIModel = "scripted-model";
    config.translate.showInlineBubble = true;

    auto timed = std::make_unique<TimedBubble>(desktop.makeResultBubble());
    // Taken before the pointer is moved into the coordinator's services. Moving a unique_ptr
    // leaves the object where it is, so the reference stays good for as long as the bubble's new
    // owner keeps it.
    TimedBubble& bubble = *timed;
    // The streaming wrapper below holds this by reference, so it is declared before the
    // coordinator and outlives it.
    std::vector<Clock::time_point> deliveredAt;
    CoordinatorStreamRunner::Services services = desktop.aiServices().streamServices();
    // Wraps the real streaming call to put a clock on each partial text. The capture copies the
    // original function before the assignment replaces it, so inner is the real service and the
    // wrapper does not call itself.
    services.translateStreaming = [inner = services.translateStreaming, &deliveredAt](
                                      const std::string& text, const TranslateConfig& translate,
                                      const std::optional<std::string>& target,
                                      CoordinatorStreamRunner::PartialHandler onPartial,
                                      TranslateExecutor::ResultHandler done, const CancellationToken& token) {
        inner(
            text, translate, target,
            [&deliveredAt, onPartial = std::move(onPartial)](const std::string& partial,
                                                             const std::string& engine) {
                // Stamped before the text is passed on, so the interval covers everything between
                // the delivery and the bubble's update.
                deliveredAt.push_back(Clock::now());
                onPartial(partial, engine);
            },
            std::move(done), token);
    };
    AppCoordinator coordinator(AppCoordinator::Services{
        .configStore = std::make_shared<FakeConfigStore>(config),
        .scheduler = platform.scheduler(),
        .configIOQueue = platform.makeSerialQueue("measure.config-io"),
        .userDefaults = platform.userDefaults(),
        .updateQueue = platform.makeSerialQueue("measure.updater"),
        .environment = {{"GLIMMET_UPDATE_URL", "http://127.0.0.1:9/latest.json"}},
        .screens = desktop.screens(),
        .makeCapsuleWindow = desktop.capsuleWindowFactory(),
        .resultBubble = std::move(timed),
        .executors = desktop.executors(),
        .streamedActions =
            std::make_unique<CoordinatorStreamRunner>(*platform.scheduler(), std::move(services)),
        .clipboard = desktop.clipboard(),
        .haptic = desktop.haptic(),
    });
    coordinator.start();

    SelectionContext context;
    context.id = Uuid::random();
    context.text = "Measure the streamed translation";
    context.analysis = TextContextDetector::analyzeWithoutFiles(context.text);
    context.selectionRect = SelectionRect{300, 600, 120, 18};
    ActionDescriptor translate;
    translate.id = "translate";
    translate.kind = ActionKind::translate;

    std::vector<double> toBubble;
    std::vector<double> firstText;
    std::vector<double> laterTexts;
    std::vector<double> toHangUp;
    // Counts over the whole run and is never reset: the third round waits for the server to have
    // seen three hang-ups.
    std::size_t hangUps = 0;
    for (int round = 0; round < rounds; ++round) {
        coordinator.handleSelectionCaptured(context);
        // Gives the next round's capture a different id from this one.
        context.id = Uuid::random();
        // A condition that never holds turns the wait into a fixed 150 ms pause during which
        // events are still handled.
        turnUntil([] { return false; }, 150);
        // Queued before the click, so the answer is ready when the request arrives.
        server.enqueue(tenMillisecondStream(30));
        // Both lists start empty each round, because the wait for ten deliveries and the pairing
        // by index below would otherwise count the previous round's stamps.
        deliveredAt.clear();
        bubble.updatedAt.clear();
        const auto click = Clock::now();
        coordinator.performAction(translate, {});
        QWidget& window = static_cast<ResultBubblePanel&>(bubble.panel().controller().panel()).window();
        // The native window may not exist yet, hence the null test before asking whether it is
        // exposed. A timeout adds no sample, so the printed count can be lower than the number of
        // rounds.
        if (turnUntil(
                [&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); })) {
            toBubble.push_back(msBetween(click, Clock::now()));
        }
        // Ten deliveries out of 30 scripted pieces leave the stream well short of its end, so the
        // close below interrupts a running request.
        turnUntil([&] { return deliveredAt.size() >= 10; });
        for (std::size_t i = 0; i < deliveredAt.size() && i < bubble.updatedAt.size(); ++i) {
            // Every update follows a delivery; pair each with the newest delivery before it.
            const auto delivered = std::ranges::upper_bound(deliveredAt, bubble.updatedAt[i]);
            if (delivered != deliveredAt.begin()) {
                (i == 0 ? firstText : laterTexts)
                    .push_back(msBetween(*std::prev(delivered), bubble.updatedAt[i]));
            }
        }
        const auto closed = Clock::now();
        bubble.dismiss(true);
        ++hangUps;
        // The zero timeout makes this a poll, so the event loop keeps turning between checks
        // instead of blocking while the close is carried out.
        if (turnUntil([&] { return server.waitForPeerHangUps(hangUps, std::chrono::milliseconds(0)); },
                      3000)) {
            toHangUp.push_back(msBetween(closed, Clock::now()));
        }
        // Keeps handling events for 300 ms after the animated close before the next round captures
        // a selection.
        turnUntil([] { return false; }, 300);
    }
    coordinator.stop();
    std::printf("%d rounds against a stream of a piece every 10 ms\n", rounds);
    std::printf("click to loading bubble exposed: median %.1f ms (%zu rounds)\n", measureMedian(toBubble),
                toBubble.size());
    std::printf("first streamed text, delivery to bubble: median %.2f ms (%zu)\n", measureMedian(firstText),
                firstText.size());
    std::printf("later streamed texts, newest delivery to flush in the bubble: median %.2f ms (%zu)\n",
                measureMedian(laterTexts), laterTexts.size());
    std::printf("close mid-stream to server hang-up: median %.1f ms (%zu)\n", measureMedian(toHangUp),
                toHangUp.size());
    return 0;
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Text that is not a number becomes 0 through atoi and is raised to 1, as is a negative count;
    // with no argument 15 rounds are run.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    return glimmet::measure(rounds);
}
