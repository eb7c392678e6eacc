#include "app/capture/OffBusPrograms.h"

#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

std::optional<OffBusPrograms::Known> OffBusPrograms::servable(const std::string& identity,
                                                              std::optional<std::int32_t> pid) const {
    const auto known = programs_.find(identity);
    if (known == programs_.end()) {
        return std::nullopt;
    }
    // A toolkit with a bridge to the bus may join it at any moment (its accessibility turned on, a
    // browser's pages handed over once asked), and the bus then tells a password field: only a
    // program built on none (xterm, Tk, Motif, Wine) goes without the read.
    const auto& facts = known->second.facts;
    if (!facts || facts->toolkits.gtkOrQt || facts->toolkits.chromiumEngine || facts->toolkits.gecko ||
        facts->toolkits.libreOffice) {
        return std::nullopt;
    }
    Known served = known->second;
    if (pid) {
        served.result.pid = pid;
    }
    return served;
}

void OffBusPrograms::note(const std::optional<std::string>& identity, const AtSpiReadResult& result,
                          const std::optional<ProcessFacts>& facts, bool reachable) {
    if (!identity) {
        return;
    }
    programs_.erase(*identity);
    // Only a plain read of the program itself, with nothing on the bus to tell, stands for the next.
    if (reachable || result.isProtectedOrExcluded || result.isSecureField || result.isExcludedChrome ||
        result.bundleID != identity || !result.pid ||
        (result.text && !unicode::trimWhitespaceAndNewlines(*result.text).empty())) {
        return;
    }
    if (programs_.size() >= 64) {
        programs_.clear();
    }
    programs_[*identity] = Known{result, facts};
}

}  // namespace glimmet
