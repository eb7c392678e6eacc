#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/platform/SpeechSynthesizer.h"

namespace glimmet {

// Speech through speech-dispatcher. Every call to the service (opening the connection, which may
// start the service, saying, cancelling) runs on a worker thread of its own, one at a time and in
// order, so the caller never waits for the service; the connection opens on the first utterance
// and stays open, and when the service cannot be reached the next utterance tries again. An
// utterance the service has not taken within `startLimit` (none answering on its socket) ends
// with a cancel report, and is cancelled should the service take it later.
class SpeechDispatcherSynthesizer final : public SpeechSynthesizer {
  public:
    static constexpr std::chrono::milliseconds defaultStartLimit{5000};

    // `autospawn`: start the service when nothing answers (off in tests of the missing service).
    explicit SpeechDispatcherSynthesizer(bool autospawn = true,
                                         std::chrono::milliseconds startLimit = defaultStartLimit);
    // Returns at once; the worker closes the connection when it is free, or never if the service
    // holds it forever.
    ~SpeechDispatcherSynthesizer() override;
    SpeechDispatcherSynthesizer(const SpeechDispatcherSynthesizer&) = delete;
    SpeechDispatcherSynthesizer& operator=(const SpeechDispatcherSynthesizer&) = delete;

    void setReportHandler(ReportHandler handler) override;
    std::optional<UtteranceId> speak(const std::string& text, const std::string& voiceLanguage) override;
    void stop() override;

    // A language code safe to hand to the service: letters, digits, '-' and '_' only, at most 35
    // characters (the service's command line would read anything else as more commands).
    static bool isAcceptableLanguageCode(const std::string& code);

  private:
    struct Shared;
    // On the service's report thread: finds the synthesiser by the client id.
    static void onEnd(std::size_t messageId, std::size_t clientId, int type);

    const std::shared_ptr<Shared> shared_;
};

}  // namespace glimmet
