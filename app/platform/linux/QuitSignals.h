#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace glimmet {

// Turns SIGTERM, SIGINT and SIGHUP into one call on the main thread, so that a session logout
// or Ctrl+C in a terminal quits through the normal shutdown (settings flushed, lock released).
// `atSignal`, when given, runs in the signal handler itself, also while the main thread is held:
// it must be safe there.
class QuitSignals final : public QObject {
    Q_OBJECT

  public:
    explicit QuitSignals(std::function<void()> onQuit, void (*atSignal)() noexcept = nullptr);
    ~QuitSignals() override;

  private:
    std::function<void()> onQuit_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace glimmet
