/*
 * Parses, orders, prints, serialises and hashes semantic versions that may also carry a separate
 * build number. parse is strict and returns nothing on bad input, while make clamps or drops bad
 * numbers; the operating system version goes through one or the other. Ordering rests on
 * compareCore, which looks at the three numbers and then the prerelease; isNewer and operator< add
 * the build number as a tie-break, each treating a missing one differently. Build metadata takes
 * no part in the ordering.
 */
#include "core/update/SemanticVersion.h"

#include <sys/utsname.h>

#include <charconv>
#include <vector>

#include "core/support/JsonFields.h"
#include "core/support/NumberFormat.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {
namespace {

// Gives one piece more than there are separators, so "1..2" yields "1", "" and "2", and empty text
// yields one empty piece. Callers rely on the empty pieces to reject stray dots. The pieces are
// views into the text and must not outlive it.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isIdentifierCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool isAllDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Digits only, no leading zero unless exactly "0", fits 64 bits.
std::optional<std::int64_t> numericComponent(std::string_view text) {
    // The digit check comes first because from_chars would accept a minus sign for a signed type,
    // letting "-5" through.
    if (!isAllDigits(text) || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value past the 64-bit range, such as "9223372036854775808", is reported through ec and
    // gives no number.
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool validIdentifiers(std::string_view text, bool rejectLeadingZeroNumbers) {
    if (text.empty()) {
        return false;
    }
    for (const std::string_view piece : splitKeepingEmpty(text, '.')) {
        if (piece.empty()) {
            return false;
        }
        for (const char c : piece) {
            if (!isIdentifierCharacter(c)) {
                return false;
            }
        }
        // Numbers with leading zeros are refused for a prerelease but allowed in build metadata:
        // "rc.01" fails as the first and passes as the second. "0" and "01a" pass in both.
        if (rejectLeadingZeroNumbers && isAllDigits(piece) && piece.size() > 1 && piece.front() == '0') {
            return false;
        }
    }
    return true;
}

// The first differing identifier decides. "rc.2" against "rc.10" skips the equal "rc" and compares
// 2 with 10 as numbers, giving less; as text "10" would come first.
std::strong_ordering comparePrerelease(std::string_view a, std::string_view b) {
    const auto left = splitKeepingEmpty(a, '.');
    const auto right = splitKeepingEmpty(b, '.');
    const std::size_t shared = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (left[i] == right[i]) {
            continue;
        }
        const auto leftNumber = numericComponent(left[i]);
        const auto rightNumber = numericComponent(right[i]);
        if (leftNumber && rightNumber) {
            return *leftNumber <=> *rightNumber;
        }
        // A number ranks below a word, so "1" comes before "alpha".
        if (leftNumber) {
            return std::strong_ordering::less;
        }
        if (rightNumber) {
            return std::strong_ordering::greater;
        }
        // Byte order of UTF-8 is scalar order.
        const int c = left[i].compare(right[i]);
        // Equal pieces were skipped above, so c is not zero here.
        return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // With all shared pieces equal, the longer list is the later version: "rc" comes before
    // "rc.1".
    return left.size() <=> right.size();
}

}  // namespace

SemanticVersion SemanticVersion::make(std::int64_t major, std::int64_t minor, std::int64_t patch,
                                      std::optional<std::string_view> prerelease,
                                      std::optional<std::string_view> buildMetadata,
                                      std::optional<std::int64_t> build) {
    SemanticVersion v;
    // Nothing is refused here: numbers of -1, 2 and 3 become 0, 2 and 3, and a negative build is
    // left out. The texts do not pass through validIdentifiers, so their characters are not
    // checked as parse checks them.
    v.major = std::max<std::int64_t>(major, 0);
    v.minor = std::max<std::int64_t>(minor, 0);
    v.patch = std::max<std::int64_t>(patch, 0);
    v.prerelease = unicode::trimmedNonBlank(prerelease);
    v.buildMetadata = unicode::trimmedNonBlank(buildMetadata);
    if (build && *build >= 0) {
        v.build = build;
    }
    return v;
}

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text,
                                                      std::optional<std::int64_t> build,
                                                      bool allowShorterComponents) {
    std::string_view rest = unicode::trimWhitespaceAndNewlines(text);
    if (rest.empty()) {
        return std::nullopt;
    }
    // Only one prefix letter is taken off; "vv1.0.0" leaves "v1" as its first component, which
    // fails as a number.
    if (rest.front() == 'v' || rest.front() == 'V') {
        rest.remove_prefix(1);
        if (rest.empty()) {
            return std::nullopt;
        }
    }

    SemanticVersion result;
    // The metadata has to be cut off before the search for a dash, since it may hold dashes
    // itself: "1.2.3+a-b" has metadata "a-b" and no prerelease. A second plus ends up in the
    // metadata and fails validation.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        const std::string_view metadata = rest.substr(plus + 1);
        if (!validIdentifiers(metadata, false)) {
            return std::nullopt;
        }
        result.buildMetadata = std::string(metadata);
        rest = rest.substr(0, plus);
    }
    // The first dash starts the prerelease and later ones belong to it, so "1.0.0-rc-1" has the
    // prerelease "rc-1". A dash with nothing after it is refused.
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        const std::string_view prerelease = rest.substr(dash + 1);
        if (!validIdentifiers(prerelease, true)) {
            return std::nullopt;
        }
        result.prerelease = std::string(prerelease);
        rest = rest.substr(0, dash);
    }

    const auto pieces = splitKeepingEmpty(rest, '.');
    // Both branches cap the count at three, which keeps the index into numbers in range.
    // Components left out stay 0, so "14.5" reads as 14.5.0 when shorter forms are allowed.
    const bool countOk = allowShorterComponents ? pieces.size() <= 3 : pieces.size() == 3;
    if (!countOk) {
        return std::nullopt;
    }
    std::int64_t numbers[3] = {0, 0, 0};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto number = numericComponent(pieces[i]);
        if (!number) {
            return std::nullopt;
        }
        numbers[i] = *number;
    }
    if (build && *build < 0) {
        return std::nullopt;
    }
    result.major = numbers[0];
    result.minor = numbers[1];
    result.patch = numbers[2];
    result.build = build;
    return result;
}

std::optional<SemanticVersion> SemanticVersion::parseOSVersion(std::string_view text) {
    auto version = parse(text, std::nullopt, true);
    // A suffix that parse accepts is refused here: "14" gives 14.0.0, but "14.0-beta" gives
    // nothing.
    if (!version || version->prerelease || version->buildMetadata) {
        return std::nullopt;
    }
    return version;
}

SemanticVersion SemanticVersion::currentOSVersion() {
    utsname names{};
    if (uname(&names) != 0) {
        return SemanticVersion{};
    }
    // "6.1.0-18-amd64": the distribution suffix is not a version.
    const std::string_view release(names.release);
    std::int64_t numbers[3] = {0, 0, 0};
    std::size_t position = 0;
    // Unlike numericComponent, from_chars here may stop inside the text. "6.1.0-18-amd64" gives 6,
    // 1 and 0, and the loop ends at three; "6.8-rc1" gives 6 and 8, stops at the dash and keeps 0
    // for the third.
    for (std::size_t i = 0; i < 3 && position < release.size(); ++i) {
        const char* begin = release.data() + position;
        const auto [end, ec] = std::from_chars(begin, release.data() + release.size(), numbers[i]);
        if (ec != std::errc{}) {
            numbers[i] = 0;
            break;
        }
        position = static_cast<std::size_t>(end - release.data());
        if (position >= release.size() || release[position] != '.') {
            break;
        }
        ++position;
    }
    return make(numbers[0], numbers[1], numbers[2]);
}

// Build metadata is left out, so parsing this text again does not restore it.
std::string SemanticVersion::coreDescription() const {
    std::string text = number::formatInteger(major) + "." + number::formatInteger(minor) + "." +
                       number::formatInteger(patch);
    if (prerelease) {
        text += "-" + *prerelease;
    }
    return text;
}

std::string SemanticVersion::displayStringWithBuild() const {
    if (!build) {
        return coreDescription();
    }
    return coreDescription() + " (" + number::formatInteger(*build) + ")";
}

// Zero means equal in numbers and prerelease only; build and metadata may still differ. A version
// without a prerelease ranks above one with it, so 1.0.0-rc.1 comes before 1.0.0.
std::strong_ordering SemanticVersion::compareCore(const SemanticVersion& other) const {
    if (const auto c = major <=> other.major; c != 0) {
        return c;
    }
    if (const auto c = minor <=> other.minor; c != 0) {
        return c;
    }
    if (const auto c = patch <=> other.patch; c != 0) {
        return c;
    }
    if (!prerelease && !other.prerelease) {
        return std::strong_ordering::equal;
    }
    if (!prerelease) {
        return std::strong_ordering::greater;
    }
    if (!other.prerelease) {
        return std::strong_ordering::less;
    }
    return comparePrerelease(*prerelease, *other.prerelease);
}

bool SemanticVersion::isNewer(const SemanticVersion& other) const {
    const auto c = compareCore(other);
    if (c != 0) {
        return c > 0;
    }
    // Builds decide only when both sides have one. Between 1.2.0 with build 5 and 1.2.0 without a
    // build, neither is newer.
    return build && other.build && *build > *other.build;
}

bool operator<(const SemanticVersion& a, const SemanticVersion& b) {
    const auto c = a.compareCore(b);
    if (c != 0) {
        return c < 0;
    }
    // Sorting needs a place for a missing build, so it counts as -1, below build 0; here 1.2.0
    // without a build does come before 1.2.0 with build 5.
    return a.build.value_or(-1) < b.build.value_or(-1);
}

bool decodeJson(const nlohmann::json& j, SemanticVersion& out) {
    json::ObjectReader reader(j);
    // Fields are read into a local value so that out is left as it was when reading fails.
    SemanticVersion v;
    reader.required("major", v.major)
        .required("minor", v.minor)
        .required("patch", v.patch)
        .optional("prerelease", v.prerelease)
        .optional("buildMetadata", v.buildMetadata)
        .optional("build", v.build);
    if (!reader.ok()) {
        return false;
    }
    out = std::move(v);
    return true;
}

nlohmann::json encodeJson(const SemanticVersion& v) {
    // The keys must match those decodeJson reads, or a written version cannot be read back.
    return json::ObjectWriter()
        .set("major", v.major)
        .set("minor", v.minor)
        .set("patch", v.patch)
        .set("prerelease", v.prerelease)
        .set("buildMetadata", v.buildMetadata)
        .set("build", v.build)
        .take();
}

}  // namespace glimmet

std::size_t std::hash<glimmet::SemanticVersion>::operator()(
    const glimmet::SemanticVersion& v) const noexcept {
    std::size_t seed = 0;
    const auto combine = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    combine(std::hash<std::int64_t>{}(v.major));
    combine(std::hash<std::int64_t>{}(v.minor));
    combine(std::hash<std::int64_t>{}(v.patch));
    for (const auto* text : {&v.prerelease, &v.buildMetadata}) {
        // The presence flag keeps the two texts apart: a prerelease "rc" alone feeds 1, its hash,
        // 0, while metadata "rc" alone feeds 0, 1, its hash. Without it both would feed the same
        // sequence.
        combine(text->has_value() ? 1 : 0);
        if (*text) {
            combine(std::hash<std::string>{}(**text));
        }
    }
    // The flag likewise separates a missing build from build 0.
    combine(v.build.has_value() ? 1 : 0);
    if (v.build) {
        combine(std::hash<std::int64_t>{}(*v.build));
    }
    return seed;
}
