/*
 * Keeps one entry for each distinct target language and fills it when the surface answers with
 * that language's packs. A refresh first decides whether to ask at all, then prepares the empty
 * entries, then sends one request per language. Answers find their entry by language and announce
 * themselves through onChange. The static functions hold no state and only pick and word the rows.
 */
#include "app/models/LanguagePacksModel.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/translation/LanguageDetector.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {
namespace {

// The languages of the translate page's menus, by their primary code.
constexpr std::array<std::string_view, 7> packsPageLanguages{"zh", "en", "ja", "ko", "fr", "de", "es"};

bool packsIsPageLanguage(std::string_view code) {
    // Without a hyphen, find gives npos and substr keeps the whole code: "zh-Hans" becomes "zh",
    // and "en" stays "en".
    const std::string_view primary = code.substr(0, code.find('-'));
    return std::ranges::find(packsPageLanguages, primary) != packsPageLanguages.end();
}

std::string packsLanguageName(std::string_view code, bool isChineseUI) {
    return isChineseUI ? LanguageDetector::displayName(code) : LanguageDetector::englishName(code);
}

// A language's name inside a Chinese sentence: a Latin-script name stands apart by a space on
// each side that has Chinese text, as Chinese typesetting spaces Latin words.
std::string packsChineseInline(std::string_view code, bool endsSentence) {
    const std::string name = packsLanguageName(code, true);
    // In UTF-8 a first byte below 0x80 is ASCII, while a Chinese character starts with a higher
    // one.
    const bool latin = !name.empty() && static_cast<unsigned char>(name.front()) < 0x80;
    return latin ? " " + name + (endsSentence ? "" : " ") : name;
}

}  // namespace

LanguagePacksModel::LanguagePacksModel(ControlSurface& surface) : surface_(surface) {}

LanguagePacksModel::~LanguagePacksModel() = default;

void LanguagePacksModel::refresh(bool force) {
    const TranslateConfig& translate = surface_.config().translate;
    // With another engine chosen nothing is asked, even when forced, and the entries of an earlier
    // ask stay as they are.
    if (translate.engine != TranslationEngine::apertium) {
        return;
    }
    std::vector<std::string> targets;
    for (const std::string& language : {translate.targetLanguage, translate.secondaryLanguage}) {
        const std::string trimmed(unicode::trimWhitespaceAndNewlines(language));
        // Blank languages are skipped and duplicates merged, so a secondary language equal to the
        // target gives one entry and one request.
        if (!trimmed.empty() && std::ranges::find(targets, trimmed) == targets.end()) {
            targets.push_back(trimmed);
        }
    }
    // The comparison includes order: swapping target and secondary counts as a change, and the
    // entries are rebuilt. Entries still waiting for an answer count as the same, so an unforced
    // refresh does not ask twice.
    const bool same = std::ranges::equal(targets, intos_, {}, {}, &Into::target);
    if (same && !force) {
        return;
    }
    // The same languages asked again keep their rows until the answer replaces them.
    if (!same) {
        intos_.clear();
        for (const std::string& target : targets) {
            intos_.push_back({target, std::nullopt});
        }
    }
    for (const std::string& target : targets) {
        // The token expires with the model, and the callback tests it before it touches `this`.
        std::weak_ptr<bool> life = life_;
        surface_.loadLanguagePacks(target, [this, life, target](std::vector<Pack> packs) {
            if (life.expired()) {
                return;
            }
            // The list may have been rebuilt since the request, so the entry is looked up by
            // language, not position. An answer for a language no longer listed changes no entry.
            // Targets are distinct, so the packs are moved at most once.
            for (Into& into : intos_) {
                if (into.target == target) {
                    into.packs = std::move(packs);
                }
            }
            if (onChange) {
                onChange();
            }
        });
    }
}

std::vector<LanguagePacksModel::Pack> LanguagePacksModel::shown(const std::vector<Pack>& packs) {
    // Two passes put installed packs first and keep the given order within each group. The
    // conditions exclude each other, so no pack appears twice. An installed pack is kept even when
    // its source is not a language of the page.
    std::vector<Pack> rows;
    std::ranges::copy_if(packs, std::back_inserter(rows), [](const Pack& pack) { return pack.installed; });
    std::ranges::copy_if(packs, std::back_inserter(rows), [](const Pack& pack) {
        return !pack.installed && packsIsPageLanguage(pack.source);
    });
    return rows;
}

std::string LanguagePacksModel::pairTitle(const Pack& pack, bool isChineseUI) {
    return packsLanguageName(pack.source, isChineseUI) + " → " + packsLanguageName(pack.target, isChineseUI);
}

std::string LanguagePacksModel::installedText(bool isChineseUI) {
    return isChineseUI ? "已安装" : "Installed";
}

std::string LanguagePacksModel::missingText(const Pack& pack, bool isChineseUI) {
    return (isChineseUI ? "未安装 · 请安装软件包 " : "Not installed · install the package ") + pack.package;
}

std::string LanguagePacksModel::intoTitle(const std::string& target, bool isChineseUI) {
    return isChineseUI ? "译为" + packsChineseInline(target, true)
                       : "Into " + packsLanguageName(target, false);
}

std::string LanguagePacksModel::noPairText(const std::string& target, bool isChineseUI) {
    // The name stands mid-sentence here, so a Latin one gets a space on both sides; in the title
    // above it ends the text and gets only the leading one.
    return isChineseUI ? "Apertium 没有译为" + packsChineseInline(target, false) +
                             "的语言对：请选择其他目标语言，或改用 DeepL 或 OpenAI 兼容引擎。"
                       : "Apertium has no language pair into " + packsLanguageName(target, false) +
                             ". Choose another target language, or DeepL or an OpenAI-compatible engine.";
}

}  // namespace glimmet
