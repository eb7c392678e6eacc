#pragma once

#include <QStringList>
#include <functional>
#include <memory>

namespace glimmet {

class Scheduler;
class SerialQueue;

// Finds the windows' font fallbacks on a worker at the start (which also fills what the font
// database and fontconfig share between threads: the families' styles, the sorted fallback lists)
// and puts them in use on the main thread, before the first gesture lays out a capsule.
class UiFontResolution {
  public:
    // `beforeFirstMatch` runs on the worker ahead of the first font matched (the first start's
    // only), with the families the windows' fonts name: where the fonts the process is offered are
    // chosen.
    using BeforeFirstMatch = std::function<void(const QStringList& families)>;

    UiFontResolution(std::shared_ptr<SerialQueue> worker, std::shared_ptr<Scheduler> mainThread,
                     BeforeFirstMatch beforeFirstMatch = {});
    ~UiFontResolution();
    UiFontResolution(const UiFontResolution&) = delete;
    UiFontResolution& operator=(const UiFontResolution&) = delete;

    // Main thread. `resolved` runs on it once the fallbacks are in use; not after this is gone.
    void start(std::function<void()> resolved);

  private:
    std::shared_ptr<SerialQueue> worker_;
    std::shared_ptr<Scheduler> mainThread_;
    BeforeFirstMatch beforeFirstMatch_;
    std::shared_ptr<bool> alive_;
};

}  // namespace glimmet
