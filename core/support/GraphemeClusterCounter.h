#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace glimmet::unicode {

// Counts the extended grapheme clusters of valid UTF-8 without a break iterator, a few
// instructions a character in any script: each scalar's class from a table built once from ICU's
// own property data, and the break iterator's own rules as a small state machine over those
// classes. The count stops once it passes `limit` (limit + 1 then). None where it cannot stand in
// for the break iterator: the table cannot be built, or the iterator's rules are not the ones the
// machine was made from (another ICU).
std::optional<std::size_t> countGraphemeClustersUpTo(std::string_view validText, std::size_t limit);

}  // namespace glimmet::unicode
