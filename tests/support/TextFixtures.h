#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glimmet::test {

// `piece` written `count` times: the long and hostile inputs of the analyser tests.
inline std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

}  // namespace glimmet::test
