/*
 * Splits an answer into lines and turns each into a block or into part of one.
 * MarkdownBlockReader::read finds the line ends, State::handleLine classifies a line, and the
 * builder numbers the blocks and holds the paragraph still being gathered. An open fence, an open
 * paragraph and the next id outlive a call to read, so slices may end anywhere between lines.
 * parseMarkdownBlocks is the same reader drained in one call. stripMarkdownImages stands apart
 * from this path and works on a whole text.
 */
#include "core/text/MarkdownBlocks.h"

#include <algorithm>
#include <utility>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

// Tab and Unicode category Zs.
bool isMarkdownLineSpace(char32_t scalar) {
    return scalar == U'\t' || scalar == U' ' || scalar == 0x00A0 || scalar == 0x1680 ||
           (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x202F || scalar == 0x205F || scalar == 0x3000;
}

// A text shorter than the prefix simply does not match, as substr clamps the length.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Named, not anonymous: the reader's state holds one.
namespace markdownblocks {

// Holds the finished blocks and one open paragraph. Call flushParagraph before adding another kind
// of block, or the paragraph would land after it with a later id.
class MarkdownBlockBuilder {
  public:
    void emit(MarkdownBlock block) {
        block.id = nextId_++;
        blocks_.push_back(std::move(block));
    }

    // A new block built in place, without moving a record.
    MarkdownBlock& add(MarkdownBlock::Kind kind) {
        // The reference is good only until the next block is added, since the vector may then move
        // its elements.
        MarkdownBlock& block = blocks_.emplace_back();
        block.id = nextId_++;
        block.kind = kind;
        return block;
    }

    void addParagraphLine(std::string_view line) {
        if (hasParagraph_) {
            // The break goes in front of each later line, so a finished paragraph does not end in
            // one.
            paragraph_ += '\n';
        }
        paragraph_.append(line);
        hasParagraph_ = true;
    }

    void flushParagraph() {
        if (!hasParagraph_) {
            return;
        }
        MarkdownBlock block;
        block.kind = MarkdownBlock::Kind::paragraph;
        block.text = std::move(paragraph_);
        // A moved-from string has no specified content, and the next paragraph appends to this
        // one.
        paragraph_.clear();
        hasParagraph_ = false;
        emit(std::move(block));
    }

    std::vector<MarkdownBlock> take() {
        // Give back what the line count over-reserved when most lines joined paragraphs.
        if (blocks_.capacity() > 2 * blocks_.size() + 64) {
            blocks_.shrink_to_fit();
        }
        std::vector<MarkdownBlock> taken = std::move(blocks_);
        // Only the finished blocks leave. The paragraph and nextId_ stay, so the next slice
        // carries on both.
        blocks_.clear();
        return taken;
    }

  private:
    std::vector<MarkdownBlock> blocks_;
    int nextId_ = 0;
    std::string paragraph_;
    bool hasParagraph_ = false;
};

}  // namespace markdownblocks

// Works on whole scalars from both ends, because spaces such as U+3000 take several bytes. The
// second loop stops at `start`, so a line of spaces gives an empty view.
std::string_view trimMarkdownLine(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t next = start;
        if (!isMarkdownLineSpace(utf8::decodeNext(line, next))) {
            break;
        }
        start = next;
    }
    std::size_t end = line.size();
    while (end > start) {
        std::size_t previous = end;
        if (!isMarkdownLineSpace(utf8::decodePrevious(line, previous))) {
            break;
        }
        end = previous;
    }
    return line.substr(start, end - start);
}

// Looks at the first full stop only. "12. Milk" gives "12." and "Milk", while "3.14 is pi" is
// refused because a digit follows the stop.
std::optional<NumberedItem> parseNumberedItem(std::string_view line) {
    const std::size_t stop = line.find('.');
    if (stop == std::string_view::npos || stop == 0 || stop + 1 >= line.size() || line[stop + 1] != ' ') {
        return std::nullopt;
    }
    const std::string_view number = line.substr(0, stop);
    if (utf8::isAscii(number)) {
        // For ASCII digits bytes are characters, so "1999. " is too long and stays prose.
        if (number.size() > 3) {
            return std::nullopt;
        }
        for (const char c : number) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
        }
    } else {
        // Cheap refusals first: most lines with a full stop are prose.
        std::size_t offset = 0;
        if (!unicode::isNumeric(utf8::decodeNext(number, offset)) ||
            unicode::graphemeCountUpTo(number, 3) > 3) {
            return std::nullopt;
        }
        const std::vector<std::size_t> bounds = unicode::graphemeBoundaries(number);
        // The last boundary is the end of the text, so the loop stops one short of it. Each
        // character is judged by its first scalar.
        for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
            std::size_t at = bounds[i];
            if (!unicode::isNumeric(utf8::decodeNext(number, at))) {
                return std::nullopt;
            }
        }
    }
    return NumberedItem{std::string(number) + ".", std::string(line.substr(stop + 2))};
}

// "a ![cat](x) b" becomes "a cat b". Taking an image away can bring a "!" and a "[" together and
// so form a new image; the result is as if the search had begun again after each replacement.
std::string stripMarkdownImages(std::string_view text) {
    std::size_t first = text.find("![");
    if (first == std::string_view::npos) {
        return std::string(text);
    }
    // The text is done + tail[head..] + text[i..]. The tail starts with the "![" being examined
    // and holds no "]" (it is alternative text), so a restarted search never rescans it for one:
    // every byte is looked at a bounded number of times.
    std::string done(text.substr(0, first));
    std::string tail = "![";
    std::size_t head = 0;
    std::size_t i = first + 2;
    while (true) {
        const std::size_t close = text.find(']', i);
        // An incomplete reference ends the work: the code after the loop joins the three parts,
        // leaving it and all that follows as written.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '(') {
            break;
        }
        const std::size_t paren = text.find(')', close + 2);
        if (paren == std::string_view::npos) {
            break;
        }
        // Drops the "![" of the image just completed; its alternative text then joins whatever the
        // tail already held.
        head += 2;
        tail.append(text.substr(i, close - i));
        i = paren + 1;
        // The "!" before the image now meets a "[" that begins its alternative text. In
        // "!![[a](b)](c)" this forms "![a" with "](c)" still to come, and the end result is "a".
        // head is at least 2 here, so there is room to step back.
        if (!done.empty() && done.back() == '!' && head < tail.size() && tail[head] == '[') {
            done.pop_back();
            tail[--head] = '!';
            continue;
        }
        const std::size_t next = tail.find("![", head);
        // The alternative text holds another image start. Text before it is final, and the start
        // becomes the new head: "![x![y](u)](v)" gives "xy".
        if (next != std::string::npos) {
            done.append(tail, head, next - head);
            head = next;
            // The used prefix is erased only when it is more than half of the tail, so the bytes
            // moved stay in proportion to those already consumed.
            if (head > 4096 && head > tail.size() / 2) {
                tail.erase(0, head);
                head = 0;
            }
            continue;
        }
        done.append(tail, head);
        tail.clear();
        head = 0;
        // The same meeting across the end of the image: in "![a!](b)[c](d)" the "!" joins the
        // following "[", and the result is "ac".
        if (!done.empty() && done.back() == '!' && i < text.size() && text[i] == '[') {
            done.pop_back();
            tail = "![";
            i += 1;
            continue;
        }
        const std::size_t found = text.find("![", i);
        if (found == std::string_view::npos) {
            done.append(text.substr(i));
            return done;
        }
        done.append(text.substr(i, found - i));
        tail = "![";
        i = found + 2;
    }
    done.append(tail, head);
    done.append(text.substr(i));
    return done;
}

// Everything that must survive between two calls to read. `source` is a view, so no text is owned
// here until a line is handled.
struct MarkdownBlockReader::State {
    explicit State(std::string_view rawSource) : source(rawSource) {}

    // Invalid UTF-8 is repaired line by line: no sequence spans a line break, so the lines are
    // those of the repaired whole.
    void handleRawLine(std::string_view line) {
        if (utf8::isValid(line)) {
            handleLine(line);
        } else {
            const std::string repaired = utf8::repaired(line);
            // The repaired copy lives only for this call, which is enough because handleLine
            // copies what it keeps.
            handleLine(repaired);
        }
    }

    void handleLine(std::string_view line) {
        const std::string_view trimmed = trimMarkdownLine(line);
        // The fence comes first, so headings, bullets and blank lines inside code stay code.
        if (inFence) {
            if (startsWith(trimmed, "```")) {
                MarkdownBlock& block = builder.add(MarkdownBlock::Kind::codeBlock);
                // Swapping hands the gathered text over without copying it. A fence closed with no
                // lines in it still gives a block, with empty code.
                block.label.swap(fenceLanguage);
                block.text.swap(code);
                fenceLanguage.clear();
                code.clear();
                hasCode = false;
                inFence = false;
            } else {
                // A flag and not code.empty(), so that a blank first line counts: the lines "" and
                // "x" give "\nx".
                if (hasCode) {
                    code += '\n';
                }
                code.append(line);
                hasCode = true;
            }
            return;
        }
        if (startsWith(trimmed, "```")) {
            builder.flushParagraph();
            fenceLanguage.assign(trimMarkdownLine(trimmed.substr(3)));
            inFence = true;
            return;
        }
        if (trimmed.empty()) {
            builder.flushParagraph();
            return;
        }
        // Exactly three after trimming; "----" is paragraph text.
        if (trimmed == "---" || trimmed == "***" || trimmed == "___") {
            builder.flushParagraph();
            builder.add(MarkdownBlock::Kind::divider);
            return;
        }
        static constexpr std::string_view headingMarkers[] = {"### ", "## ", "# "};
        for (int index = 0; index < 3; ++index) {
            const std::string_view marker = headingMarkers[index];
            if (startsWith(trimmed, marker)) {
                builder.flushParagraph();
                MarkdownBlock& block = builder.add(MarkdownBlock::Kind::heading);
                // Index 0 is "### " and gives level 3. Four marks match none of the markers, so
                // "#### x" falls through to a paragraph.
                block.level = static_cast<std::uint8_t>(3 - index);
                block.text.assign(trimmed.substr(marker.size()));
                return;
            }
        }
        if (startsWith(trimmed, "> ")) {
            builder.flushParagraph();
            // Each quote line is a block of its own; neighbours are not joined.
            builder.add(MarkdownBlock::Kind::blockquote).text.assign(trimmed.substr(2));
            return;
        }
        static constexpr std::string_view bulletMarkers[] = {"- ", "* ", "\xE2\x80\xA2 "};
        for (const std::string_view marker : bulletMarkers) {
            // The space is part of the marker, so a line opening with "**bold**" is not taken for
            // a bullet.
            if (startsWith(trimmed, marker)) {
                builder.flushParagraph();
                MarkdownBlock& block = builder.add(MarkdownBlock::Kind::bulletItem);
                block.text.assign(trimmed.substr(marker.size()));
                block.label = "\xE2\x80\xA2";
                return;
            }
        }
        if (auto item = parseNumberedItem(trimmed)) {
            builder.flushParagraph();
            MarkdownBlock& block = builder.add(MarkdownBlock::Kind::bulletItem);
            block.text = std::move(item->text);
            block.label = std::move(item->marker);
            return;
        }
        // The untrimmed line, so indentation inside a paragraph is kept.
        builder.addParagraphLine(line);
    }

    void finish() {
        // A fence left open still yields its code, but nothing if no line followed it. No
        // paragraph can be open then, because the opening line flushed it.
        if (inFence && hasCode) {
            MarkdownBlock block;
            block.kind = MarkdownBlock::Kind::codeBlock;
            block.label = std::move(fenceLanguage);
            block.text = std::move(code);
            builder.emit(std::move(block));
        }
        builder.flushParagraph();
        ended = true;
    }

    const std::string_view source;
    std::size_t position = 0;
    bool ended = false;
    markdownblocks::MarkdownBlockBuilder builder;
    bool inFence = false;
    std::string fenceLanguage;
    std::string code;
    bool hasCode = false;
};

MarkdownBlockReader::MarkdownBlockReader(std::string_view source) : state_(std::make_unique<State>(source)) {}
// Defined here and not in the header, because destroying the unique_ptr needs the complete State.
// A moved-from reader has no state and must not be asked to read or for atEnd().
MarkdownBlockReader::~MarkdownBlockReader() = default;
MarkdownBlockReader::MarkdownBlockReader(MarkdownBlockReader&&) noexcept = default;
MarkdownBlockReader& MarkdownBlockReader::operator=(MarkdownBlockReader&&) noexcept = default;

bool MarkdownBlockReader::atEnd() const {
    return state_->ended;
}

std::vector<MarkdownBlock> MarkdownBlockReader::read(std::size_t lines) {
    State& state = *state_;
    const std::string_view source = state.source;
    for (std::size_t count = 0; count < lines && !state.ended; ++count) {
        // CR LF and lone CR both end a line.
        const std::size_t end = source.find_first_of("\r\n", state.position);
        // What follows the last break is a line as well, even if empty. An empty source therefore
        // ends on the first call that asks for a line, with no blocks.
        if (end == std::string_view::npos) {
            state.handleRawLine(source.substr(state.position));
            state.finish();
            break;
        }
        state.handleRawLine(source.substr(state.position, end - state.position));
        // In "a\r\nb" the break is at 1 and the next line starts at 3; a lone "\r" or "\n"
        // advances by one.
        state.position =
            end + (source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n' ? 2 : 1);
    }
    return state.builder.take();
}

std::vector<MarkdownBlock> parseMarkdownBlocks(std::string_view rawSource) {
    MarkdownBlockReader reader(rawSource);
    // The largest size_t serves as no limit, so this one call reaches the end.
    return reader.read(static_cast<std::size_t>(-1));
}

}  // namespace glimmet
