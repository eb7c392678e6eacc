#pragma once

#include <string>
#include <vector>

#include "app/platform/SpeechSynthesizer.h"

namespace glimmet {

// Records what it was asked to say; tests send the reports themselves, as late as they like.
class FakeSpeechSynthesizer final : public SpeechSynthesizer {
  public:
    struct Utterance {
        UtteranceId id = 0;
        std::string text;
        std::string voiceLanguage;
    };

    void setReportHandler(ReportHandler handler) override { handler_ = std::move(handler); }

    std::optional<UtteranceId> speak(const std::string& text, const std::string& voiceLanguage) override {
        if (!available) {
            return std::nullopt;
        }
        utterances.push_back({nextId_, text, voiceLanguage});
        return nextId_++;
    }

    void stop() override { ++stopCount; }

    // Delivers a report as the service would, from whatever thread the test calls it on.
    void report(UtteranceId id, Report report) const {
        if (handler_) {
            handler_(id, report);
        }
    }

    bool hasReportHandler() const { return static_cast<bool>(handler_); }

    bool available = true;
    std::vector<Utterance> utterances;
    int stopCount = 0;

  private:
    ReportHandler handler_;
    UtteranceId nextId_ = 1;
};

}  // namespace glimmet
