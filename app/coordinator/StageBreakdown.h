#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimmet {

// The time of each stage of one showing on the main thread, each from the end of the one before:
// "Capsule stages: plan=0.10 layout=2.40 map=6.80 paint=3.10", so that a slower showing names
// the stage that slowed. Starting again drops an unfinished showing.
class StageBreakdown {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    StageBreakdown(std::string name, Clock now);

    void start();
    // The stage that ends now; nothing when no showing runs.
    void mark(std::string_view stage);
    // The line for the log, with `lastStage` ending now; none when no showing runs. Ends it.
    std::optional<std::string> finish(std::string_view lastStage);
    void cancel() { running_ = false; }

  private:
    std::string name_;
    Clock now_;
    bool running_ = false;
    std::chrono::steady_clock::time_point last_;
    std::vector<std::pair<std::string, double>> stages_;
};

}  // namespace glimmet
