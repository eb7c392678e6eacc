/*
 * Turns a finished terminal's exit code and standard error into one sentence for the user. The
 * error output is repaired to valid UTF-8, split at line breaks and cleaned line by line; one line
 * is then chosen and shortened. That line fills a translated template together with the program's
 * file name, and the exit code takes its place when nothing printable was written.
 */
#include "app/executors/TerminalRefusal.h"

#include <vector>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

// One line as text to show: escape sequences and other controls out, tabs as blanks.
std::string printable(std::string_view line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == 0x1B) {
            ++i;
            // A CSI sequence runs to its final byte; any other escape takes one byte more.
            if (i < line.size() && line[i] == '[') {
                ++i;
                // Parameter and intermediate bytes lie below 0x40, so the loop stops on the final
                // byte, which the increment after it consumes: ESC [ 3 1 m vanishes whole. A
                // sequence cut off by the end of the line just ends the scan.
                while (i < line.size() && (static_cast<unsigned char>(line[i]) < 0x40 ||
                                           static_cast<unsigned char>(line[i]) > 0x7E)) {
                    ++i;
                }
            }
            ++i;
            continue;
        }
        if (byte == '\t') {
            out += ' ';
        } else if (byte >= 0x20 && byte != 0x7F) {
            // C1 controls are C2 80 to C2 9F.
            if (byte == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) <= 0x9F) {
                i += 2;
                continue;
            }
            out += line[i];
        }
        ++i;
    }
    return std::string(unicode::trimWhitespaceAndNewlines(out));
}

bool speaksOfAnError(std::string_view line) {
    return utf8::asciiLowercased(line).find("error") != std::string::npos;
}

std::string shortened(const std::string& line) {
    if (utf8::scalarCount(line) <= TerminalRefusal::maxLineLength) {
        return line;
    }
    std::size_t offset = 0;
    // Keeps one character fewer than the limit to leave room for the ellipsis: 159 plus "…" makes
    // 160. Decoding moves the offset by whole characters, so the cut never splits a UTF-8
    // sequence.
    for (std::size_t kept = 0; kept + 1 < TerminalRefusal::maxLineLength; ++kept) {
        utf8::decodeNext(line, offset);
    }
    return line.substr(0, offset) + "…";
}

std::string fileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// %1 and %2 in one pass, so neither value is read for the other's marker.
std::string filled(std::string_view text, const std::string& first, const std::string& second) {
    // A "%1" inside the terminal's own line is copied as it stands, because inserted values are
    // not scanned again.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? first : second;
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string TerminalRefusal::ownLine(std::string_view errorOutput) {
    const std::string text = utf8::repaired(errorOutput);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A start equal to the size still gives one last, empty piece, and the next start ends the
    // loop. CR LF likewise gives an empty piece between its two bytes; empty pieces are dropped,
    // so neither needs a case of its own.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (std::string line = printable(std::string_view(text).substr(start, end - start)); !line.empty()) {
            lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    // For "usage: foo" followed by "Error: bad option" the second line wins, although it comes
    // later.
    for (const std::string& line : lines) {
        if (speaksOfAnError(line)) {
            return shortened(line);
        }
    }
    return lines.empty() ? std::string() : shortened(lines.front());
}

std::string TerminalRefusal::message(std::string_view programPath, const LaunchedProgram::Exit& exit,
                                     const ExecutorLanguage& language) {
    const std::string line = ownLine(exit.errorOutput);
    const std::string text =
        line.empty() ? language.key("%1 没有打开窗口（退出码 %2）") : language.key("%1 没有打开窗口：%2");
    return filled(text, fileName(programPath), line.empty() ? std::to_string(exit.code) : line);
}

}  // namespace glimmet
