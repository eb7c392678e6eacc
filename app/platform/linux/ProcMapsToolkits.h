#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/platform/ProcessFacts.h"
#include "app/platform/ProcessToolkits.h"

namespace glimmet {

class X11Connection;

// The toolkits of a local process, told by the names of the files it maps (/proc/<pid>/maps: names
// only, nothing of its memory), and the names it runs under. A window's _NET_WM_PID from another pid
// namespace (a sandbox) names some other process here, so only a process the X server knows as one of its
// clients, on a server that knows this program by its own pid, is read. Remembered per process. Blocking:
// call it off the main thread.
class ProcMapsToolkits {
  public:
    ProcMapsToolkits();
    ~ProcMapsToolkits();
    ProcMapsToolkits(const ProcMapsToolkits&) = delete;
    ProcMapsToolkits& operator=(const ProcMapsToolkits&) = delete;

    // None when the process cannot be identified.
    std::optional<ProcessFacts> facts(std::int32_t pid);
    std::optional<ProcessToolkits> toolkits(std::int32_t pid);

    // The toolkits named in the text of a maps file.
    static ProcessToolkits fromMaps(std::string_view maps);

  private:
    bool isLocalClient(std::int32_t pid);

    std::mutex lock_;
    std::unique_ptr<X11Connection> display_;
    // pid -> the process's start time and what it told.
    std::map<std::int32_t, std::pair<std::string, ProcessFacts>> known_;
};

}  // namespace glimmet
