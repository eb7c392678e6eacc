#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The line-based Markdown subset of formatted answers: fences, three heading levels, dividers,
// quote lines, bulleted and numbered items and paragraphs. Never fails; no nesting.
namespace glimmet {

// Two texts per block instead of one per field: a megabyte of tiny blocks stays small.
struct MarkdownBlock {
    enum class Kind : std::uint8_t { heading, paragraph, codeBlock, bulletItem, blockquote, divider };

    // 0 for the first block, then 1, 2, ... in document order.
    int id = 0;
    Kind kind = Kind::paragraph;
    // heading: 1 to 3.
    std::uint8_t level = 0;
    // heading, paragraph, bulletItem and blockquote text; a codeBlock's code.
    std::string text;
    // A codeBlock's language; a bulletItem's marker ("•" or the item number with a full stop).
    std::string label;

    const std::string& code() const { return text; }
    const std::string& language() const { return label; }
    const std::string& marker() const { return label; }

    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

std::vector<MarkdownBlock> parseMarkdownBlocks(std::string_view source);

// The same blocks a slice of lines at a time, so that a long answer can be read between frames:
// the blocks of all slices together are those of parseMarkdownBlocks. Nothing of the source is
// read or copied before its lines are: the caller keeps it alive while the reader reads.
class MarkdownBlockReader {
  public:
    explicit MarkdownBlockReader(std::string_view source);
    ~MarkdownBlockReader();
    MarkdownBlockReader(MarkdownBlockReader&&) noexcept;
    MarkdownBlockReader& operator=(MarkdownBlockReader&&) noexcept;

    // The blocks the next `lines` lines complete (and, once the source ends, the last ones).
    std::vector<MarkdownBlock> read(std::size_t lines);
    bool atEnd() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

struct NumberedItem {
    std::string marker;
    std::string text;

    friend bool operator==(const NumberedItem&, const NumberedItem&) = default;
};

// One trimmed line: one to three numeric characters, a full stop and a space.
std::optional<NumberedItem> parseNumberedItem(std::string_view trimmedLine);

// Complete image references become their alternative text; the first incomplete one ends the work.
std::string stripMarkdownImages(std::string_view text);

// Tab and the space separators (no-break and ideographic spaces included) off both ends.
std::string_view trimMarkdownLine(std::string_view line);

}  // namespace glimmet
