/*
 * Answers where to anchor a selection and whether it is blank, and converts it to and from JSON.
 * The blank test reads the text one code point at a time and repairs invalid UTF-8 first. The two
 * JSON functions name the same fields under the same keys, so a field added to one belongs in the
 * other as well. Neither handles takesClipboardKeys, so a decoded selection has it at its default,
 * false.
 */
#include "core/text/SelectionContext.h"

#include "core/support/JsonFields.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

// Stops at the first code point that is neither white space nor a line break, so " \n" gives true
// and " a" gives false. Empty text never enters the loop and gives true. The loop ends only
// because decodeNext moves offset forward.
bool onlyWhitespaceAndNewlines(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (!unicode::isWhitespaceOrNewline(utf8::decodeNext(text, offset))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Only the presence of selectionRect is tested, so one of zero size still wins over the pointer.
// With neither set the result is empty, which callers must handle.
std::optional<SelectionRect> SelectionContext::effectiveAnchorRect() const {
    return selectionRect ? selectionRect : mouseLocation;
}

bool SelectionContext::isEmptySelection() const {
    // A stray byte must not decode as a line break (0x85 would read as U+0085).
    if (!utf8::isValid(text)) {
        return onlyWhitespaceAndNewlines(utf8::repaired(text));
    }
    return onlyWhitespaceAndNewlines(text);
}

bool decodeJson(const nlohmann::json& json, SelectionContext& out) {
    SelectionContext value;
    json::ObjectReader reader(json);
    reader.required("id", value.id)
        .required("text", value.text)
        .required("isEditable", value.isEditable)
        .required("hasClipboardText", value.hasClipboardText)
        .optional("sourcePID", value.sourcePID)
        .optional("sourceBundleID", value.sourceBundleID)
        .optional("sourceAppName", value.sourceAppName)
        .optional("sourceWindowLayer", value.sourceWindowLayer)
        .optional("browserDomain", value.browserDomain)
        .optional("selectionRect", value.selectionRect)
        .optional("mouseLocation", value.mouseLocation)
        .required("captureChannel", value.captureChannel)
        .required("captureLatencyMs", value.captureLatencyMs)
        .required("analysis", value.analysis)
        .required("spellingSuggestions", value.spellingSuggestions)
        .required("hasDictionaryDefinition", value.hasDictionaryDefinition)
        .required("timestamp", value.timestamp);
    if (!reader.ok()) {
        return false;
    }
    // Reached only when the reader reports success, so a failed decode leaves the caller's object
    // as it was.
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const SelectionContext& value) {
    return json::ObjectWriter()
        .set("id", value.id)
        .set("text", value.text)
        .set("isEditable", value.isEditable)
        .set("hasClipboardText", value.hasClipboardText)
        .set("sourcePID", value.sourcePID)
        .set("sourceBundleID", value.sourceBundleID)
        .set("sourceAppName", value.sourceAppName)
        .set("sourceWindowLayer", value.sourceWindowLayer)
        .set("browserDomain", value.browserDomain)
        .set("selectionRect", value.selectionRect)
        .set("mouseLocation", value.mouseLocation)
        .set("captureChannel", value.captureChannel)
        .set("captureLatencyMs", value.captureLatencyMs)
        .set("analysis", value.analysis)
        .set("spellingSuggestions", value.spellingSuggestions)
        .set("hasDictionaryDefinition", value.hasDictionaryDefinition)
        .set("timestamp", value.timestamp)
        .take();
}

}  // namespace glimmet
