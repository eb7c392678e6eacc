/*
 * Runs ICU regular expressions under a cap on engine work. A pattern is compiled once into a
 * shared object; each search builds its own matcher over it, capped at the smaller of the
 * pattern's limit and what a budget has left, and ends as found, not found or timed out. The
 * scanner keeps one matcher across matches instead: reset binds a text, next advances, and group
 * reads the match that next has just found.
 */
#include "core/text/detail/BoundedRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "core/support/Utf8.h"

namespace glimmet {

struct BoundedRegex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// A read-only alias of the caller's UTF-16 text: no copy per search.
icu::UnicodeString alias(std::u16string_view text) {
    // False tells ICU that no terminating NUL follows, which a view does not promise. The result
    // borrows the buffer and must not outlive it.
    return icu::UnicodeString(false, text.data(), static_cast<std::int32_t>(text.size()));
}

// The matcher refers to the pattern, which must therefore outlive it. Null on failure, which both
// callers report as a timeout.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern, std::int32_t workLimit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    if (U_FAILURE(status) || !matcher) {
        return nullptr;
    }
    matcher->setTimeLimit(workLimit, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return matcher;
}

}  // namespace

std::optional<BoundedRegex> BoundedRegex::compile(std::string_view pattern, std::int32_t workLimit) {
    // ICU takes a limit of 0 as no limit at all, so it must not reach setTimeLimit.
    if (workLimit < 1) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, 0, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        return std::nullopt;
    }
    auto shared = std::make_shared<Compiled>();
    shared->pattern = std::move(compiled);
    return BoundedRegex(std::move(shared), workLimit);
}

BoundedRegex::Search BoundedRegex::search(std::string_view text) const {
    return search(toUtf16(text));
}

BoundedRegex::Search BoundedRegex::search(std::u16string_view text) const {
    // A throwaway budget as large as the pattern's own limit, so it does not lower the cap.
    WorkBudget budget{workLimit_};
    return search(text, budget);
}

namespace {

// ICU reports every time unit spent to this callback; it keeps the count.
UBool U_CALLCONV countUnits(const void* context, std::int32_t units) {
    *static_cast<std::int32_t*>(const_cast<void*>(context)) = units;
    // False would make ICU abandon the match.
    return true;
}

}  // namespace

BoundedRegex::Search BoundedRegex::search(std::u16string_view text, WorkBudget& budget) const {
    // With a limit of 50 and 20 units left, this search gets 20.
    const std::int32_t limit = std::min(workLimit_, budget.remaining);
    if (limit < 1) {
        return Search::timedOut;
    }
    const auto matcher = makeMatcher(*compiled_->pattern, limit);
    if (!matcher) {
        return Search::timedOut;
    }
    std::int32_t spent = 0;
    UErrorCode status = U_ZERO_ERROR;
    matcher->setMatchCallback(countUnits, &spent, status);
    const icu::UnicodeString input = alias(text);
    matcher->reset(input);
    const bool found = U_SUCCESS(status) && matcher->find(status);
    // A failure costs the whole limit granted, not the count so far. As that limit is at most what
    // remained, the budget does not drop below zero.
    if (U_FAILURE(status)) {
        // Out of time or out of backtracking stack: the search did not finish.
        budget.remaining -= limit;
        return Search::timedOut;
    }
    budget.remaining -= spent;
    return found ? Search::found : Search::notFound;
}

// Members are destroyed in reverse order, so the matcher goes before the pattern it refers to.
struct BoundedRegex::Scanner::State {
    std::shared_ptr<const Compiled> compiled;  // keeps the pattern alive for the matcher
    std::unique_ptr<icu::RegexMatcher> matcher;
    // The matcher keeps a reference to this string after reset, so it has to live as long as the
    // scan.
    icu::UnicodeString input;
    bool matched = false;
};

BoundedRegex::Scanner::Scanner(const BoundedRegex& regex) : state_(std::make_unique<State>()) {
    state_->compiled = regex.compiled_;
    state_->matcher = makeMatcher(*state_->compiled->pattern, regex.workLimit_);
    // Without a matcher this stays true for good, because reset then returns before clearing it.
    timedOut_ = !state_->matcher;
}

BoundedRegex::Scanner::~Scanner() = default;

void BoundedRegex::Scanner::reset(std::u16string_view text) {
    state_->matched = false;
    if (!state_->matcher) {
        return;
    }
    timedOut_ = false;
    state_->input.setTo(false, text.data(), static_cast<std::int32_t>(text.size()));
    // Resetting also restarts the work count.
    state_->matcher->reset(state_->input);
}

bool BoundedRegex::Scanner::next() {
    state_->matched = false;
    // After a timeout the scan stays ended until reset is called with a text.
    if (!state_->matcher || timedOut_) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = state_->matcher->find(status);
    if (U_FAILURE(status)) {
        timedOut_ = true;
        return false;
    }
    state_->matched = found;
    return found;
}

std::optional<BoundedRegex::Scanner::Span> BoundedRegex::Scanner::group(std::int32_t index) const {
    if (!state_->matched || index < 0 || index > state_->matcher->groupCount()) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t begin = state_->matcher->start(index, status);
    const std::int32_t end = state_->matcher->end(index, status);
    // ICU gives -1 as the start of a group that took no part in the match.
    if (U_FAILURE(status) || begin < 0 || end < begin) {
        return std::nullopt;
    }
    return Span{begin, end - begin};
}

std::u16string toUtf16(std::string_view text) {
    // ASCII, most of what is selected, widens byte by byte.
    if (utf8::isAscii(text)) {
        return std::u16string(text.begin(), text.end());
    }
    const icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::string toUtf8(std::u16string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 0x80; })) {
        return std::string(text.begin(), text.end());
    }
    std::string out;
    alias(text).toUTF8String(out);
    return out;
}

}  // namespace glimmet
