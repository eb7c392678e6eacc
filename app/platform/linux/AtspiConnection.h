#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "app/platform/AccessibilityPort.h"
#include "app/platform/linux/AtspiApplicationRegistry.h"
#include "app/platform/linux/AtspiTransport.h"

namespace glimmet {

// The connection to the accessibility bus, made once on a pool thread: the session bus is asked
// for the accessibility bus's address and the new connection says hello to it, and either may wait
// on a peer that does not answer. Set once, before `done`; the owner only reads it after waiting
// for `done`.
struct AtspiConnection {
    std::mutex lock;
    std::condition_variable settled;
    bool done = false;
    // The session has no accessibility bus (rather than one that did not answer or failed).
    bool noBus = false;
    QObject* owner = nullptr;  // none once the owner is gone
    // Run on the owner's thread once connected: the focus events arrive there.
    std::function<void()> whenConnected;
    std::shared_ptr<AtspiTransport> bus;
    // Made with the bus.
    std::shared_ptr<AtspiApplicationRegistry> applications;

    // Starts the attempt; `direct`: whether a program's calls may go over its own connection.
    static void start(const std::shared_ptr<AtspiConnection>& link, bool direct);
    // The connection once made, or none: after `timeout` while it is still being made.
    AtspiTransport* connected(AtSpiTimeout timeout);
    // Waits for the attempt to end, a few seconds at most.
    bool isConnected();
    // The session has no accessibility bus at all; never waits.
    bool hasNoBus();
};

}  // namespace glimmet
