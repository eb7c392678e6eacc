/*
 * Supplies one shared empty analysis and converts analysis results to and from JSON. Nothing is
 * computed from the text here: decoding restores the stored results as they were written. Both
 * JSON functions must keep to the same keys for a value to survive the round trip.
 */
#include "core/text/TextAnalysis.h"

#include "core/support/JsonFields.h"

namespace glimmet {

// Every caller gets a reference to the same constant object, so calling this repeatedly builds
// nothing new. Copy the value to change it.
const TextAnalysis& TextAnalysis::empty() {
    // A function-local static is initialised once, thread-safely, on first use.
    static const TextAnalysis value{};
    return value;
}

bool decodeJson(const nlohmann::json& json, TextAnalysis& out) {
    TextAnalysis value;
    json::ObjectReader reader(json);
    // Fields are not checked against each other: characterCount and lineCount, for example, are
    // accepted even if they disagree with trimmedText. The chain is judged once, by ok() after the
    // last field.
    reader.required("characterCount", value.characterCount)
        .required("lineCount", value.lineCount)
        .required("trimmedText", value.trimmedText)
        .required("isTruncatedForScanning", value.isTruncatedForScanning)
        .required("urls", value.urls)
        .required("filePaths", value.filePaths)
        .optional("singleWord", value.singleWord)
        .required("isLikelyCommand", value.isLikelyCommand)
        .required("isDangerousCommand", value.isDangerousCommand)
        .optional("dangerousCommandReason", value.dangerousCommandReason)
        .optional("detectedColor", value.detectedColor)
        .optional("mathResult", value.mathResult)
        .required("detectedDomainsOrIPs", value.detectedDomainsOrIPs)
        .required("isPureURLOrPath", value.isPureURLOrPath)
        .required("isPredominantlyChinese", value.isPredominantlyChinese);
    if (!reader.ok()) {
        return false;
    }
    // The fields were gathered in a local value, so out changes as a whole or, on failure, not at
    // all.
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const TextAnalysis& value) {
    return json::ObjectWriter()
        .set("characterCount", value.characterCount)
        .set("lineCount", value.lineCount)
        .set("trimmedText", value.trimmedText)
        .set("isTruncatedForScanning", value.isTruncatedForScanning)
        .set("urls", value.urls)
        .set("filePaths", value.filePaths)
        .set("singleWord", value.singleWord)
        .set("isLikelyCommand", value.isLikelyCommand)
        .set("isDangerousCommand", value.isDangerousCommand)
        .set("dangerousCommandReason", value.dangerousCommandReason)
        .set("detectedColor", value.detectedColor)
        .set("mathResult", value.mathResult)
        .set("detectedDomainsOrIPs", value.detectedDomainsOrIPs)
        .set("isPureURLOrPath", value.isPureURLOrPath)
        .set("isPredominantlyChinese", value.isPredominantlyChinese)
        .take();
}

}  // namespace glimmet
