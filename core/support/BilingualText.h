#pragma once

#include <string>
#include <utility>

namespace glimmet {

// A text the user reads, in both interface languages. Composed pieces are joined in parallel, so a
// message built from a lead-in, a host name and a status reads whole in either language.
struct BilingualText {
    std::string chinese;
    std::string english;

    BilingualText() = default;
    BilingualText(std::string chineseText, std::string englishText)
        : chinese(std::move(chineseText)), english(std::move(englishText)) {}
    // The same in both languages: a server's text, a host, a number.
    BilingualText(std::string neutral) : chinese(neutral), english(std::move(neutral)) {}  // NOLINT
    BilingualText(const char* neutral) : BilingualText(std::string(neutral)) {}            // NOLINT

    const std::string& in(bool isChineseUI) const { return isChineseUI ? chinese : english; }
    bool empty() const { return chinese.empty() && english.empty(); }

    BilingualText& operator+=(const BilingualText& other) {
        chinese += other.chinese;
        english += other.english;
        return *this;
    }
    friend BilingualText operator+(BilingualText left, const BilingualText& right) {
        left += right;
        return left;
    }
    bool operator==(const BilingualText&) const = default;
};

}  // namespace glimmet
