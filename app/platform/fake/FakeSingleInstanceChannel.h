/*
 * Plays both ends of the channel: it stores the handlers of the listening instance, which the send
 * methods call directly, and logs what a second instance forwards.
 */
#pragma once

#include "app/platform/SingleInstanceChannel.h"

namespace glimmet {

// Records what a second instance sends and lets a test play the messages of one.
class FakeSingleInstanceChannel final : public SingleInstanceChannel {
  public:
    bool listen(Handlers handlers) override {
        handlers_ = std::move(handlers);
        // Set even when `available` is false: it tells that listen() was called, not that it
        // succeeded.
        listening_ = true;
        return available;
    }
    bool forward(const std::vector<std::string>& urls) override {
        forwarded.push_back(urls);
        return available;
    }

    void sendActivate() const {
        if (handlers_.activate) {
            handlers_.activate();
        }
    }
    void sendURLs(std::vector<std::string> urls) const {
        if (handlers_.openURLs) {
            handlers_.openURLs(std::move(urls));
        }
    }

    bool isListening() const { return listening_; }

    bool available = true;
    std::vector<std::vector<std::string>> forwarded;

  private:
    Handlers handlers_;
    bool listening_ = false;
};

}  // namespace glimmet
