#pragma once

#include <optional>
#include <string>

namespace glimmet {

// A dictionary that can define a text. Blocking: call it off the main thread.
class DictionaryLookup {
  public:
    virtual ~DictionaryLookup() = default;
    // True when a non-empty definition of the whole text exists; false when none or unreachable.
    // Quick: it gives up sooner than definition().
    virtual bool hasDefinition(const std::string& text) = 0;
    // The definition text of the whole text as the dictionary words it (several entries apart by
    // a blank line); none when not found, unreachable or too slow.
    virtual std::optional<std::string> definition(const std::string& text) = 0;
};

}  // namespace glimmet
