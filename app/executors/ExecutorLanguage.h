#pragma once

#include <string>
#include <string_view>

#include "core/config/AppConfig.h"

namespace glimmet {

// The language of the texts an executor hands back: Chinese for an interface language code that
// begins with "zh" (or is blank), English for any other, as every surface of the program decides.
class ExecutorLanguage {
  public:
    explicit ExecutorLanguage(std::string_view languageCode);
    explicit ExecutorLanguage(const AppConfig& config) : ExecutorLanguage(config.language) {}

    bool isChinese() const { return chinese_; }
    // The text of the pair in this language.
    std::string pick(std::string_view chinese, std::string_view english) const {
        return std::string(chinese_ ? chinese : english);
    }
    // A text of the program's string tables (keyed by its Chinese wording) in this language.
    std::string key(std::string_view chineseKey) const;
    // A name or other words set in the quotation marks of this language.
    std::string quoted(std::string_view words) const;

  private:
    bool chinese_;
};

}  // namespace glimmet
