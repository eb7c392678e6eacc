#pragma once

#include <exception>
#include <optional>
#include <string>

#include "app/chat/TranslationOutput.h"

namespace glimmet {

// The outcome of one translation: an output, or the error an engine threw (a TranslationError,
// RequestCancelled, or anything else).
struct TranslationResult {
    std::optional<TranslationOutput> output;
    std::exception_ptr error;

    static TranslationResult success(TranslationOutput value) { return {std::move(value), nullptr}; }
    static TranslationResult failure(std::exception_ptr thrown) { return {std::nullopt, std::move(thrown)}; }
    template <typename Error>
    static TranslationResult failure(const Error& error) {
        return failure(std::make_exception_ptr(error));
    }

    bool isSuccess() const { return output.has_value(); }
};

}  // namespace glimmet
