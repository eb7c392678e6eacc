#pragma once

namespace glimmet {

// An eventfd that ends a ChildProcess::run waiting on it: fire() from any thread, once or more.
class ChildStopSignal {
  public:
    ChildStopSignal();
    ~ChildStopSignal();
    ChildStopSignal(const ChildStopSignal&) = delete;
    ChildStopSignal& operator=(const ChildStopSignal&) = delete;

    // -1 when the descriptor could not be made: the run then only ends by itself or its time-out.
    int fd() const { return fd_; }
    void fire() const;

  private:
    const int fd_;
};

}  // namespace glimmet
