#include "app/capture/OffBusPrograms.h"

#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

const OffBusPrograms::Known* OffBusPrograms::servable(std::int32_t pid,
                                                      const std::optional<std::string>& identity) const {
    const auto known = programs_.find(pid);
    if (known == programs_.end() || known->second.result.bundleID != identity) {
        return nullptr;
    }
    // A toolkit with a bridge to the bus may join it at any moment (its accessibility turned on, a
    // browser's pages handed over once asked), and the bus then tells a password field: only a
    // program built on none (xterm, Tk, Motif, Wine) goes without the read.
    const auto& facts = known->second.facts;
    if (!facts || facts->toolkits.gtkOrQt || facts->toolkits.chromiumEngine || facts->toolkits.gecko ||
        facts->toolkits.libreOffice) {
        return nullptr;
    }
    return &known->second;
}

void OffBusPrograms::note(std::int32_t pid, const std::optional<std::string>& identity,
                          const AtSpiReadResult& result, const std::optional<ProcessFacts>& facts,
                          bool reachable) {
    programs_.erase(pid);
    // Only a plain read of the program itself, with nothing on the bus to tell, stands for the next.
    if (reachable || result.isProtectedOrExcluded || result.isSecureField || result.isExcludedChrome ||
        result.bundleID != identity ||
        (result.text && !unicode::trimWhitespaceAndNewlines(*result.text).empty())) {
        return;
    }
    if (programs_.size() >= 64) {
        programs_.clear();
    }
    programs_[pid] = Known{result, facts};
}

}  // namespace glimmet
