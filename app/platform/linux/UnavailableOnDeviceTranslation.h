#pragma once

#include "app/platform/OnDeviceTranslation.h"

namespace glimmet {

// Linux has no on-device translation framework: every request is refused at once, with the
// advice to pick another engine, and no host window is ever made.
class UnavailableOnDeviceTranslation final : public OnDeviceTranslation {
  public:
    static constexpr std::string_view reason =
        "本机离线翻译在 Linux 上不可用，请在「设置 → 即时翻译」中切换到 DeepL 或 OpenAI 兼容引擎。";
    static constexpr std::string_view englishReason =
        "On-device translation is not available on Linux. Switch to DeepL or an OpenAI-compatible engine "
        "in Settings → Translate.";

    std::optional<BilingualText> unavailableReason() const override {
        return BilingualText{std::string(reason), std::string(englishReason)};
    }
    bool supportsDirectSessions() const override { return false; }
    void availability(const std::string&, const std::string&,
                      std::function<void(Availability)> done) override {
        done(Availability::unsupported);
    }
    std::shared_ptr<Session> makeDirectSession(const std::string&, const std::string&) override {
        return nullptr;
    }
    std::unique_ptr<FallbackHost> makeFallbackHost(Point, SessionHandler) override { return nullptr; }
    std::optional<Point> mainScreenVisibleOrigin() const override { return std::nullopt; }
};

}  // namespace glimmet
