#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/platform/ProcessFacts.h"

namespace glimmet {

// Programs the bus said it does not know (xterm), by the identity they run under, with their last
// read (no words, their identity and window) and facts: a gesture in one is served from PRIMARY at
// once, without the read, whichever program the desktop has in front meanwhile and however many
// others were read since. Each such capture asks the bus aside (from the registry's list, which its
// notices keep) whether it knows the program now; one that joined it is forgotten and read over it
// from its next gesture on.
class OffBusPrograms {
  public:
    struct Known {
        AtSpiReadResult result;
        std::optional<ProcessFacts> facts;
    };

    bool contains(const std::optional<std::string>& identity) const {
        return identity && programs_.contains(*identity);
    }
    // The last read of a program running as `identity`, where it stands for a read of it now,
    // naming its process `pid` where that is known (else the process last read); none where the
    // bus is to be asked.
    std::optional<Known> servable(const std::string& identity, std::optional<std::int32_t> pid) const;
    // After a read of a program running as `identity`: kept where the read was a plain one of the
    // program itself with nothing on the bus to tell, forgotten otherwise.
    void note(const std::optional<std::string>& identity, const AtSpiReadResult& result,
              const std::optional<ProcessFacts>& facts, bool reachable);
    // The bus knows it now.
    void forget(const std::string& identity) { programs_.erase(identity); }

  private:
    std::map<std::string, Known> programs_;
};

}  // namespace glimmet
