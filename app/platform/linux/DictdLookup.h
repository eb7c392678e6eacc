#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/platform/DictionaryLookup.h"

namespace glimmet {

// Asks a dictd server (RFC 2229) on this machine whether any of its databases defines a text.
// No server, a slow one or an odd answer all count as no definition.
class DictdLookup final : public DictionaryLookup {
  public:
    explicit DictdLookup(std::uint16_t port = 2628,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(300));

    bool hasDefinition(const std::string& text) override;

    // The DEFINE command for the text; empty when it cannot be sent (line breaks, control
    // characters, not UTF-8, empty or longer than the protocol's 1024-byte line).
    static std::string defineCommand(const std::string& text);

  private:
    std::uint16_t port_;
    std::chrono::milliseconds timeout_;
};

}  // namespace glimmet
