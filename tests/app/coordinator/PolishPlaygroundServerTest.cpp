// The AI page's polish playground through the coordinator's surface, the real polish executor and
// the AI client against a scripted server on 127.0.0.1 (a local endpoint needs no key).
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/models/PolishPlaygroundModel.h"
#include "tests/app/coordinator/CoordinatorServerFixture.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;

// Builds one server-sent event carrying a piece of the answer. The extra brace level around
// "delta" makes "choices" an array of one object, so "Fine." becomes data:
// {"choices":[{"delta":{"content":"Fine."}}]}. dump() escapes quotes and line breaks in the piece,
// and the blank line after it ends the event.
std::string polishEvent(const std::string& piece) {
    return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", piece}}}}}}}.dump() + "\n\n";
}

// Starts each test with the playground page open and its input typed. A run's blocking request
// waits on polishQueue until the test runs that queue, so a test can act between the start of a
// run and its request.
class PolishPlaygroundServerTest : public CoordinatorServerFixture {
  protected:
    PolishPlaygroundServerTest() {
        AppConfig initial = AppConfig::defaultConfig();
        initial.language = "en";
        // Sends the AI client to the scripted server; the "/v1" given here comes back in the
        // request target that the streamed test checks.
        initial.ai.model.baseURL = server.baseURL() + "/v1";
        initial.ai.model.model = "local-model";
        initial.ai.polish.defaultStyle = PolishStyle::concise;
        AppCoordinator::Services services = basicServices(initial);
        services.settingsTests = makeSettingsTests(nullptr, makePolishExecutor(*polishQueue));
        startCoordinator(std::move(services));
        PolishPlaygroundModel::Hooks hooks;
        hooks.commitDrafts = [] { return true; };
        hooks.effectiveModelName = [this] { return surface->config().ai.model.model; };
        // The model takes *surface by reference, so it is built after startCoordinator().
        model = std::make_unique<PolishPlaygroundModel>(*surface, std::move(hooks));
        model->appear();
        model->editInput("hello   world");
    }

    // The blocking request, then its partial texts and its end on the main thread.
    void settle() { drain(1, {polishQueue.get()}); }
    // Returns the first POST the server recorded and skips requests of other methods; without a
    // POST it returns nullopt, which callers have to check before reading it.
    std::optional<testsupport::RecordedRequest> chatRequest() const {
        for (const auto& request : server.requests()) {
            if (request.method == "POST") {
                return request;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<PolishPlaygroundModel> model;
};

TEST_F(PolishPlaygroundServerTest, AStreamedRunShowsItsFirstTextAndTotalTimes) {
    // The first piece comes, then the answer waits until the test has moved the clock on.
    ScriptedAnswer answer;
    // The body is chunked by hand so that it can stop in the middle: head and first piece go out,
    // then the server waits for release(). The zero-length chunk at the end closes the body;
    // without it the client would go on waiting for more.
    answer
        .send(ScriptedAnswer::head(200,
                                   {{"Content-Type", "text/event-stream"}, {"Transfer-Encoding", "chunked"}}))
        .send(ScriptedAnswer::chunk(polishEvent("Hello,")))
        .waitForRelease()
        .send(ScriptedAnswer::chunk(polishEvent(" world.")))
        .send(ScriptedAnswer::chunk("data: [DONE]\n\n"))
        .send("0\r\n\r\n");
    server.enqueue(answer);
    model->run();
    ASSERT_TRUE(model->isTesting());
    // Advanced before the request starts, so the first text arrives at 30 ms on the virtual clock
    // however long the threads really take.
    scheduler->advance(30ms);
    // The request blocks on a thread of its own; the main thread takes the first text when it comes.
    std::thread worker([this] { polishQueue->runAll(); });
    // The worker is still blocked on the held answer here, so the main thread has to pump until
    // the first piece reaches the model.
    pumpUntil([this] { return !model->streamingText().empty(); });
    EXPECT_EQ(model->streamingText(), "Hello,");
    EXPECT_EQ(model->timingText(), "TTFT 30 ms · Streaming…");
    // The clock moves while the server still holds the rest, which makes the total 30 + 40 = 70 ms
    // and leaves the time to first text at 30 ms. After release() the end could come before the
    // clock had moved.
    scheduler->advance(40ms);
    server.release();
    // Joined before runPosted(), so that everything the worker posted is already waiting when the
    // main thread takes it.
    worker.join();
    scheduler->runPosted();

    ASSERT_TRUE(model->output()) << model->errorMessage().value_or("");
    EXPECT_EQ(model->output()->polishedText, "Hello, world.");
    EXPECT_EQ(model->output()->style, PolishStyle::concise);
    EXPECT_EQ(model->resultModelName(), "local-model");
    EXPECT_EQ(model->timingText(), "TTFT 30 ms · Total 70 ms");
    const std::optional<testsupport::RecordedRequest> request = chatRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target, "/v1/chat/completions");
    EXPECT_EQ(request->header("Authorization"), std::nullopt);
    const auto body = nlohmann::json::parse(request->body);
    EXPECT_EQ(body.at("model"), "local-model");
    EXPECT_TRUE(body.at("stream").get<bool>());
    // The three spaces are still there: the input reaches the server as it was typed, not
    // collapsed.
    EXPECT_NE(body.dump().find("hello   world"), std::string::npos);
}

TEST_F(PolishPlaygroundServerTest, AServerFailureShowsTheFailureBoxAndThePlaygroundStaysUsable) {
    server.enqueue(ScriptedAnswer::json(500, R"({"error":{"message":"model not loaded"}})"));
    model->run();
    settle();
    EXPECT_FALSE(model->isTesting());
    EXPECT_FALSE(model->output());
    EXPECT_TRUE(model->showsFailure());
    ASSERT_TRUE(model->errorMessage());
    EXPECT_FALSE(model->errorMessage()->empty());
    // A failed run leaves no timing behind, not even a total.
    EXPECT_EQ(model->timingText(), std::nullopt);
    EXPECT_TRUE(model->canRun());

    server.enqueue(ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}},
                                           {polishEvent("Fine."), "data: [DONE]\n\n"}));
    model->run();
    // Checked before settle(): starting a run clears the old failure at once, without waiting for
    // the new answer.
    EXPECT_FALSE(model->showsFailure());
    settle();
    ASSERT_TRUE(model->output()) << model->errorMessage().value_or("");
    EXPECT_EQ(model->output()->polishedText, "Fine.");
}

TEST_F(PolishPlaygroundServerTest, ARunCancelledByLeavingThePageChangesNothing) {
    server.enqueue(ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}},
                                           {polishEvent("Too"), polishEvent(" late."), "data: [DONE]\n\n"}));
    model->run();
    // The page is left while the request still waits on polishQueue. settle() then runs the queue
    // all the same, and nothing that comes of it may reach the model.
    model->disappear();
    settle();
    scheduler->advance(1s);
    EXPECT_FALSE(model->isTesting());
    EXPECT_FALSE(model->output());
    EXPECT_EQ(model->streamingText(), "");
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_EQ(model->timingText(), std::nullopt);
    EXPECT_EQ(surface->config().ai.polish, coordinator->config().ai.polish);
}

TEST_F(PolishPlaygroundServerTest, LeavingThePageEndsAStalledRequestWhichLogsNothing) {
    // The server sends a first piece, then holds the answer open.
    ScriptedAnswer stall;
    stall
        .send(ScriptedAnswer::head(200,
                                   {{"Content-Type", "text/event-stream"}, {"Transfer-Encoding", "chunked"}}))
        .send(ScriptedAnswer::chunk(polishEvent("Slow")))
        .waitForRelease();
    server.enqueue(stall);
    // Counts log entries that begin with "Polish test". The completed run at the end has to bring
    // the count to 1, which shows that the 0 before it is not just a prefix that never matches.
    const auto polishLines = [this] {
        int count = 0;
        for (const auto& entry : coordinator->logRing().reversedEntries()) {
            count += entry.message.starts_with("Polish test") ? 1 : 0;
        }
        return count;
    };
    model->run();
    // The first lambda tells when the first piece has reached the model, the second leaves the
    // page. The request has to be running and partly answered by then, unlike in the test before,
    // where it had not begun.
    const Departure departure = leaveStalledRequest(
        *polishQueue, [this] { return !model->streamingText().empty(); }, [this] { model->disappear(); });
    ASSERT_TRUE(departure.started) << "the first text came";
    EXPECT_TRUE(departure.endedWithoutRelease) << "leaving the page ends the request itself";
    EXPECT_TRUE(departure.hungUp);
    // Runs whatever the ended request posted to the main thread, so that the checks below also
    // cover its late callbacks.
    scheduler->runPosted();
    scheduler->advance(1s);

    EXPECT_EQ(polishLines(), 0);
    EXPECT_FALSE(model->isTesting());
    EXPECT_FALSE(model->output());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_EQ(model->timingText(), std::nullopt);
    EXPECT_TRUE(model->canRun());

    // The next run is not hit by the cancellation of the last.
    server.enqueue(ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}},
                                           {polishEvent("Again."), "data: [DONE]\n\n"}));
    model->run();
    settle();
    ASSERT_TRUE(model->output()) << model->errorMessage().value_or("");
    EXPECT_EQ(model->output()->polishedText, "Again.");
    EXPECT_EQ(polishLines(), 1);
}

}  // namespace
}  // namespace glimmet
