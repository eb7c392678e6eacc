/*
 * Counts the characters, words, lines and bytes of a text, estimates its reading time, and renders
 * the result in Chinese or English. The counting makes one pass over user-perceived characters,
 * with a flag that tells whether a Latin-style word is open. The two report methods only format
 * the stored numbers, so they can be called on a default-constructed value too, which is what
 * empty input yields.
 */
#include "core/actions/TextStatistics.h"

#include <algorithm>
#include <cmath>

#include "core/support/NumberFormat.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"
#include "core/text/Characters.h"

namespace glimmet {
namespace {

// Reading speeds per minute.
constexpr double kCjkCharactersPerMinute = 350;
constexpr double kLatinWordsPerMinute = 220;

bool isCjkScalar(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0xAC00 && c <= 0xD7AF);
}

std::string integer(std::int64_t value) {
    return number::formatInteger(value);
}

// "1 line", "2 lines".
std::string counted(std::int64_t value, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so zero reads "0 lines".
    return integer(value) + ' ' + (value == 1 ? one : many);
}

}  // namespace

std::string TextStatistics::compactSummary(bool isChineseUI) const {
    if (isChineseUI) {
        return integer(characterCount) + " 字符 · " + integer(wordCount) + " 词 · " + integer(lineCount) +
               " 行 · " + integer(utf8ByteCount) + " B";
    }
    return counted(characterCount, "char", "chars") + " · " + counted(wordCount, "word", "words") + " · " +
           counted(lineCount, "line", "lines") + " · " + integer(utf8ByteCount) + " B";
}

std::string TextStatistics::detailedReport(bool isChineseUI) const {
    std::string readingTime;
    // Up to 59 seconds is shown in seconds, from 60 on in rounded minutes: 89 gives "~1 min", 150
    // gives 2.5 and so "~3 min".
    if (estimatedReadingSeconds > 59) {
        const auto minutes = std::max<std::int64_t>(
            1, static_cast<std::int64_t>(std::round(static_cast<double>(estimatedReadingSeconds) / 60)));
        readingTime = integer(minutes) + (isChineseUI ? " 分钟" : " min");
    } else {
        // An estimate of zero, as for a text without words, is shown as 1 second.
        readingTime =
            integer(std::max<std::int64_t>(1, estimatedReadingSeconds)) + (isChineseUI ? " 秒" : " sec");
    }
    readingTime = (isChineseUI ? "约 " : "~") + readingTime;

    if (isChineseUI) {
        return "字符数（含空白）：" + integer(characterCount) + "\n字符数（不含空白）：" +
               integer(characterCountWithoutSpaces) + "\n词数（中英混排）：" + integer(wordCount) +
               "\n中文 / CJK 字符：" + integer(cjkCharacterCount) + "\n行数：" + integer(lineCount) +
               "\nUTF-8 字节大小：" + integer(utf8ByteCount) + " bytes\n预计阅读时间：" + readingTime;
    }
    return "Characters (with spaces): " + integer(characterCount) +
           "\nCharacters (no spaces): " + integer(characterCountWithoutSpaces) +
           "\nWords (Latin + CJK): " + integer(wordCount) +
           "\nCJK Characters: " + integer(cjkCharacterCount) + "\nLines: " + integer(lineCount) +
           "\nUTF-8 Size: " + integer(utf8ByteCount) + " bytes\nEst. Reading Time: " + readingTime;
}

namespace TextTransformer {

TextStatistics statistics(std::string_view input) {
    if (input.empty()) {
        return {};
    }
    // Everything below, the byte count included, measures the repaired text and not the raw input.
    const std::string text = utf8::repaired(input);
    std::int64_t characterTotal = 0;
    std::int64_t nonBlank = 0;
    std::int64_t latinWords = 0;
    std::int64_t cjk = 0;
    bool inWord = false;
    // A word is counted when it closes, not when it opens. For "Hi你好 it's" the first ideograph
    // closes "Hi", both ideographs count for themselves and "it's" closes at the end: 2 + 2 = 4
    // words.
    characters::forEach(text, [&](std::string_view ch) {
        ++characterTotal;
        if (!characters::isWhitespace(ch)) {
            ++nonBlank;
        }
        // A character made of several scalars is classed by its first one.
        if (isCjkScalar(characters::firstScalar(ch))) {
            ++cjk;
            if (inWord) {
                ++latinWords;
            }
            // An apostrophe, straight or curly, does not end a word, so "don't" counts once.
            inWord = false;
        } else if (characters::isLetter(ch) || characters::isNumber(ch) || ch == "'" || ch == "\u2019") {
            inWord = true;
        } else if (inWord) {
            ++latinWords;
            inWord = false;
        }
    });
    // A word that runs to the end of the text has met no character to close it.
    if (inWord) {
        ++latinWords;
    }

    TextStatistics stats;
    stats.characterCount = characterTotal;
    stats.characterCountWithoutSpaces = nonBlank;
    stats.cjkCharacterCount = cjk;
    stats.wordCount = latinWords + cjk;
    stats.utf8ByteCount = static_cast<std::int64_t>(text.size());
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(text);
    // Trimming first keeps blank lines at either end out of the count, while blank lines in
    // between still count; a text of white space alone has 0 lines.
    stats.lineCount = trimmed.empty() ? 0 : static_cast<std::int64_t>(characters::splitLines(trimmed).size());
    // Without words the estimate stays 0. Otherwise it is at least 1 second: 700 CJK characters
    // and 110 Latin words make 2 + 0.5 minutes, so 150 seconds.
    if (latinWords + cjk > 0) {
        const double minutes = static_cast<double>(cjk) / kCjkCharactersPerMinute +
                               static_cast<double>(latinWords) / kLatinWordsPerMinute;
        stats.estimatedReadingSeconds =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(minutes * 60)));
    }
    return stats;
}

}  // namespace TextTransformer

}  // namespace glimmet
