#pragma once

#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// The conversions the text-transform action offers, stored by their case names.
enum class TextTransformKind {
    uppercase,
    lowercase,
    titleCase,
    camelCase,
    snakeCase,
    kebabCase,
    prettyJSON,
    minifyJSON,
    urlEncode,
    urlDecode,
    base64Encode,
    base64Decode,
    trimLines,
    deduplicateLines,
    sortLines,
    singleLine,
};

template <>
struct EnumCases<TextTransformKind> {
    static constexpr std::array values{
        TextTransformKind::uppercase,  TextTransformKind::lowercase,        TextTransformKind::titleCase,
        TextTransformKind::camelCase,  TextTransformKind::snakeCase,        TextTransformKind::kebabCase,
        TextTransformKind::prettyJSON, TextTransformKind::minifyJSON,       TextTransformKind::urlEncode,
        TextTransformKind::urlDecode,  TextTransformKind::base64Encode,     TextTransformKind::base64Decode,
        TextTransformKind::trimLines,  TextTransformKind::deduplicateLines, TextTransformKind::sortLines,
        TextTransformKind::singleLine,
    };
};

// The stored name, which is also the kind's id.
std::string_view rawValue(TextTransformKind kind);
inline std::string_view id(TextTransformKind kind) {
    return rawValue(kind);
}

std::string_view title(TextTransformKind kind, bool isChineseUI);
std::string_view compactChipLabel(TextTransformKind kind, bool isChineseUI);
// Symbol name of the icon.
std::string_view systemImage(TextTransformKind kind);
// Blank-separated words the command palette matches against.
std::string_view searchKeywords(TextTransformKind kind);

}  // namespace glimmet
