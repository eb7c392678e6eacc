#include "app/platform/linux/EnchantSpellChecker.h"

#include <enchant.h>

#include "core/support/Utf8.h"

namespace glimmet {

struct EnchantSpellChecker::State {
    EnchantBroker* broker = nullptr;
    EnchantDict* dict = nullptr;

    ~State() {
        if (broker && dict) {
            enchant_broker_free_dict(broker, dict);
        }
        if (broker) {
            enchant_broker_free(broker);
        }
    }
};

EnchantSpellChecker::EnchantSpellChecker(std::vector<std::string> languages)
    : state_(std::make_unique<State>()) {
    state_->broker = enchant_broker_init();
    if (!state_->broker) {
        return;
    }
    for (const auto& language : languages) {
        if (enchant_broker_dict_exists(state_->broker, language.c_str()) == 1) {
            state_->dict = enchant_broker_request_dict(state_->broker, language.c_str());
            if (state_->dict) {
                break;
            }
        }
    }
}

EnchantSpellChecker::~EnchantSpellChecker() = default;

bool EnchantSpellChecker::hasDictionary() const {
    return state_->dict != nullptr;
}

std::vector<std::string> EnchantSpellChecker::suggestions(const std::string& word) {
    if (!state_->dict || word.empty() || !utf8::isValid(word)) {
        return {};
    }
    const auto length = static_cast<ssize_t>(word.size());
    if (enchant_dict_check(state_->dict, word.data(), length) <= 0) {
        return {};
    }
    size_t count = 0;
    char** list = enchant_dict_suggest(state_->dict, word.data(), length, &count);
    std::vector<std::string> out;
    if (!list) {
        return out;
    }
    for (size_t i = 0; i < count; ++i) {
        if (list[i]) {
            out.emplace_back(list[i]);
        }
    }
    enchant_dict_free_string_list(state_->dict, list);
    return out;
}

}  // namespace glimmet
