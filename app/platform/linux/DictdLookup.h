#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/DictionaryLookup.h"

namespace glimmet {

// Asks a dictd server (RFC 2229) on this machine for the definitions of a text in any of its
// databases. No server, a slow one or an odd answer all count as no definition.
class DictdLookup final : public DictionaryLookup {
  public:
    static constexpr std::chrono::milliseconds defaultProbeTimeout{300};
    static constexpr std::chrono::milliseconds defaultDefinitionTimeout{1500};

    // `serverProgram`: where an installed dictd is (none: looked up in the system's folders).
    explicit DictdLookup(std::uint16_t port = 2628,
                         std::chrono::milliseconds probeTimeout = defaultProbeTimeout,
                         std::chrono::milliseconds definitionTimeout = defaultDefinitionTimeout,
                         std::optional<std::string> serverProgram = std::nullopt);

    // Running when the port greets as a dictd does; else stopped when the dictd program exists.
    ServerState serverState() override;
    bool hasDefinition(const std::string& text) override;
    std::optional<std::string> definition(const std::string& text) override;
    std::vector<Entry> entries(const std::string& text) override;

    // The DEFINE command for the text; empty when it cannot be sent (line breaks, control
    // characters, not UTF-8, empty or longer than the protocol's 1024-byte line).
    static std::string defineCommand(const std::string& text);

  private:
    // The whole entries that arrived by the deadline; none when nothing non-blank did. Stops at the
    // first non-blank line (giving no entry) unless `wholeText`.
    std::optional<std::vector<Entry>> query(const std::string& text, std::chrono::milliseconds timeout,
                                            bool wholeText) const;

    std::uint16_t port_;
    std::chrono::milliseconds probeTimeout_;
    std::chrono::milliseconds definitionTimeout_;
    std::optional<std::string> serverProgram_;
};

}  // namespace glimmet
