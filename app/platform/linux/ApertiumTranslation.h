#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/OnDeviceTranslation.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

// On-device translation through Apertium: a pair is there when its mode is installed
// (`apertium -l`), and each translation runs `apertium <mode>` as a child process on the engine
// queue, the text on its standard input, with a time limit and a stop. No shell is involved and no
// host window exists: a pair that is missing is reported, never waited for.
class ApertiumTranslation final : public OnDeviceTranslation {
  public:
    static constexpr std::chrono::seconds listTimeout{5};
    // A backstop only: the bridge gives up sooner and stops the run.
    static constexpr std::chrono::seconds translateTimeout{60};

    // `locate` finds the apertium program (a PATH search), asked anew each time so an install
    // while the program runs is seen.
    ApertiumTranslation(std::function<std::optional<std::string>()> locate, Scheduler& scheduler,
                        std::shared_ptr<SerialQueue> queue);
    ~ApertiumTranslation() override;
    ApertiumTranslation(const ApertiumTranslation&) = delete;
    ApertiumTranslation& operator=(const ApertiumTranslation&) = delete;

    std::optional<BilingualText> unavailableReason() const override;
    bool supportsDirectSessions() const override { return true; }
    void availability(const std::string& source, const std::string& target,
                      std::function<void(Availability)> done) override;
    std::shared_ptr<Session> makeDirectSession(const std::string& source, const std::string& target) override;
    std::unique_ptr<FallbackHost> makeFallbackHost(Point origin, SessionHandler onSession) override;
    std::optional<Point> mainScreenVisibleOrigin() const override { return std::nullopt; }
    bool hostsSessions() const override { return false; }
    std::optional<std::string> languagePackPackage(const std::string& source,
                                                   const std::string& target) const override;
    void languagePacks(const std::string& target,
                       std::function<void(std::vector<LanguagePack>)> done) override;

  private:
    // The installed modes, on the main thread; none when apertium is missing or did not answer.
    void listModes(std::function<void(std::optional<std::vector<std::string>>)> done);

    const std::function<std::optional<std::string>()> locate_;
    Scheduler& scheduler_;
    const std::shared_ptr<SerialQueue> queue_;
    // The modes the last listing found; sessions are made for them.
    std::vector<std::string> modes_;
    const std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace glimmet
