#pragma once

#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace glimmet {

class ScheduledCall;
class Scheduler;

// The passing notice and the error message the main window and the tray show. Owns both texts and
// the notice's timer: a notice goes after its while unless another replaced it.
class NoticeBoard final : public QObject {
    Q_OBJECT

  public:
    explicit NoticeBoard(Scheduler& scheduler, QObject* parent = nullptr);
    ~NoticeBoard() override;

    void show(std::string text, std::chrono::milliseconds duration);
    // A notice of something that failed or needs the person.
    void showWarning(std::string text, std::chrono::milliseconds duration);
    // The notice goes at once and its timer with it.
    void clear();
    // Stops the timer, leaving the notice as it is (at quit).
    void stopTimer();
    const std::optional<std::string>& notice() const { return notice_; }
    bool isWarning() const { return isWarning_; }

    void setError(std::string message);
    void clearError();
    const std::optional<std::string>& error() const { return error_; }

  signals:
    void noticeChanged();
    void errorChanged();

  private:
    Scheduler& scheduler_;
    std::optional<std::string> notice_;
    bool isWarning_ = false;
    std::unique_ptr<ScheduledCall> dismissal_;
    std::optional<std::string> error_;
};

}  // namespace glimmet
