/*
 * Converts a calculation result to and from a JSON object, with the same three keys both ways.
 */
#include "core/text/MathEvaluation.h"

#include "core/support/JsonFields.h"

namespace glimmet {

bool decodeJson(const nlohmann::json& json, MathEvaluation& out) {
    // Fields are read into a local value first, so a failed decode leaves `out` untouched.
    MathEvaluation value;
    json::ObjectReader reader(json);
    reader.required("expression", value.expression)
        .required("formattedResult", value.formattedResult)
        .required("numericValue", value.numericValue);
    if (!reader.ok()) {
        return false;
    }
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const MathEvaluation& value) {
    return json::ObjectWriter()
        .set("expression", value.expression)
        .set("formattedResult", value.formattedResult)
        .set("numericValue", value.numericValue)
        .take();
}

}  // namespace glimmet
