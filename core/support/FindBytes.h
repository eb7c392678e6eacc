#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace glimmet {

// Where `word` first stands in `text` at or after `from`, or npos; what text.find(word, from) gives.
// A string_view's find of several bytes is called out of line on a copy of the view, which the
// compiler builds with one 16-byte load of the two halves it has just stored: the load waits for
// both stores on every call, whether the text holds the word or not. Here each place of the word's
// first byte (memchr) is compared with the rest of it, and no copy of the view is made.
inline std::size_t findBytes(std::string_view text, std::string_view word, std::size_t from = 0) {
    if (from > text.size() || word.size() > text.size() - from) {
        return std::string_view::npos;
    }
    if (word.empty()) {
        return from;
    }
    const char* const begin = text.data();
    const char* const last = begin + (text.size() - word.size());  // the last place the word fits
    for (const char* at = begin + from; at <= last; ++at) {
        at = static_cast<const char*>(std::memchr(at, word[0], static_cast<std::size_t>(last - at) + 1));
        if (at == nullptr) {
            return std::string_view::npos;
        }
        if (std::memcmp(at + 1, word.data() + 1, word.size() - 1) == 0) {
            return static_cast<std::size_t>(at - begin);
        }
    }
    return std::string_view::npos;
}

}  // namespace glimmet
