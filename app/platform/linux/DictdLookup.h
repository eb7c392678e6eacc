#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/platform/DictionaryLookup.h"

namespace glimmet {

// Asks a dictd server (RFC 2229) on this machine for the definitions of a text in any of its
// databases. No server, a slow one or an odd answer all count as no definition.
class DictdLookup final : public DictionaryLookup {
  public:
    static constexpr std::chrono::milliseconds defaultProbeTimeout{300};
    static constexpr std::chrono::milliseconds defaultDefinitionTimeout{1500};

    explicit DictdLookup(std::uint16_t port = 2628,
                         std::chrono::milliseconds probeTimeout = defaultProbeTimeout,
                         std::chrono::milliseconds definitionTimeout = defaultDefinitionTimeout);

    bool hasDefinition(const std::string& text) override;
    std::optional<std::string> definition(const std::string& text) override;

    // The DEFINE command for the text; empty when it cannot be sent (line breaks, control
    // characters, not UTF-8, empty or longer than the protocol's 1024-byte line).
    static std::string defineCommand(const std::string& text);

  private:
    // The definitions' text; none when nothing non-blank arrived by the deadline. Stops at the
    // first non-blank line unless `wholeText`.
    std::optional<std::string> query(const std::string& text, std::chrono::milliseconds timeout,
                                     bool wholeText) const;

    std::uint16_t port_;
    std::chrono::milliseconds probeTimeout_;
    std::chrono::milliseconds definitionTimeout_;
};

}  // namespace glimmet
