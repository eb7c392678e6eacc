#include "core/support/JsonFields.h"

namespace glimmet::json {

std::optional<Json> parse(std::string_view bytes) {
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::string dumpPretty(const Json& value) {
    // nlohmann never escapes "/", and invalid UTF-8 is replaced rather than thrown on.
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace glimmet::json
