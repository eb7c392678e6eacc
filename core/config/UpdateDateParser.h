#pragma once

#include <optional>
#include <string_view>

#include "core/support/Date.h"

namespace glimmet::UpdateDateParser {

// An ISO-8601 internet date-time (with or without a fraction of a second) or a full date
// (midnight UTC); absent for anything else. Surrounding white space is ignored.
std::optional<Date> parseISO8601(std::string_view text);

}  // namespace glimmet::UpdateDateParser
