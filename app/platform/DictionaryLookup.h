#pragma once

#include <string>

namespace glimmet {

// A dictionary that can define a text. Blocking: call it off the main thread.
class DictionaryLookup {
  public:
    virtual ~DictionaryLookup() = default;
    // True when a non-empty definition of the whole text exists; false when none or unreachable.
    virtual bool hasDefinition(const std::string& text) = 0;
};

}  // namespace glimmet
