#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "app/platform/SpeechSynthesizer.h"

namespace glimmet {

// Speech through speech-dispatcher. The connection opens on the first utterance (starting the
// service when it is not running) and stays open; its message ids are the utterance ids. When
// the service cannot be reached, speak() returns nothing and the next call tries again.
class SpeechDispatcherSynthesizer final : public SpeechSynthesizer {
  public:
    // `autospawn`: start the service when nothing answers (off in tests of the missing service).
    explicit SpeechDispatcherSynthesizer(bool autospawn = true);
    ~SpeechDispatcherSynthesizer() override;

    void setReportHandler(ReportHandler handler) override;
    std::optional<UtteranceId> speak(const std::string& text, const std::string& voiceLanguage) override;
    void stop() override;

    // A language code safe to hand to the service: letters, digits, '-' and '_' only, at most 35
    // characters (the service's command line would read anything else as more commands).
    static bool isAcceptableLanguageCode(const std::string& code);

  private:
    struct Shared;
    static void onEnd(std::size_t messageId, std::size_t clientId, int state);

    bool open();
    void close();

    std::shared_ptr<Shared> shared_;
    const bool autospawn_;
    // The open connection (libspeechd's SPDConnection), or null.
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace glimmet
