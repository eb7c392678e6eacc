#pragma once

#include <cstdint>

// The bytes that may set a hint of the link pre-scan, found sixty-four at a time (with SSE2 sixteen
// bytes a step), so that the pre-scan passes over the letters and spaces between them at once.
namespace glimmet::URLMatcher {

// Kinds of byte that set no hint any more once their hint is set, as bits of `settled`.
inline constexpr unsigned kSettledDigits = 1;
inline constexpr unsigned kSettledLetterL = 2;  // "l" and "L", once "localhost" was seen
inline constexpr unsigned kSettledAt = 4;

// Bit k is set when bytes[k] (of the 64 from `bytes`) is not ASCII, is ".", "/" or ":", or is a
// digit, an "l" or "L", or "@" whose kind is not settled.
std::uint64_t linkHintByteMask(const char* bytes, unsigned settled);

}  // namespace glimmet::URLMatcher
