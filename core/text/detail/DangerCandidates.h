#pragma once

#include <cstdint>
#include <string_view>

#include "core/text/detail/ShortAsciiBytes.h"

// The danger rules' pre-pass: which rules can possibly match a text, told from its bytes.
namespace glimmet::TextContextDetector {

// The rules that can possibly match, from one allocation-free pass over the bytes; with
// `shortBytes` (the text's masks, ShortAsciiBytes::of) from those, else byte by byte.
std::uint32_t dangerCandidateMask(std::string_view text);
std::uint32_t dangerCandidateMask(std::string_view text, const ShortAsciiBytes* shortBytes);

}  // namespace glimmet::TextContextDetector
