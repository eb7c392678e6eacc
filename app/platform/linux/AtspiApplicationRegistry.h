#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/platform/AccessibilityPort.h"
#include "app/platform/linux/AtspiTransport.h"

namespace glimmet {

// The applications the accessibility registry lists, and the process behind each: kept until the
// registry tells of a change, and read again off the callers' threads after one, so that a lookup
// by process seldom waits for the registry.
class AtspiApplicationRegistry : public std::enable_shared_from_this<AtspiApplicationRegistry> {
  public:
    explicit AtspiApplicationRegistry(std::shared_ptr<AtspiTransport> transport);

    // The application of process `pid`: from the list kept, else from one read now.
    AtSpiApplicationLookup find(std::int32_t pid, AtSpiTimeout timeout);
    // The registry's applications, asked for now and kept with the time of asking, unless the
    // registry told of a change meanwhile (the caller still gets them); none where the registry
    // did not answer. Not an exchange: those count the reads of the programs.
    std::optional<std::vector<AtSpiElement>> read(AtSpiTimeout timeout);
    // The list and its programs' processes read again on a pool thread, for the lookups to come.
    void readAside(AtSpiTimeout timeout);
    // The registry told of a program joining or leaving: the list kept goes.
    void changed();
    // The owner has gone: a read aside stops at its next call.
    void close();

  private:
    const std::shared_ptr<AtspiTransport> transport_;
    std::mutex lock_;
    // The registry's applications and when they were asked for.
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::vector<AtSpiElement>>> applications_;
    // A read of them runs off the callers' threads.
    std::atomic<bool> readingApplications_ = false;
    // The registry's notices of a program joining or leaving so far.
    std::atomic<std::uint64_t> applicationChanges_ = 0;
    // The owner has gone: work left on pool threads stops at its next call (the program's end
    // waits for the pool).
    std::atomic<bool> closing_ = false;
};

}  // namespace glimmet
