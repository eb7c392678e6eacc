/*
 * Turns a short typed calculation into a value and its display text, or gives nothing when the
 * text is not one. evaluate trims and screens the text, refuses dates and paths, splits it into
 * tokens on the stack and lets a recursive descent parser compute while it reads, with no tree in
 * between. The length limit is checked before any of this, since the token list relies on it. A
 * failure at any stage ends the whole evaluation. formatNumber then rounds for display, while the
 * numeric value keeps full precision.
 */
#include "core/text/MathEvaluator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/support/NumberFormat.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet::MathEvaluator {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;
// An operand can sit inside at most 47 brackets or function calls.
constexpr int kMaxNesting = 48;

// The per-cent sign has two kinds: modulo takes a right operand (10%3), percent only scales what
// stands before it (50%). The tokenizer chooses between them, so the parser never has to.
enum class TokenKind {
    number,
    constant,
    function,
    plus,
    minus,
    multiply,
    divide,
    modulo,
    power,
    percent,
    ofKeyword,
    leftParen,
    rightParen,
    comma,
};

enum class Function { sqrt, abs, round, floor, ceil, sin, cos, tan, log, ln, exp, pow, min, max };

struct FunctionName {
    std::string_view name;
    Function function;
};

constexpr std::array<FunctionName, 14> kSupportedFunctions{{
    {"sqrt", Function::sqrt},
    {"abs", Function::abs},
    {"round", Function::round},
    {"floor", Function::floor},
    {"ceil", Function::ceil},
    {"sin", Function::sin},
    {"cos", Function::cos},
    {"tan", Function::tan},
    {"log", Function::log},
    {"ln", Function::ln},
    {"exp", Function::exp},
    {"pow", Function::pow},
    {"min", Function::min},
    {"max", Function::max},
}};

// Made whole where it is made (no defaults), so that a list of them on the stack costs nothing
// until it is filled.
struct Token {
    TokenKind kind;
    // Set for numbers and constants; 0 for the other kinds, where it is not read.
    double value;
    Function function;
};

// An expression has no more tokens than scalars, so its tokens fit on the stack.
class TokenList {
  public:
    // Unchecked: a token uses up at least one scalar, and evaluate refuses texts over the limit
    // before tokenizing.
    void push_back(const Token& token) { items_[count_++] = token; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Token& operator[](std::size_t i) const { return items_[i]; }
    const Token* begin() const { return items_.data(); }
    const Token* end() const { return items_.data() + count_; }

  private:
    std::array<Token, maxExpressionUTF8Bytes>
        items_;  // NOLINT(cppcoreguidelines-pro-type-member-init): read only below count_
    std::size_t count_ = 0;
};

constexpr bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
constexpr bool isAsciiLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// Wider than the arithmetic signs: an opening bracket counts too, so sqrt(16) passes the screen.
// The codes are further multiplication, division and minus signs and full-width forms. A sign
// added to readSign alone would still be refused by the screen.
constexpr bool isOperatorScalar(char32_t c) {
    switch (c) {
        case U'%':
        case U'(':
        case U'*':
        case U'+':
        case U'-':
        case U'/':
        case U'^':
        case 0x00D7:
        case 0x00F7:
        case 0x2212:
        case 0xFF05:
        case 0xFF08:
        case 0xFF0A:
        case 0xFF0B:
        case 0xFF0D:
        case 0xFF0F:
            return true;
        default:
            return false;
    }
}

// Characters that may occur but say nothing for a calculation. The equals sign is let through
// because the screen runs before evaluate takes off a trailing one; anywhere else the tokenizer
// refuses it.
constexpr bool isNeutralScalar(char32_t c) {
    if (isAsciiLetter(c)) {
        return true;
    }
    switch (c) {
        case U' ':
        case U'\t':
        case U')':
        case U',':
        case U'.':
        case U'=':
        case U'_':
        case 0x00A0:
        case 0xFF09:
        case 0xFF0C:
        case 0xFF1D:
            return true;
        default:
            return false;
    }
}

// Only digits, operators, brackets, a few letters and separators may occur, and a
// calculation needs both an operand and an operator.
enum ScreenClass : std::uint8_t { kRefused = 0, kOperand = 1, kOperator = 2, kNeutral = 4 };

constexpr ScreenClass screenClassOf(char32_t c) {
    if (c == U'\n' || c == U'\r') {
        return kRefused;
    }
    // Tested before the neutral letters, so that -pi and ln(e) count as having an operand without
    // a digit. sin(x) shows only an operator and is refused.
    if (isDigit(c) || c == 0x03C0 || c == U'e' || c == U'E' || c == U'p' || c == U'P') {
        return kOperand;
    }
    if (isOperatorScalar(c)) {
        return kOperator;
    }
    return isNeutralScalar(c) ? kNeutral : kRefused;
}

// The screen's class of each ASCII byte, looked up instead of tested.
constexpr std::array<std::uint8_t, 128> kAsciiScreenClasses = [] {
    std::array<std::uint8_t, 128> classes{};
    for (char32_t c = 0; c < 128; ++c) {
        classes[c] = screenClassOf(c);
    }
    return classes;
}();

// `ascii` tells whether every byte was ASCII.
bool passesCharacterScreen(std::string_view text, bool& ascii) {
    // The classes are bits, so order does not matter: 2+2 gives 1|2 = 3 and passes, 1,000 gives
    // 1|4 = 5 and fails. A refusal stops the reading, so `ascii` is settled only when the result
    // is true.
    unsigned seen = 0;
    ascii = true;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto b = static_cast<unsigned char>(text[offset]);
        unsigned kind = 0;
        if (b < 0x80) {
            kind = kAsciiScreenClasses[b];
            ++offset;
        } else {
            // decodeNext moves the offset past the whole sequence itself. The text has been
            // checked as valid UTF-8 by then.
            kind = screenClassOf(utf8::decodeNext(text, offset));
            ascii = false;
        }
        if (kind == kRefused) {
            return false;
        }
        seen |= kind;
    }
    return (seen & (kOperand | kOperator)) == (kOperand | kOperator);
}

bool isAllAsciiDigits(std::string_view piece) {
    for (const char c : piece) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Splits at every separator, keeping empty pieces.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    // There is one piece more than there are separators, so a text known to hold a separator has
    // pieces[0] and pieces[1]. 5--3 gives 5, an empty piece and 3, which allDigitPieces turns
    // down.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Every piece non-empty and made of ASCII digits.
bool allDigitPieces(const std::vector<std::string_view>& pieces) {
    for (const auto piece : pieces) {
        if (piece.empty() || !isAllAsciiDigits(piece)) {
            return false;
        }
    }
    return true;
}

bool containsAny(std::string_view text, std::string_view characters) {
    // Each byte against the few characters in place: find_first_of searches the set once per byte.
    for (const char c : text) {
        for (const char wanted : characters) {
            if (c == wanted) {
                return true;
            }
        }
    }
    return false;
}

bool isTwoDigitsWithLeadingZero(std::string_view piece) {
    return piece.size() == 2 && piece[0] == '0';
}

// Expects digits and does not guard against overflow; the callers pass pieces of two or four
// digits.
int readSmallNumber(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// Texts with operator signs that are not calculations: dates, paths and network prefixes.
bool refusedAsDateOrPath(std::string_view text) {
    // A blank inside marks the text as a calculation: 2024 - 05 is computed, 2024-05 is refused.
    if (containsAny(text, " \t")) {
        return false;
    }
    // Still needed after the early test in evaluate: "/2 =" passes that one because of its blank,
    // which goes away with the equals sign.
    if (text.front() == '/') {
        return true;
    }
    // A leading plus is set aside so that +1-2-3 is still seen as groups of digits joined by
    // hyphens.
    const std::string_view unsigned_ = text.front() == '+' ? text.substr(1) : text;
    if (unsigned_.find('-') != std::string_view::npos && !containsAny(unsigned_, "+*/^(")) {
        const auto pieces = splitKeepingEmpty(unsigned_, '-');
        if (allDigitPieces(pieces)) {
            // Three or more groups are refused whatever their length: 1-2-3 is not computed, 10-3
            // is.
            if (pieces.size() >= 3) {
                return true;
            }
            const auto first = pieces[0];
            const auto second = pieces[1];
            // 2024-05 reads as a year and a month. 2024-13 has no such month, so it is computed
            // and gives 2011.
            if (first.size() == 4 && second.size() == 2) {
                const int year = readSmallNumber(first);
                const int month = readSmallNumber(second);
                if (year >= 1900 && year <= 2100 && month >= 1 && month <= 12) {
                    return true;
                }
            }
            if (isTwoDigitsWithLeadingZero(first) || isTwoDigitsWithLeadingZero(second)) {
                return true;
            }
        }
    }
    if (text.find('/') != std::string_view::npos && !containsAny(text, "+-*^(")) {
        const auto pieces = splitKeepingEmpty(text, '/');
        if (allDigitPieces(pieces)) {
            // A leading zero tells a date from a fraction: 3/04 is refused, 3/4 is computed.
            if (pieces.size() == 2 &&
                (isTwoDigitsWithLeadingZero(pieces[0]) || isTwoDigitsWithLeadingZero(pieces[1]))) {
                return true;
            }
            // The year may come first or last: 2024/1/2 and 1/2/2024 are refused, while 100/5/2
            // has no four-digit group and gives 10.
            if (pieces.size() == 3) {
                const auto a = pieces[0].size();
                const auto b = pieces[1].size();
                const auto c = pieces[2].size();
                if ((a == 4 && b <= 2 && c <= 2) || (a <= 2 && b <= 2 && c == 4)) {
                    return true;
                }
            }
        }
    }
    const std::size_t slash = text.find('/');
    if (slash != std::string_view::npos) {
        const auto before = text.substr(0, slash);
        if (std::count(before.begin(), before.end(), '.') >= 2) {
            return true;
        }
    }
    return false;
}

// Over the scalars of a text, or over the bytes of an ASCII one (which are its scalars).
template <typename Scalars>
class Tokenizer {
  public:
    // Holds a view and a reference, so both the scalars and the token list must outlive the
    // tokenizer.
    Tokenizer(Scalars scalars, TokenList& tokens) : s_(scalars), tokens_(tokens) {}

    // False when a scalar starts no token.
    bool run() {
        while (i_ < s_.size()) {
            const char32_t c = s_[i_];
            if (c == U' ' || c == U'\t' || c == 0x00A0) {
                ++i_;
                continue;
            }
            // A point starts a number only when a digit follows: .5 is a number, a lone point is
            // refused by readSign.
            if (isDigit(c) || (c == U'.' && i_ + 1 < s_.size() && isDigit(s_[i_ + 1]))) {
                if (!readNumber()) {
                    return false;
                }
                continue;
            }
            if (isAsciiLetter(c)) {
                if (!readWord()) {
                    return false;
                }
                continue;
            }
            if (!readSign(c)) {
                return false;
            }
        }
        return true;
    }

  private:
    // The function is a filler here; the parser reads it only from function tokens.
    void push(TokenKind kind, double value = 0) { tokens_.push_back(Token{kind, value, Function::sqrt}); }

    bool readSign(char32_t c) {
        switch (c) {
            case U'+':
            case 0xFF0B:
                push(TokenKind::plus);
                break;
            case U'-':
            case 0x2212:
            case 0xFF0D:
                push(TokenKind::minus);
                break;
            case U'*':
                // Two asterisks make one power sign. This step passes the first and the shared
                // step at the end passes the second.
                if (i_ + 1 < s_.size() && s_[i_ + 1] == U'*') {
                    ++i_;
                    push(TokenKind::power);
                } else {
                    push(TokenKind::multiply);
                }
                break;
            case 0x00D7:
            case 0xFF0A:
                push(TokenKind::multiply);
                break;
            case U'/':
            case 0x00F7:
            case 0xFF0F:
                push(TokenKind::divide);
                break;
            case U'^':
                push(TokenKind::power);
                break;
            case U'%':
            case 0xFF05:
                push(percentSignKind());
                break;
            case U'(':
            case 0xFF08:
                push(TokenKind::leftParen);
                break;
            case U')':
            case 0xFF09:
                push(TokenKind::rightParen);
                break;
            case U',':
            case 0xFF0C:
                push(TokenKind::comma);
                break;
            case 0x03C0:
                push(TokenKind::constant, kPi);
                break;
            default:
                return false;
        }
        ++i_;
        return true;
    }

    // A per-cent sign followed by an operand is a remainder; "20% of 50" keeps it a per cent.
    TokenKind percentSignKind() const {
        // Looks past blanks without moving i_. 10 % 3 is a remainder, while in 50%+1 the sign
        // stays a per cent.
        std::size_t k = i_ + 1;
        while (k < s_.size() && (s_[k] == U' ' || s_[k] == U'\t')) {
            ++k;
        }
        if (k >= s_.size()) {
            return TokenKind::percent;
        }
        const char32_t next = s_[k];
        if (isDigit(next) || next == U'(' || next == 0xFF08 || next == U'.' || next == 0x03C0) {
            return TokenKind::modulo;
        }
        if (isAsciiLetter(next)) {
            const std::size_t rest = s_.size() - k;
            const bool startsWithOf =
                rest >= 2 && utf8::asciiLower(s_[k]) == U'o' && utf8::asciiLower(s_[k + 1]) == U'f';
            // "of" counts only when a blank, a bracket or the end comes after it, so 20%of(50)
            // keeps the per cent. Other words, as in 10 % pi, make it a remainder.
            if (startsWithOf && (rest == 2 || s_[k + 2] == U' ' || s_[k + 2] == U'(' || s_[k + 2] == U'\t')) {
                return TokenKind::percent;
            }
            return TokenKind::modulo;
        }
        return TokenKind::percent;
    }

    // Takes the whole run of letters before comparing. Names may be in either case but must not
    // run together: 2PI reads as 2 and pi, while pisin is refused.
    bool readWord() {
        std::string word;
        while (i_ < s_.size() && isAsciiLetter(s_[i_])) {
            word.push_back(static_cast<char>(utf8::asciiLower(s_[i_])));
            ++i_;
        }
        if (word == "of") {
            push(TokenKind::ofKeyword);
            return true;
        }
        if (word == "pi") {
            push(TokenKind::constant, kPi);
            return true;
        }
        if (word == "e") {
            push(TokenKind::constant, kE);
            return true;
        }
        for (const auto& entry : kSupportedFunctions) {
            if (entry.name == word) {
                tokens_.push_back(Token{TokenKind::function, 0, entry.function});
                return true;
            }
        }
        return false;
    }

    bool digitAt(std::size_t k) const { return k < s_.size() && isDigit(s_[k]); }

    // Reads one literal in three steps: the digits with point and separators, an optional
    // exponent, then the value. Separators are skipped and not stored, so the conversion sees
    // plain digits.
    bool readNumber() {
        // The literal's bytes (no more than the expression's) on the stack.
        std::array<char, maxExpressionUTF8Bytes> literal;  // NOLINT(cppcoreguidelines-pro-type-member-init)
        std::size_t length = 0;
        const auto append = [&](char32_t c) { literal[length++] = static_cast<char>(c); };
        bool hasPoint = false;
        bool hasDigit = false;
        // The digits read as one integer, and how many of them follow the point.
        std::uint64_t mantissa = 0;
        std::size_t digits = 0;
        std::size_t decimals = 0;
        while (i_ < s_.size()) {
            const char32_t c = s_[i_];
            if (isDigit(c)) {
                append(c);
                // This can wrap past 19 digits, which does no harm: the integer is used only for
                // literals of at most 15 digits.
                mantissa = mantissa * 10 + (c - U'0');
                ++digits;
                decimals += hasPoint ? 1 : 0;
                hasDigit = true;
                ++i_;
            } else if (c == U'.' && !hasPoint) {
                append(c);
                hasPoint = true;
                ++i_;
            } else if (c == U',' && !hasPoint && hasDigit && digitAt(i_ + 1) && digitAt(i_ + 2) &&
                       digitAt(i_ + 3) && !digitAt(i_ + 4)) {
                // Exactly three digits must follow: 1,234 is 1234, while 1,23 stays two numbers
                // with a comma token between them. A blank keeps arguments apart, as in max(1,
                // 234).
                ++i_;  // thousands separator
            } else if (c == U'_' && hasDigit && digitAt(i_ + 1)) {
                ++i_;
            } else {
                break;
            }
        }
        bool hasExponent = false;
        bool negativeExponent = false;
        if (i_ < s_.size() && (s_[i_] == U'e' || s_[i_] == U'E')) {
            // k looks ahead, and i_ moves only if digits follow. 2e3 is 2000, while 2e leaves the
            // e to be read as the constant and multiplied.
            std::size_t k = i_ + 1;
            if (k < s_.size() && (s_[k] == U'+' || s_[k] == U'-')) {
                ++k;
            }
            if (digitAt(k)) {
                hasExponent = true;
                for (std::size_t j = i_; j < k; ++j) {
                    append(s_[j]);
                }
                // k stands just past the sign, or just past the e when there is no sign.
                negativeExponent = s_[k - 1] == U'-';
                while (digitAt(k)) {
                    append(s_[k]);
                    ++k;
                }
                i_ = k;
            }
        }
        // Version-like texts (1.2.3) are not numbers.
        if (i_ < s_.size() && s_[i_] == U'.') {
            return false;
        }
        // Up to 15 digits are below 2^53: the digits are a double exactly, and so is each power of
        // ten up to 10^15, so their quotient is the nearest double to the literal, as the parse
        // gives it.
        if (!hasExponent && digits <= 15) {
            static constexpr std::array<double, 16> kPowersOfTen{
                1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            // There are no more decimals than digits, so the index stays within 15. 0.25 gives the
            // integer 25 with two decimals, hence 25 / 100.
            const auto whole = static_cast<double>(mantissa);
            push(TokenKind::number, decimals == 0 ? whole : whole / kPowersOfTen[decimals]);
            return true;
        }
        double value = 0;
        const char* const end = literal.data() + length;
        const auto result = std::from_chars(literal.data(), end, value);
        if (result.ptr != end) {
            return false;
        }
        if (result.ec == std::errc::result_out_of_range) {
            // Too small reads as zero; too large is not finite.
            if (!negativeExponent) {
                return false;
            }
            // from_chars leaves the value as it was on a range error, so the zero is set here:
            // 1e-400 reads as 0, while 1e400 is refused.
            value = 0;
        } else if (result.ec != std::errc() || !std::isfinite(value)) {
            return false;
        }
        push(TokenKind::number, value);
        return true;
    }

    Scalars s_;
    std::size_t i_ = 0;
    TokenList& tokens_;
};

// Checks the argument count first: at least one for min and max, two for pow, one for the others.
// The result may still be infinite, as with exp(1000); evaluate refuses such a final value.
std::optional<double> applyFunction(Function function, const std::vector<double>& args) {
    if (function == Function::min || function == Function::max) {
        if (args.empty()) {
            return std::nullopt;
        }
        double result = args.front();
        for (const double a : args) {
            if (function == Function::min ? a < result : a > result) {
                result = a;
            }
        }
        return result;
    }
    if (function == Function::pow) {
        if (args.size() != 2) {
            return std::nullopt;
        }
        return std::pow(args[0], args[1]);
    }
    if (args.size() != 1) {
        return std::nullopt;
    }
    const double x = args.front();
    switch (function) {
        case Function::sqrt:
            if (x < 0 || std::isnan(x)) {
                return std::nullopt;
            }
            return std::sqrt(x);
        case Function::abs:
            return std::fabs(x);
        case Function::round:
            // Halves go away from zero: round(2.5) is 3 and round(-2.5) is -3.
            return std::round(x);
        case Function::floor:
            return std::floor(x);
        case Function::ceil:
            return std::ceil(x);
        case Function::sin:
            // Angles are in radians, here and in the next two cases.
            return std::sin(x);
        case Function::cos:
            return std::cos(x);
        case Function::tan:
            return std::tan(x);
        case Function::log:
            // Written as a negation so that not-a-number fails along with zero and negative
            // values. log is to base ten, so log(100) is 2; ln is the natural one.
            if (!(x > 0)) {
                return std::nullopt;
            }
            return std::log10(x);
        case Function::ln:
            if (!(x > 0)) {
                return std::nullopt;
            }
            return std::log(x);
        case Function::exp:
            return std::exp(x);
        default:
            return std::nullopt;
    }
}

// Recursive descent over the tokens; every failure gives absent. Each step reports success and
// writes its value to `out`: an optional<double> passed up through every level was put together in
// memory and read back whole, a stall at each step.
class Parser {
  public:
    // From loosest to tightest the levels are expression, term, power, unary, postfix and primary.
    // Each starts at pos_ and leaves it after the last token it used. Nothing steps back, because
    // one failure ends the whole parse.
    explicit Parser(const TokenList& tokens) : tokens_(tokens) {}

    std::optional<double> parseAll() {
        double value = 0;
        // Tokens left over are a failure too: in 2 3+1 the expression ends after the 2.
        if (!expression(value) || pos_ != tokens_.size()) {
            return std::nullopt;
        }
        return value;
    }

  private:
    bool at(TokenKind kind) const { return pos_ < tokens_.size() && tokens_[pos_].kind == kind; }

    // A right operand of only numbers, signs and per-cent signs, ending in a per-cent sign,
    // is a share of the running sum: 100+10% is 110.
    bool isPercentOfLeft(std::size_t begin, std::size_t end) const {
        if (end <= begin || tokens_[end - 1].kind != TokenKind::percent) {
            return false;
        }
        // Another operator inside the operand turns the rule off: 100+2*10% is 100.2.
        for (std::size_t k = begin; k < end; ++k) {
            const TokenKind kind = tokens_[k].kind;
            if (kind != TokenKind::number && kind != TokenKind::plus && kind != TokenKind::minus &&
                kind != TokenKind::percent) {
                return false;
            }
        }
        return true;
    }

    bool expression(double& out) {
        double sum = 0;
        if (!term(sum)) {
            return false;
        }
        while (at(TokenKind::plus) || at(TokenKind::minus)) {
            const bool subtract = at(TokenKind::minus);
            ++pos_;
            const std::size_t begin = pos_;
            double operand = 0;
            if (!term(operand)) {
                return false;
            }
            // The operand is already divided by 100: in 200-25% it is 0.25, becomes 50 and leaves
            // 150. The share is of the sum so far, so 100+10%+10% goes to 110 and then to 121.
            if (isPercentOfLeft(begin, pos_)) {
                operand *= sum;
            }
            sum = subtract ? sum - operand : sum + operand;
            if (!std::isfinite(sum)) {
                return false;
            }
        }
        out = sum;
        return true;
    }

    bool term(double& out) {
        double value = 0;
        if (!power(value)) {
            return false;
        }
        // Works from left to right, with implicit multiplication on the same level as division:
        // 1/2pi is half of pi and 6/2(3) is 9.
        while (pos_ < tokens_.size()) {
            const TokenKind kind = tokens_[pos_].kind;
            if (kind == TokenKind::multiply || kind == TokenKind::divide || kind == TokenKind::modulo ||
                kind == TokenKind::ofKeyword) {
                ++pos_;
            } else if (kind != TokenKind::constant && kind != TokenKind::function &&
                       kind != TokenKind::leftParen) {
                break;  // implicit multiplication only before a constant, a function or a bracket
            }
            // For an implicit product pos_ has not moved, so power reads the constant, function or
            // bracket itself.
            double right = 0;
            if (!power(right)) {
                return false;
            }
            if (kind == TokenKind::divide) {
                if (right == 0) {
                    return false;
                }
                value /= right;
            } else if (kind == TokenKind::modulo) {
                if (right == 0) {
                    return false;
                }
                // The remainder takes the sign of the left operand: -7%3 is -1.
                value = std::fmod(value, right);
            } else {
                // Serves the multiplication sign, "of" and the implicit product: 20% of 50 is 0.2
                // * 50 = 10.
                value *= right;
            }
            if (!std::isfinite(value)) {
                return false;
            }
        }
        out = value;
        return true;
    }

    // The base is read by unary, so a sign binds before the power and -2^2 is 4. The exponent is
    // read by power itself, which groups from the right, so 2^3^2 is 2^9 = 512, and also allows
    // 2^-1.
    bool power(double& out) {
        double base = 0;
        if (!unary(base)) {
            return false;
        }
        if (!at(TokenKind::power)) {
            out = base;
            return true;
        }
        ++pos_;
        double exponent = 0;
        if (!power(exponent)) {
            return false;
        }
        const double result = std::pow(base, exponent);
        // Stops 0^-1, which is infinite, and (-8)^0.5, which has no real value.
        if (!std::isfinite(result)) {
            return false;
        }
        out = result;
        return true;
    }

    // Signs may repeat, one call for each: --5 is 5.
    bool unary(double& out) {
        if (at(TokenKind::plus)) {
            ++pos_;
            return unary(out);
        }
        if (at(TokenKind::minus)) {
            ++pos_;
            double value = 0;
            if (!unary(value)) {
                return false;
            }
            out = -value;
            return true;
        }
        return postfix(out);
    }

    // Per-cent signs apply before a leading sign or a power, and they may repeat: 50%% is 0.005.
    bool postfix(double& out) {
        double value = 0;
        if (!primary(value)) {
            return false;
        }
        while (at(TokenKind::percent)) {
            ++pos_;
            value /= 100;
        }
        out = value;
        return true;
    }

    // The one place where nesting is counted, since the content of each bracket and call comes
    // back here through expression. The count is taken back on failure as well as on success.
    bool primary(double& out) {
        if (pos_ >= tokens_.size() || depth_ + 1 > kMaxNesting) {
            return false;
        }
        ++depth_;
        const bool found = primaryBody(out);
        --depth_;
        return found;
    }

    bool primaryBody(double& out) {
        const Token& token = tokens_[pos_];
        switch (token.kind) {
            case TokenKind::number:
            case TokenKind::constant:
                ++pos_;
                out = token.value;
                return true;
            case TokenKind::leftParen: {
                ++pos_;
                double value = 0;
                // The closing bracket is required even at the end of the text: (2+3 gives nothing.
                if (!expression(value) || !at(TokenKind::rightParen)) {
                    return false;
                }
                ++pos_;
                out = value;
                return true;
            }
            case TokenKind::function:
                return call(token.function, out);
            default:
                return false;
        }
    }

    // Brackets are required, so sqrt 16 is refused. Arguments are full expressions parted by
    // commas: max(1, 2+3) gives 5.
    bool call(Function function, double& out) {
        ++pos_;
        if (!at(TokenKind::leftParen)) {
            return false;
        }
        ++pos_;
        std::vector<double> args;
        const auto apply = [&] {
            const std::optional<double> value = applyFunction(function, args);
            if (!value) {
                return false;
            }
            out = *value;
            return true;
        };
        // An empty list, as in min(), still goes to applyFunction, where each function refuses it.
        if (at(TokenKind::rightParen)) {
            ++pos_;
            return apply();
        }
        while (true) {
            double arg = 0;
            if (!expression(arg)) {
                return false;
            }
            args.push_back(arg);
            // Another argument must follow a comma: max(1,) fails in expression.
            if (at(TokenKind::comma)) {
                ++pos_;
                continue;
            }
            if (!at(TokenKind::rightParen)) {
                return false;
            }
            ++pos_;
            return apply();
        }
    }

    const TokenList& tokens_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

// Tells whether a token makes the text more than a plain value. 50%, (5) and 2(3) hold no such
// token and are not answered; signs, functions and "of" fall to the default and count.
bool isCalculationToken(TokenKind kind) {
    switch (kind) {
        case TokenKind::number:
        case TokenKind::constant:
        case TokenKind::leftParen:
        case TokenKind::rightParen:
        case TokenKind::comma:
        case TokenKind::percent:
            return false;
        default:
            return true;
    }
}

// A sign counts as a calculation token, so -5 and +5% have to be sorted out here. --5 and -pi have
// another shape and are computed.
bool isSignedNumber(const TokenList& tokens) {
    const auto isSign = [](const Token& t) {
        return t.kind == TokenKind::plus || t.kind == TokenKind::minus;
    };
    if (tokens.size() == 2) {
        return isSign(tokens[0]) && tokens[1].kind == TokenKind::number;
    }
    if (tokens.size() == 3) {
        return isSign(tokens[0]) && tokens[1].kind == TokenKind::number &&
               tokens[2].kind == TokenKind::percent;
    }
    return false;
}

// An expression has no more scalars than bytes, so they fit on the stack.
using ExpressionScalars = std::array<char32_t, maxExpressionUTF8Bytes>;

std::u32string_view decodeScalars(std::string_view text, ExpressionScalars& scalars) {
    std::size_t count = 0;
    std::size_t offset = 0;
    while (offset < text.size() && count < scalars.size()) {
        const auto b = static_cast<unsigned char>(text[offset]);
        if (b < 0x80) {
            scalars[count++] = b;
            ++offset;
        } else {
            scalars[count++] = utf8::decodeNext(text, offset);
        }
    }
    return {scalars.data(), count};
}

// The shortest digits of a value below 1e5 that is no integer, when they are what rounding to ten
// significant digits and then printing ten decimals and dropping the trailing zeros gives: at most
// ten significant digits and ten decimals. The shortest digits then round-trip through the
// ten-digit form unchanged, and below 1e5 the value lies within 1.2e-11 of them, so the ten
// decimals round back to them.
std::optional<std::string> shortNonIntegerDigits(double value) {
    // Values next to an integer are left to the rounding in formatNumber, where 3.00000000004
    // comes out as 3.
    if (std::fabs(value) >= 1e5 || std::fabs(value - std::round(value)) < 1e-9) {
        return std::nullopt;
    }
    // The shortest digits that read back as the value are those of the fewest decimals d whose
    // nearest d-decimal number reads back as it (any closer one would too). Below 1e5 and with at
    // most ten decimals the scaled value is below 1e15: its rounding error is far below one half,
    // so the nearest integer is found, and dividing that exact integer by the exact power of ten
    // rounds as reading the digits does.
    static constexpr std::array<std::uint64_t, 11> kPowers{
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000};
    const double magnitude = std::fabs(value);
    // The fewest decimals are tried first. 0.05 fails with one, where 1/10 is 0.1, and passes with
    // two, where 5/100 reads back as 0.05.
    for (std::size_t decimals = 1; decimals < kPowers.size(); ++decimals) {
        const auto power = static_cast<double>(kPowers[decimals]);
        const double scaled = std::round(magnitude * power);
        if (scaled / power != magnitude) {
            continue;
        }
        // The digits of the units, then the point put in: at most 15 digits, a sign and a point,
        // with the zeros between the point and a small value's first digit.
        auto units = static_cast<std::uint64_t>(scaled);
        std::array<char, 24> digits;  // NOLINT(cppcoreguidelines-pro-type-member-init): written below
        std::size_t count = 0;
        // The digits come out lowest first; the copy into `text` turns them round.
        for (; units != 0; units /= 10) {
            digits[count++] = static_cast<char>('0' + units % 10);
        }
        // The units' digits are the significant ones: the zeros put before them are not.
        if (count > 10) {
            // More digits need rounding: 12345.678912 has eleven, so formatNumber takes over and
            // shows 12345.67891.
            return std::nullopt;
        }
        // Pads until one digit stands before the point: a 5 with two decimals becomes 005 and
        // prints as 0.05.
        while (count <= decimals) {
            digits[count++] = '0';
        }
        std::array<char, 24> text;  // NOLINT(cppcoreguidelines-pro-type-member-init): written below
        std::size_t length = 0;
        if (value < 0) {
            text[length++] = '-';
        }
        for (std::size_t k = count; k-- > 0;) {
            text[length++] = digits[k];
            if (k == decimals) {
                text[length++] = '.';
            }
        }
        return std::string(text.data(), length);
    }
    // No number of up to ten decimals reads back as the value, as with 1/3 or 0.1+0.2.
    return std::nullopt;
}

}  // namespace

std::optional<MathEvaluation> evaluate(std::string_view input) {
    std::string_view text = unicode::trimWhitespaceAndNewlines(input);
    // The limit keeps the fixed arrays below from overflowing, and the UTF-8 check has to come
    // before anything is decoded.
    if (text.size() < 2 || text.size() > maxExpressionUTF8Bytes || !utf8::isValid(text)) {
        return std::nullopt;
    }
    // A text without blanks that starts with "/" is a path whatever follows (refusedAsDateOrPath
    // below): refused before the screen reads it.
    if (text.front() == '/' && std::memchr(text.data(), ' ', text.size()) == nullptr &&
        std::memchr(text.data(), '\t', text.size()) == nullptr) {
        return std::nullopt;
    }
    bool ascii = true;
    if (!passesCharacterScreen(text, ascii)) {
        return std::nullopt;
    }
    constexpr std::string_view fullWidthEquals = "\xEF\xBC\x9D";
    // Takes off one equals sign: 2+2== keeps the other and fails in the tokenizer. After a
    // full-width one `ascii` stays false even if the rest is ASCII, which only means the decoding
    // path is used.
    if (text.back() == '=') {
        text.remove_suffix(1);
    } else if (text.ends_with(fullWidthEquals)) {
        text.remove_suffix(fullWidthEquals.size());
    }
    // Removes the blank left over from "2+2 =". The empty test has to precede refusedAsDateOrPath,
    // which reads the first character.
    text = unicode::trimWhitespaceAndNewlines(text);
    if (text.empty() || refusedAsDateOrPath(text)) {
        return std::nullopt;
    }
    TokenList tokens;
    if (ascii) {
        const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()),
                                                   text.size());
        if (!Tokenizer(bytes, tokens).run()) {
            return std::nullopt;
        }
    } else {
        // Has to live until run returns, as the tokenizer reads it through a view.
        ExpressionScalars storage;  // NOLINT(cppcoreguidelines-pro-type-member-init): decodeScalars fills it
        if (!Tokenizer(decodeScalars(text, storage), tokens).run()) {
            return std::nullopt;
        }
    }
    if (tokens.empty()) {
        return std::nullopt;
    }
    bool hasOperator = false;
    for (const Token& token : tokens) {
        hasOperator = hasOperator || isCalculationToken(token.kind);
    }
    if (!hasOperator || isSignedNumber(tokens)) {
        return std::nullopt;
    }
    const auto value = Parser(tokens).parseAll();
    // Operators check their results in the parser, but a function's result can pass through
    // unchecked: exp(1000) alone arrives here as infinity.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    auto formatted = formatNumber(*value);
    if (!formatted) {
        return std::nullopt;
    }
    // Negative zero compares equal to 0 and is replaced by plain zero, as for 0*-1.
    return MathEvaluation{std::string(text), std::move(*formatted), *value == 0 ? 0.0 : *value};
}

std::optional<std::string> formatNumber(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double magnitude = std::fabs(value);
    // Rounding noise shows as 0: sin(pi) comes out near 1.2e-16. Only the display changes, not the
    // numeric value.
    if (magnitude < 1e-13) {
        return std::string("0");
    }
    // Very large and very small values get six significant digits. The steps below can therefore
    // count on a magnitude from 1e-6 to under 1e12.
    if (magnitude >= 1e12 || magnitude < 1e-6) {
        return number::formatGeneral(value, 6);
    }
    if (auto digits = shortNonIntegerDigits(value)) {
        return digits;
    }
    // Ten significant digits hide binary rounding: 0.1+0.2 becomes 0.3 and 2/3 becomes
    // 0.6666666667. If the digits cannot be read back, the value is used as it is.
    const double y = number::parseDouble(number::formatGeneral(value, 10)).value_or(value);
    const double rounded = std::round(y);
    if (std::fabs(y - rounded) < 1e-9 && std::fabs(rounded) < 9e15) {
        return number::formatInteger(static_cast<std::int64_t>(rounded));
    }
    std::string text = number::formatFixed(y, 10);
    // Ten decimals were printed, so the zeros dropped stand after the point: 66.6666666700 becomes
    // 66.66666667.
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

}  // namespace glimmet::MathEvaluator
