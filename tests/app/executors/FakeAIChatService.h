/*
 * Stands in for the chat service so that executors can be tested without a network. Both ways of
 * completing a request lead to respond(), which records the call, runs the test's hook and then
 * ends in a cancellation, the scripted failure or the scripted answer. Tests set the script and
 * read the records directly through the public fields.
 */
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/AIChatService.h"
#include "app/chat/RequestCancelled.h"

namespace glimmet::test {

// A chat client that answers from a script and records what it was asked.
class FakeAIChatService final : public AIChatService {
  public:
    struct Call {
        std::string systemPrompt;
        std::string userText;
        ResolvedAIConfig resolved;
        bool streamed = false;
    };

    ResolvedAIConfig resolution{
        "https://api.example.com/v1", "model-x", "sk", 0.3, 90, false, false, std::nullopt};
    std::string answer = "answer";
    std::vector<std::string> partials;
    // Null means that requests succeed. Once set it is rethrown for every request until a test
    // clears it.
    std::exception_ptr failure;
    // Runs inside a request, before it answers (a cancellation arriving meanwhile).
    std::function<void()> duringRequest;

    // The interface's methods are const, so the records they write have to be mutable.
    mutable std::vector<Call> calls;
    mutable std::vector<std::string> warmups;
    // Resolutions that may have waited for the key store (worker threads only), and those that
    // did not.
    mutable int resolutions = 0;
    mutable int resolutionsWithoutWaiting = 0;

    // Ignores both configurations and returns the scripted resolution, so a test changes
    // resolution to change what an executor works with.
    ResolvedAIConfig resolveEffectiveConfig(const AIModelConfig&, const TranslateConfig&) const override {
        ++resolutions;
        return resolution;
    }
    ResolvedAIConfig resolveWithoutWaiting(const AIModelConfig&, const TranslateConfig&) const override {
        ++resolutionsWithoutWaiting;
        return resolution;
    }
    ChatCompletionOutput complete(std::string_view systemPrompt, std::string_view userText,
                                  const ResolvedAIConfig& resolved,
                                  const CancellationToken& token) const override {
        return respond(systemPrompt, userText, resolved, false, nullptr, token);
    }
    ChatCompletionOutput completeStreaming(std::string_view systemPrompt, std::string_view userText,
                                           const ResolvedAIConfig& resolved,
                                           const PartialTextCallback& onPartial,
                                           const CancellationToken& token) const override {
        return respond(systemPrompt, userText, resolved, true, &onPartial, token);
    }
    void warmupConnection(std::string_view baseURL) const override { warmups.emplace_back(baseURL); }

  private:
    // The order is the contract. The call is recorded first, so cancelled and failed requests are
    // counted too. The token is read after the hook, so a cancellation made there takes effect,
    // and it wins over a scripted failure.
    ChatCompletionOutput respond(std::string_view systemPrompt, std::string_view userText,
                                 const ResolvedAIConfig& resolved, bool streamed,
                                 const PartialTextCallback* onPartial, const CancellationToken& token) const {
        calls.push_back({std::string(systemPrompt), std::string(userText), resolved, streamed});
        if (duringRequest) {
            duringRequest();
        }
        if (token.isCancelled()) {
            throw RequestCancelled();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        // Null for a request that does not stream. Otherwise all partial texts are delivered
        // before the answer, and they need not add up to it.
        if (onPartial) {
            for (const auto& partial : partials) {
                (*onPartial)(partial);
            }
        }
        // The model comes from the configuration the caller passed in, so it shows which one was
        // used.
        return ChatCompletionOutput{answer, resolved.model};
    }
};

}  // namespace glimmet::test
