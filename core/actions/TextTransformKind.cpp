/*
 * Maps each text conversion to its fixed strings: stored name, titles, chip labels, icon name and
 * search words. All of them sit in one constant table with a row per enum case, and the public
 * functions pick a row by the enum's numeric value and return one field of it. The returned views
 * point at string literals, so they stay valid for the whole run and nobody has to free them.
 */
#include "core/actions/TextTransformKind.h"

#include <cstddef>

namespace glimmet {
namespace {

// The rows below fill these fields by position. All fields share one type, so swapping two of them
// compiles and silently mixes up the texts.
struct KindTexts {
    std::string_view rawValue;
    std::string_view chineseTitle;
    std::string_view englishTitle;
    std::string_view chineseChip;
    std::string_view englishChip;
    std::string_view systemImage;
    std::string_view keywords;
};

// In case order.
constexpr std::array<KindTexts, 16> kTexts{{
    {"uppercase", "全部大写 (UPPER)", "UPPERCASE", "UPPER", "UPPER", "textformat",
     "upper uppercase 大写 转换 case"},
    {"lowercase", "全部小写 (lower)", "lowercase", "lower", "lower", "textformat",
     "lower lowercase 小写 转换 case"},
    {"titleCase", "首字母大写 (Title)", "Title Case", "Title", "Title", "textformat",
     "title capitalize 首字母大写 case"},
    {"camelCase", "小驼峰 (camelCase)", "camelCase", "camelCase", "camelCase", "textformat",
     "camel camelcase 驼峰 命名 case"},
    {"snakeCase", "蛇形命名 (snake_case)", "snake_case", "snake_case", "snake_case", "textformat",
     "snake snakecase 下划线 蛇形 命名 case"},
    {"kebabCase", "短横线 (kebab-case)", "kebab-case", "kebab-case", "kebab-case", "textformat",
     "kebab kebabcase 短横线 连字符 slug case"},
    {"prettyJSON", "JSON 格式化", "Pretty JSON", "JSON 美化", "Pretty JSON", "curlybraces",
     "json format pretty beautify 格式化 美化"},
    {"minifyJSON", "JSON 压缩", "Minify JSON", "JSON 压缩", "Minify JSON", "curlybraces",
     "json minify compact compress 压缩"},
    {"urlEncode", "URL 编码", "URL Encode", "URL 编码", "URL Enc", "link", "url encode percent escape 编码"},
    {"urlDecode", "URL 解码", "URL Decode", "URL 解码", "URL Dec", "link", "url decode unescape 解码"},
    {"base64Encode", "Base64 编码", "Base64 Encode", "Base64+", "Base64+", "number.square",
     "base64 b64 encode 编码"},
    {"base64Decode", "Base64 解码", "Base64 Decode", "Base64-", "Base64-", "number.square",
     "base64 b64 decode 解码"},
    {"trimLines", "清理多余空白", "Trim Lines", "去空白", "Trim", "line.3.horizontal.decrease",
     "trim strip whitespace lines 清理 空白 空格"},
    {"deduplicateLines", "多行去重", "Deduplicate Lines", "行去重", "Dedupe", "line.3.horizontal.decrease",
     "dedupe unique deduplicate lines 去重 重复行"},
    {"sortLines", "按行排序", "Sort Lines", "行排序", "Sort", "line.3.horizontal.decrease",
     "sort lines alphabetical 排序"},
    {"singleLine", "合并为单行", "Join to Single Line", "合单行", "Single Line", "line.3.horizontal.decrease",
     "join single line flatten unwrap 合并 单行 换行"},
}};

// The enum has no explicit values, so it counts from 0 and uppercase is row 0, singleLine row 15.
// A case inserted or moved in the enum needs the same change in the table; a wrong order would
// still compile. There is no range check, so the kind must be a declared case.
const KindTexts& texts(TextTransformKind kind) {
    return kTexts[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string_view rawValue(TextTransformKind kind) {
    return texts(kind).rawValue;
}

std::string_view title(TextTransformKind kind, bool isChineseUI) {
    return isChineseUI ? texts(kind).chineseTitle : texts(kind).englishTitle;
}

std::string_view compactChipLabel(TextTransformKind kind, bool isChineseUI) {
    return isChineseUI ? texts(kind).chineseChip : texts(kind).englishChip;
}

std::string_view systemImage(TextTransformKind kind) {
    return texts(kind).systemImage;
}

// One list serves both interface languages, which is why English and Chinese words stand side by
// side in a row.
std::string_view searchKeywords(TextTransformKind kind) {
    return texts(kind).keywords;
}

}  // namespace glimmet
