#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/Scheduler.h"
#include "app/platform/SpeechSynthesizer.h"

namespace glimmet {

// Reads the bubble's text aloud and tells the speak button whether speech is running. Main thread
// only; the synthesiser's reports are handed to the main thread and count only for the utterance
// that is current there.
class BubbleSpeechController final : public QObject {
    Q_OBJECT

  public:
    // Both must outlive the controller.
    BubbleSpeechController(SpeechSynthesizer& synthesizer, Scheduler& scheduler);
    ~BubbleSpeechController() override;

    bool isSpeaking() const { return isSpeaking_; }

    // Speaks `text` (trimmed), or stops when speaking. A blank text changes nothing.
    void toggle(std::string_view text, const std::optional<std::string>& languageCode);
    void stop();

    // The voice language for a content's language code, or for the text when there is none.
    static std::string speechLanguageCode(const std::optional<std::string>& languageCode,
                                          std::string_view text);
    // A CJK Unified Ideograph (the basic block or Extension A); kana and Hangul do not count.
    static bool containsCJKCharacters(std::string_view text);

  signals:
    void speakingChanged(bool speaking);

  private:
    struct Relay;

    void receive(SpeechSynthesizer::UtteranceId id);
    void setSpeaking(bool speaking);

    SpeechSynthesizer& synthesizer_;
    std::shared_ptr<Relay> relay_;
    bool isSpeaking_ = false;
    std::optional<SpeechSynthesizer::UtteranceId> activeUtteranceToken_;
};

}  // namespace glimmet
