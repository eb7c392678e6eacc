#pragma once

#include <QObject>

#include "app/platform/Scheduler.h"

namespace glimmet {

// Delayed calls on the Qt event loop of the thread that owns this object (the main thread).
class QtScheduler final : public Scheduler {
  public:
    QtScheduler();
    ~QtScheduler() override;

    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    Date wallNow() const override { return Date::now(); }
    std::unique_ptr<ScheduledCall> schedule(Duration delay, std::function<void()> callback) override;
    void post(std::function<void()> callback) override;

  private:
    std::unique_ptr<QObject> context_;
};

}  // namespace glimmet
