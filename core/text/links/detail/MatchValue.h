#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The text of one match. Most are a stretch of the scanned text, after a constant prefix such as
// "mailto:" or lowered: those are kept as views and joined only when the match is taken, so a text
// with thousands of matches builds strings only for the few values it returns. The views point
// into the scanned bytes, which must outlive the value (a scan's lists live within one call).
namespace glimmet::URLMatcher {

class MatchValue {
  public:
    MatchValue() = default;
    // A value the scanner built itself.
    MatchValue(std::string text) : text_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
    MatchValue(const char* text) : text_(text) {}             // NOLINT(google-explicit-constructor)

    // `prefix` (a constant of static storage) then `stretch`, as they stand.
    static MatchValue joined(std::string_view prefix, std::string_view stretch);
    // The stretch with its ASCII capitals lowered.
    static MatchValue asciiLowered(std::string_view stretch);
    // `prefix` then `stretch` with "25" put in before the stretch's byte at `at`: an IPv6 zone's
    // "%" escaped as "%25" without building the text.
    static MatchValue joinedEscapingZone(std::string_view prefix, std::string_view stretch, std::size_t at);

    // The text: the held one, or the parts joined in `buffer` (which keeps its storage).
    std::string_view view(std::string& buffer) const;
    // The text as a string of its own, moved out when held.
    std::string take();
    std::string str() const;
    operator std::string() const { return str(); }  // NOLINT(google-explicit-constructor)

    bool operator==(const MatchValue& other) const { return str() == other.str(); }

    // A value kept as views, compared by its parts without joining them.
    bool isView() const { return form_ != Form::held; }
    std::uint64_t partsHash() const;
    bool sameParts(const MatchValue& other) const {
        return form_ == other.form_ && insertAt_ == other.insertAt_ && sameBytes(prefix_, other.prefix_) &&
               sameBytes(stretch_, other.stretch_);
    }

  private:
    enum class Form : std::uint8_t { held, joined, lowered, zoneEscaped };
    static constexpr std::string_view kZoneEscape = "25";

    // A prefix is a constant, mostly the very same one: its address answers before its bytes.
    static bool sameBytes(std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               (a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }

    std::string text_;
    std::string_view prefix_;
    std::string_view stretch_;
    std::uint32_t insertAt_ = 0;
    Form form_ = Form::held;
};

// Tells a value whose parts came before. Such a value has the same text, so the same key and the
// same verdict as the first one: a text that repeats its links is spared joining and keying each
// repeat. A held value always counts as new.
class RepeatedValueFilter {
  public:
    explicit RepeatedValueFilter(std::size_t valueCount);
    // The value's parts were passed before; the value is remembered otherwise. It must stay in
    // place while the filter lives. It grows with the distinct values passed.
    bool repeated(const MatchValue& value);
    // The group of a value kept as views: the number passed with the first value of the same parts,
    // or `group` when its parts are new (the value is remembered with it).
    std::uint32_t groupOf(const MatchValue& value, std::uint32_t group);

  private:
    struct Slot {
        std::uint64_t hash = 0;
        const MatchValue* value = nullptr;
        std::uint32_t group = 0;
    };

    void resize(std::size_t capacity);
    void insert(const Slot& entry);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

}  // namespace glimmet::URLMatcher
