// The longest the event loop stood still while a test watched it: a timer beats every 10 ms, and
// the longest pause between two beats says how long the loop's thread was held.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace glimmet::rig {

class LoopPauses {
  public:
    LoopPauses() {
        clock_.start();
        QObject::connect(&beat_, &QTimer::timeout, [this] { note(); });
        beat_.start(10);
    }
    LoopPauses(const LoopPauses&) = delete;
    LoopPauses& operator=(const LoopPauses&) = delete;

    // A beat now: after a call made on the loop's thread, or once the watched work is over, the
    // time since the last beat counts as a pause too.
    void note() {
        const qint64 now = clock_.elapsed();
        if (now - last_ > longest_) {
            longest_ = now - last_;
            longestAt_ = now;
        }
        last_ = now;
    }
    void stop() { beat_.stop(); }

    qint64 longestMs() const { return longest_; }
    // When the longest pause ended, from the start of the watch.
    qint64 longestEndedAtMs() const { return longestAt_; }
    qint64 elapsedMs() const { return clock_.elapsed(); }

  private:
    QElapsedTimer clock_;
    QTimer beat_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 longestAt_ = 0;
};

}  // namespace glimmet::rig
