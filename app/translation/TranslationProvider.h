#pragma once

#include "app/chat/TranslationOutput.h"
#include "app/translation/TranslationRequest.h"

namespace glimmet {

// What every translation engine offers. translate() blocks until the engine is done and is
// called off the main thread (an engine that must run on the main thread says so). It returns
// only finished translations and throws TranslationError for every failure it recognises, or
// RequestCancelled when the call was cancelled.
class TranslationProvider {
  public:
    virtual ~TranslationProvider() = default;
    virtual TranslationOutput translate(const TranslationRequest& request) = 0;
};

}  // namespace glimmet
