#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/platform/ProcessFacts.h"

namespace glimmet {

// Programs the bus said it does not know (xterm), by process, with their last read (no words,
// their identity and window) and facts: a gesture in one is served from PRIMARY at once, without
// the read. Each such capture asks the bus again aside, so that a program that joined it is read
// over it from its next gesture on.
class OffBusPrograms {
  public:
    struct Known {
        AtSpiReadResult result;
        std::optional<ProcessFacts> facts;
    };

    bool contains(std::int32_t pid) const { return programs_.contains(pid); }
    // The last read of process `pid`, running as `identity`, where it stands for a read now; none
    // where the bus is to be asked.
    const Known* servable(std::int32_t pid, const std::optional<std::string>& identity) const;
    // After a read of process `pid`, running as `identity`: kept where the read was a plain one of
    // the program itself with nothing on the bus to tell, forgotten otherwise.
    void note(std::int32_t pid, const std::optional<std::string>& identity, const AtSpiReadResult& result,
              const std::optional<ProcessFacts>& facts, bool reachable);
    // The bus knows it now.
    void forget(std::int32_t pid) { programs_.erase(pid); }

  private:
    std::map<std::int32_t, Known> programs_;
};

}  // namespace glimmet
