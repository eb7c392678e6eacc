/*
 * Reads one text aloud at a time and tells listeners when speech starts and ends. toggle() starts
 * an utterance and keeps its id; the synthesiser reports the end on its own thread, and the relay
 * posts that id to the scheduler, where receive() clears the state if the id is still current. The
 * speech language comes from the given code or, without one, from the characters of the text.
 */
#include "app/models/BubbleSpeechController.h"

#include <algorithm>
#include <mutex>

#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

// Carries reports from the synthesiser's thread to the main thread. The synthesiser keeps it
// through its handler; the controller's pointer is cleared on the main thread when it goes, so a
// late report finds nobody.
struct BubbleSpeechController::Relay {
    Scheduler& scheduler;
    // Read and cleared on the main thread only, so it needs no lock.
    BubbleSpeechController* controller;
};

BubbleSpeechController::BubbleSpeechController(SpeechSynthesizer& synthesizer, Scheduler& scheduler)
    : synthesizer_(synthesizer), relay_(std::make_shared<Relay>(Relay{scheduler, this})) {
    // The handler and the posted call hold weak pointers, so neither keeps the relay alive once
    // the controller has gone.
    synthesizer_.setReportHandler(
        [weak = std::weak_ptr<Relay>(relay_)](SpeechSynthesizer::UtteranceId id, SpeechSynthesizer::Report) {
            // Finished and cancelled mean the same here: that utterance is over.
            const auto relay = weak.lock();
            if (!relay) {
                return;
            }
            relay->scheduler.post([weak, id] {
                if (const auto live = weak.lock(); live && live->controller) {
                    live->controller->receive(id);
                }
            });
        });
}

BubbleSpeechController::~BubbleSpeechController() {
    relay_->controller = nullptr;
    synthesizer_.setReportHandler(nullptr);
    if (activeUtteranceToken_) {
        synthesizer_.stop();
    }
}

void BubbleSpeechController::toggle(std::string_view text, const std::optional<std::string>& languageCode) {
    if (isSpeaking_) {
        stop();
        return;
    }
    const std::string trimmed(unicode::trimWhitespaceAndNewlines(text));
    if (trimmed.empty()) {
        return;
    }
    if (activeUtteranceToken_) {
        synthesizer_.stop();
    }
    const auto id = synthesizer_.speak(trimmed, speechLanguageCode(languageCode, trimmed));
    if (!id) {
        // No speech service: the button stays idle.
        activeUtteranceToken_.reset();
        return;
    }
    // Stored before the signal goes out, so a listener that calls stop() at once finds an
    // utterance to stop.
    activeUtteranceToken_ = *id;
    setSpeaking(true);
}

void BubbleSpeechController::stop() {
    const bool wasActive = activeUtteranceToken_.has_value();
    // Cleared before the synthesiser stops, so the report of this cancellation no longer matches
    // in receive().
    activeUtteranceToken_.reset();
    if (wasActive) {
        synthesizer_.stop();
    }
    setSpeaking(false);
}

void BubbleSpeechController::receive(SpeechSynthesizer::UtteranceId id) {
    // A late report for utterance 1 is ignored once utterance 2 is current, and so is one that
    // arrives when none is active.
    if (activeUtteranceToken_ != id) {
        return;
    }
    activeUtteranceToken_.reset();
    setSpeaking(false);
}

void BubbleSpeechController::setSpeaking(bool speaking) {
    if (isSpeaking_ != speaking) {
        isSpeaking_ = speaking;
        emit speakingChanged(speaking);
    }
}

namespace {

std::string lowercasedAscii(std::string_view text) {
    std::string lower(text);
    // Changes A to Z only, whatever the locale: 'Z' is 90 and becomes 122, 'z'. Bytes of
    // multi-byte characters pass unchanged.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

}  // namespace

std::string BubbleSpeechController::speechLanguageCode(const std::optional<std::string>& languageCode,
                                                       std::string_view text) {
    const std::string_view trimmed =
        languageCode ? unicode::trimWhitespaceAndNewlines(*languageCode) : std::string_view{};
    if (trimmed.empty()) {
        return containsCJKCharacters(text) ? "zh-CN" : "en-US";
    }
    const std::string lower = lowercasedAscii(trimmed);
    if (lower == "zh-hans" || lower == "zh-cn" || lower == "zh") {
        return "zh-CN";
    }
    if (lower == "zh-hant" || lower == "zh-tw") {
        return "zh-TW";
    }
    if (lower.starts_with("en")) {
        return "en-US";
    }
    if (lower.starts_with("ja")) {
        return "ja-JP";
    }
    if (lower.starts_with("ko")) {
        return "ko-KR";
    }
    // Other codes pass through trimmed but with their case kept: "zh-HK" matches no branch above
    // and stays "zh-HK".
    return std::string(trimmed);
}

bool BubbleSpeechController::containsCJKCharacters(std::string_view text) {
    // U+3400…U+9FFF are exactly the three-byte sequences whose scalar falls in that range.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        const auto b2 = static_cast<unsigned char>(text[i + 2]);
        if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) {
            continue;
        }
        // For the bytes E4 B8 AD this gives 0x4000 | 0x0E00 | 0x2D = 0x4E2D, which is in range.
        // Kana such as U+3042 falls outside it.
        const char32_t scalar =
            (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | char32_t(b2 & 0x3F);
        if ((scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3400 && scalar <= 0x4DBF)) {
            return true;
        }
        // Together with the loop's own step this skips the whole three-byte character.
        i += 2;
    }
    return false;
}

}  // namespace glimmet
