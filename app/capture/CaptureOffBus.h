#pragma once

// The capture's programs off the accessibility bus: owns what is known of them (`OffBusPrograms`)
// and the question asked aside whether the bus knows one now. `SelectionCoordinator` calls it at a
// gesture's start (served from the last read, or the bus is asked) and after each bus read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/CaptureEnvironment.h"
#include "app/capture/OffBusPrograms.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

class CaptureOffBus {
  public:
    // `captureQueue` asks the bus; `scheduler` brings its answer back to the main thread.
    CaptureOffBus(CaptureEnvironment& environment, SerialQueue& captureQueue, Scheduler& scheduler);
    CaptureOffBus(const CaptureOffBus&) = delete;
    CaptureOffBus& operator=(const CaptureOffBus&) = delete;

    // The program was last read as one off the bus.
    bool contains(const std::optional<std::string>& identity) const { return programs_.contains(identity); }
    // The program, as process `pid`, is one off the bus whose last read stands for the next.
    bool serves(const std::string& identity, std::int32_t pid) const {
        return programs_.servable(identity, pid).has_value();
    }
    // What the bus read would give for a program it said it does not know, from that program's last
    // read; none where the bus is to be asked.
    std::optional<SelectionCaptureStage1> read(const SelectionCapturePreflight& preflight) const;
    // Keeps or forgets the program a bus read read as one off the bus.
    void note(const SelectionCaptureStage1& stage1);
    // Asks the bus on the capture queue whether it knows the program now, after a capture that did
    // not ask it.
    void checkAside(std::int32_t pid, std::string identity);

  private:
    CaptureEnvironment& environment_;
    SerialQueue& captureQueue_;
    Scheduler& scheduler_;
    OffBusPrograms programs_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
