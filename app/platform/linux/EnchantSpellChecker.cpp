/*
 * Splits text into words with ICU and asks enchant's dictionaries about them. The broker, the
 * dictionaries and the word iterator sit in one State that the first question builds and later
 * ones share; languages and hasDictionary count as questions too. Suggestions are gathered only
 * after the misspelling check has said yes to the same text. Loading is guarded to happen once,
 * but a check moves the shared iterator, so two checks must not run at the same time.
 */
#include "app/platform/linux/EnchantSpellChecker.h"

#include <enchant.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "core/support/Utf8.h"

namespace glimmet {

struct EnchantSpellChecker::State {
    EnchantBroker* broker = nullptr;
    std::vector<std::pair<std::string, EnchantDict*>> dicts;
    std::unique_ptr<icu::BreakIterator> words;

    // Dictionaries belong to the broker that handed them out, so they go back before it is freed.
    // Without a broker none were added and the loop does nothing.
    ~State() {
        for (const auto& [language, dict] : dicts) {
            enchant_broker_free_dict(broker, dict);
        }
        if (broker) {
            enchant_broker_free(broker);
        }
    }

    // Enchant answers 0 for a known word, above 0 for an unknown one and below 0 on an error, so
    // an error counts as not known by that dictionary.
    bool knows(std::string_view word) const {
        return std::ranges::any_of(dicts, [&](const auto& entry) {
            return enchant_dict_check(entry.second, word.data(), static_cast<ssize_t>(word.size())) == 0;
        });
    }
};

EnchantSpellChecker::EnchantSpellChecker(std::vector<std::string> languages)
    : languages_(std::move(languages)) {}

// The dictionaries cost megabytes of memory: they load at the first question, not at start.
EnchantSpellChecker::State& EnchantSpellChecker::state() const {
    std::call_once(loaded_, [this] {
        state_ = std::make_unique<State>();
        UErrorCode status = U_ZERO_ERROR;
        state_->words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        // Without an iterator isMisspelledWord calls nothing misspelt, though the dictionaries
        // still load and are reported.
        if (U_FAILURE(status)) {
            state_->words.reset();
        }
        state_->broker = enchant_broker_init();
        if (!state_->broker) {
            return;
        }
        // aspell answers guesses in about a millisecond, hunspell in tens; hunspell stays for the
        // languages aspell has no dictionary for.
        enchant_broker_set_ordering(state_->broker, "*", "aspell,hunspell,nuspell");
        for (const auto& language : languages_) {
            // A language given twice is opened once: en_US, en_US yields one entry, so its guesses
            // are not asked for twice.
            const bool taken =
                std::ranges::any_of(state_->dicts, [&](const auto& e) { return e.first == language; });
            if (taken || language.empty() ||
                enchant_broker_dict_exists(state_->broker, language.c_str()) != 1) {
                continue;
            }
            if (EnchantDict* dict = enchant_broker_request_dict(state_->broker, language.c_str())) {
                state_->dicts.emplace_back(language, dict);
            }
        }
    });
    return *state_;
}

EnchantSpellChecker::~EnchantSpellChecker() = default;

bool EnchantSpellChecker::hasDictionary() const {
    return !state().dicts.empty();
}

std::vector<std::string> EnchantSpellChecker::languages() const {
    std::vector<std::string> out;
    for (const auto& entry : state().dicts) {
        out.push_back(entry.first);
    }
    return out;
}

bool EnchantSpellChecker::isMisspelledWord(const std::string& text) {
    State& loaded = state();
    if (loaded.dicts.empty() || !loaded.words || text.empty() || !utf8::isValid(text)) {
        return false;
    }
    // Like a checker walking a document: the first misspelt word decides, and it has to be all
    // of the text. Segments without letters or digits (spaces, punctuation) are not words.
    const icu::UnicodeString utf16 = icu::UnicodeString::fromUTF8(text);
    icu::BreakIterator& words = *loaded.words;
    words.setText(utf16);
    std::int32_t start = words.first();
    for (std::int32_t end = words.next(); end != icu::BreakIterator::DONE; start = end, end = words.next()) {
        if (words.getRuleStatus() == UBRK_WORD_NONE) {
            continue;
        }
        std::string word;
        utf16.tempSubStringBetween(start, end).toUTF8String(word);
        if (!loaded.knows(word)) {
            // Say teh is the only unknown word: "teh" covers 0 to 3 of length 3, so true; "teh
            // cat" stops at 3 of 7 and "cat teh" has it start at 4, so both are false.
            return start == 0 && end == utf16.length();
        }
    }
    return false;
}

std::vector<std::string> EnchantSpellChecker::suggestions(const std::string& word) {
    std::vector<std::string> out;
    if (!isMisspelledWord(word)) {
        return out;
    }
    const auto length = static_cast<ssize_t>(word.size());
    for (const auto& [language, dict] : state().dicts) {
        size_t count = 0;
        char** list = enchant_dict_suggest(dict, word.data(), length, &count);
        if (!list) {
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            // Two dictionaries can offer the same guess; the first one to offer it sets its place.
            if (list[i] && std::ranges::find(out, std::string_view(list[i])) == out.end()) {
                out.emplace_back(list[i]);
            }
        }
        enchant_dict_free_string_list(dict, list);
    }
    return out;
}

}  // namespace glimmet
