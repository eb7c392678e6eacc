#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// An ICU regular expression (ICU syntax, no options) whose every search stops after a fixed
// amount of engine work. Selected text is hostile: a pattern that backtracks badly on a crafted
// text must not stall the caller. The work limit counts ICU time units (10,000 backtracking
// states each), so whether a search runs out is the same on every machine.
//
// The compiled pattern is shared and read-only; every search makes its own matcher, so one
// BoundedRegex may be used from several threads at once.
class BoundedRegex {
  public:
    enum class Search { found, notFound, timedOut };

    // Work shared by several searches of one task, so that a text cannot make each of them
    // run nearly to its own limit. A search never gets more than what is left.
    struct WorkBudget {
        std::int32_t remaining = 0;
    };

    // Absent when the pattern does not compile. `workLimit` must be at least 1.
    static std::optional<BoundedRegex> compile(std::string_view pattern, std::int32_t workLimit);

    // Whether the pattern occurs anywhere in the text.
    Search search(std::string_view text) const;
    Search search(std::u16string_view text) const;
    // The same, drawing its work from the budget (nothing left: timed out without searching).
    Search search(std::u16string_view text, WorkBudget& budget) const;

    std::int32_t workLimit() const { return workLimit_; }

    // Every successive match in one text; the work limit covers the whole walk. Offsets are
    // UTF-16 code units of the text, which the caller keeps alive while scanning. Not shared
    // between threads.
    class Scanner {
      public:
        explicit Scanner(const BoundedRegex& regex);
        ~Scanner();
        Scanner(const Scanner&) = delete;
        Scanner& operator=(const Scanner&) = delete;

        void reset(std::u16string_view text);
        // The next match; false at the end of the text and once the work limit is spent.
        bool next();
        bool timedOut() const { return timedOut_; }

        struct Span {
            std::int32_t location = 0;
            std::int32_t length = 0;
            bool operator==(const Span&) const = default;
        };
        // The span of a capture group of the current match (0 is the whole match); absent
        // when the group took no part.
        std::optional<Span> group(std::int32_t index) const;

      private:
        struct State;
        std::unique_ptr<State> state_;
        bool timedOut_ = false;
    };

  private:
    struct Compiled;
    BoundedRegex(std::shared_ptr<const Compiled> compiled, std::int32_t workLimit)
        : compiled_(std::move(compiled)), workLimit_(workLimit) {}

    std::shared_ptr<const Compiled> compiled_;
    std::int32_t workLimit_ = 1;
};

// UTF-8 to UTF-16 and back, for texts handed to the scanner (invalid input becomes U+FFFD).
std::u16string toUtf16(std::string_view text);
std::string toUtf8(std::u16string_view text);

}  // namespace glimmet
