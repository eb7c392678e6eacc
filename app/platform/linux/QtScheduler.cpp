#include "app/platform/linux/QtScheduler.h"

#include <QMetaObject>
#include <QTimer>

namespace glimmet {
namespace {

// A handle may be dropped from inside its own callback, while the timer is still emitting:
// the timer is therefore deleted later, from the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

class TimerCall final : public ScheduledCall {
  public:
    TimerCall(std::chrono::milliseconds delay, std::function<void()> callback)
        : timer_(std::make_unique<QTimer>().release()), callback_(std::move(callback)) {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
            pending_ = false;
            // The callback may destroy this handle: move it out first and touch nothing after.
            auto callback = std::move(callback_);
            callback();
        });
        timer_->start(delay);
    }

    ~TimerCall() override { timer_->stop(); }

    void cancel() override {
        pending_ = false;
        timer_->stop();
        callback_ = nullptr;  // what it holds may own the handle
    }
    bool isPending() const override { return pending_; }

  private:
    std::unique_ptr<QTimer, DeleteLater> timer_;
    std::function<void()> callback_;
    bool pending_ = true;
};

}  // namespace

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

std::unique_ptr<ScheduledCall> QtScheduler::schedule(Duration delay, std::function<void()> callback) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    return std::make_unique<TimerCall>(ms, std::move(callback));
}

void QtScheduler::post(std::function<void()> callback) {
    QMetaObject::invokeMethod(context_.get(), std::move(callback), Qt::QueuedConnection);
}

}  // namespace glimmet
