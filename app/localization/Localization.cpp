/*
 * Finds the text for a key in a language's table and gives the key itself back when there is none.
 * lookup() takes the code from its argument or the stored setting; localizedTable() then tries
 * that code's folder names through the loader and caches the first table found. A lock guards the
 * cache, and tables are shared as const, so a caller may go on reading one after the lock is
 * released.
 */
#include "app/localization/Localization.h"

#include <QFile>
#include <algorithm>

#include "core/support/JsonFields.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {
namespace {

// Changes A to Z only, so the bytes of other UTF-8 characters stay intact whatever the locale.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

bool isOneOf(std::string_view code, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace

Localization::Localization(TableLoader loader, DefaultsSource defaults)
    : loader_(std::move(loader)), defaults_(std::move(defaults)) {}

std::string Localization::normalizedCode(std::string_view code) {
    // Full Unicode lower-casing: a code the program does not know is also tried in this form.
    const std::string normalized = unicode::toLower(unicode::trimWhitespaceAndNewlines(code));
    return normalized.empty() ? std::string("zh-hans") : normalized;
}

std::vector<std::string> Localization::folderNames(std::string_view code) {
    const std::string normalized = normalizedCode(code);
    // Traditional Chinese codes read the Simplified tables: there is no Traditional one.
    if (isOneOf(normalized, {"zh", "zh-cn", "zh-hans", "zh_hans", "zh-sg", "zh-hant", "zh-tw", "zh-hk",
                             "zh_hant", "zh-mo"})) {
        return {"zh-Hans", "zh-hans", "zh-CN", "zh_cn", "zh"};
    }
    if (isOneOf(normalized, {"en", "en-us", "en_us", "en-gb", "en_gb"})) {
        return {"en", "en-US", "en_us", "en-GB"};
    }
    // An unknown code is tried as given, then normalised: "fr-CA" gives "fr-CA" and "fr-ca", but
    // not "fr".
    return {std::string(code), normalized};
}

std::shared_ptr<const StringTable> Localization::localizedTable(std::string_view code) const {
    // Case and outer spaces do not split the cache, but aliases do: "en" and "en-US" are each
    // loaded under an entry of their own.
    const std::string normalized = normalizedCode(code);
    {
        const std::lock_guard guard(lock_);
        if (const auto it = tables_.find(normalized); it != tables_.end()) {
            return it->second;
        }
    }
    // The search runs unlocked; two threads may both load a table and the later one is kept.
    for (const auto& folder : folderNames(code)) {
        if (auto table = loader_ ? loader_(folder) : nullptr) {
            const std::lock_guard guard(lock_);
            tables_[normalized] = table;
            return table;
        }
    }
    // A miss is not cached, so the next lookup in this language asks the loader again.
    return nullptr;
}

std::string Localization::lookup(std::string_view key, std::optional<std::string_view> language) const {
    std::string code;
    if (language) {
        code = std::string(*language);
    } else {
        // Read on every lookup that names no language, so a changed setting takes effect at the
        // next one.
        const auto defaults = defaults_ ? defaults_() : nullptr;
        const auto stored = defaults ? defaults->string(glimmetLanguageDefaultsKey) : std::nullopt;
        code = stored.value_or(std::string(defaultLanguage));
    }
    auto table = localizedTable(code);
    // Only a missing table falls back to the default language. A key missing from a table that was
    // found gives the key, not the default language's text.
    if (!table) {
        table = localizedTable(defaultLanguage);
    }
    if (table) {
        if (const auto it = table->find(key); it != table->end()) {
            return it->second;
        }
    }
    return std::string(key);
}

Localization::TableLoader Localization::resourceLoader() {
    return [](const std::string& folder) -> std::shared_ptr<const StringTable> {
        QFile file(QStringLiteral(":/glimmet/strings/%1.json").arg(QString::fromStdString(folder)));
        if (!file.open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        const QByteArray bytes = file.readAll();
        const auto parsed =
            json::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // Anything but a JSON object counts as no table, and the search moves on to the next
        // folder name.
        if (!parsed || !parsed->is_object()) {
            return nullptr;
        }
        auto table = std::make_shared<StringTable>();
        for (const auto& [key, value] : parsed->items()) {
            // Other values are skipped, so their keys are shown as they stand.
            if (value.is_string()) {
                table->emplace(key, value.get<std::string>());
            }
        }
        return table;
    };
}

const Localization& Localization::shared() {
    // Built on first use; C++ makes the initialisation of a local static thread-safe.
    static const Localization instance(resourceLoader());
    return instance;
}

std::string L(std::string_view key, std::optional<std::string_view> language) {
    return Localization::shared().lookup(key, language);
}

bool isChineseLanguage(std::string_view code) {
    // A plain prefix test without trimming: "ZH_TW" matches, " zh" does not, and neither does an
    // empty code, although normalizedCode() turns that into "zh-hans".
    return asciiLower(code).starts_with("zh");
}

}  // namespace glimmet
