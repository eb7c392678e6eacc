#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/StandardUserDefaults.h"
#include "app/platform/UserDefaults.h"

namespace glimmet {

// One language's texts, keyed by the Simplified Chinese wording.
using StringTable = std::map<std::string, std::string, std::less<>>;

// The string tables of the program's resources and the rules that pick one for a language code.
// Safe to use from any thread.
class Localization {
  public:
    // The table stored under a folder name ("en", "zh-Hans"), or null when there is none.
    using TableLoader = std::function<std::shared_ptr<const StringTable>(const std::string& folder)>;
    using DefaultsSource = std::function<std::shared_ptr<UserDefaults>()>;

    static constexpr std::string_view defaultLanguage = "zh-Hans";

    explicit Localization(TableLoader loader, DefaultsSource defaults = &standardUserDefaults);

    // The text of `key` in `language`, or in the stored interface language when none is given;
    // falls back to the Simplified Chinese table and then to the key itself.
    std::string lookup(std::string_view key, std::optional<std::string_view> language = std::nullopt) const;

    // The table for a code, or null when no folder of its list exists. Found tables are kept.
    std::shared_ptr<const StringTable> localizedTable(std::string_view code) const;

    // Trimmed and lower-cased; empty means "zh-hans".
    static std::string normalizedCode(std::string_view code);
    // The folder names tried for a code, in order.
    static std::vector<std::string> folderNames(std::string_view code);

    // The tables compiled into the program.
    static TableLoader resourceLoader();
    static const Localization& shared();

  private:
    const TableLoader loader_;
    const DefaultsSource defaults_;
    mutable std::mutex lock_;
    mutable std::map<std::string, std::shared_ptr<const StringTable>, std::less<>> tables_;
};

// The localised text of `key` (its Simplified Chinese wording).
std::string L(std::string_view key, std::optional<std::string_view> language = std::nullopt);

// The interface language code counts as Chinese when, lower-cased, it begins with "zh".
bool isChineseLanguage(std::string_view code);

}  // namespace glimmet
