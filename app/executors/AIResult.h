#pragma once

#include <exception>
#include <optional>

namespace glimmet {

// The outcome of one AI request: the value, or the error exactly as the chat client threw it
// (AIChatError, RequestCancelled or anything else).
template <class T>
struct AIResult {
    std::optional<T> value;
    std::exception_ptr error;

    static AIResult success(T v) { return AIResult{std::move(v), nullptr}; }
    static AIResult failure(std::exception_ptr e) { return AIResult{std::nullopt, std::move(e)}; }
    bool ok() const { return value.has_value(); }
};

}  // namespace glimmet
