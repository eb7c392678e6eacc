#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace glimmet {

// Turns SIGTERM, SIGINT and SIGHUP into one call on the main thread, so that a session logout
// or Ctrl+C in a terminal quits through the normal shutdown (settings flushed, lock released).
class QuitSignals final : public QObject {
    Q_OBJECT

  public:
    explicit QuitSignals(std::function<void()> onQuit);
    ~QuitSignals() override;

  private:
    std::function<void()> onQuit_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace glimmet
