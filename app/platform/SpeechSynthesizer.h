#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace glimmet {

// Reads text aloud with the system's speech service. Used on the main thread; reports may come
// from any thread.
class SpeechSynthesizer {
  public:
    // Names one utterance; reports carry it so a stale report can be told from a current one.
    using UtteranceId = std::uint64_t;

    enum class Report { finished, cancelled };
    // Called from any thread, once per utterance that started, with how it ended.
    using ReportHandler = std::function<void(UtteranceId, Report)>;

    virtual ~SpeechSynthesizer() = default;

    virtual void setReportHandler(ReportHandler handler) = 0;

    // Starts speaking `text` in a voice for `voiceLanguage` ("zh-CN", "en-US"), or in the default
    // voice when there is none for it, and returns at once. Nothing when speech cannot start at all;
    // an utterance the service turns out not to take ends with a cancel report.
    virtual std::optional<UtteranceId> speak(const std::string& text, const std::string& voiceLanguage) = 0;
    // Ends whatever is being spoken at once; its cancel report follows.
    virtual void stop() = 0;
};

}  // namespace glimmet
