#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/JsonFields.h"

namespace glimmet::json {

// A JSON object read member by member, for a text that does not read whole.
struct SalvagedObject {
    // Every member that reads; each one that does not stands as null.
    Json object;
    // Keys given twice in one object, as key paths; the object holds the last.
    std::vector<std::string> duplicateKeys;
    // The members whose value does not read (text that is no UTF-8, nesting past the limit, a
    // number out of range), each as its keys from the top.
    std::vector<std::vector<std::string>> unreadableMembers;
};

// How many levels of objects are read member by member; below them a member that does not read is
// left out whole. Each level reads its part of the text once more.
inline constexpr std::size_t salvageLevels = 4;

// Reads an object member by member, so that one member whose value does not read is left out
// alone: a member that is an object itself is read the same way, down to `salvageLevels`. Absent
// when the text is no object in its structure (not JSON, truncated, another kind of value) or a
// level of it nests past `maxDepth`.
std::optional<SalvagedObject> salvageObject(std::string_view bytes, std::size_t maxDepth);

}  // namespace glimmet::json
