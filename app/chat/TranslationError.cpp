/*
 * Builds the bilingual messages of translation failures and the error objects that carry them.
 * Each factory names a kind and a payload; the constructor forms the shown text and the log text
 * with the same table, so they differ only where a separate log payload was given. The settings
 * mark is set on a finished object, either by the factory for a key of another address or on a
 * copy by needingSettings().
 */
#include "app/chat/TranslationError.h"

#include <utility>

namespace glimmet {

// The kind decides what the payload does: it is set into a sentence, replaces the standard
// sentence, follows it after a colon, or is ignored. An empty payload counts as none where a
// standard sentence exists.
BilingualText TranslationError::localizedDescription(Kind kind, const BilingualText& payload) {
    switch (kind) {
        case Kind::missingAPIKey:
            // The payload is the engine's name: "DeepL" gives "No DeepL API key is set." followed
            // by the way to the settings. No case for an empty name is made here.
            return BilingualText{"尚未配置 ", "No "} + payload +
                   BilingualText{" API Key，请前往「设置 → 即时翻译」填写后重试。",
                                 " API key is set. Add it under Settings → Translate and try again."};
        case Kind::unsupportedLanguagePair:
            // The payload stands in place of the whole sentence, so a caller that gives one must
            // write it as a complete message in both languages.
            return payload.empty() ? BilingualText{"当前语言组合暂不支持翻译。",
                                                   "This language pair cannot be translated yet."}
                                   : payload;
        case Kind::apertiumUnavailable:
            return payload.empty()
                       ? BilingualText{"Apertium（本机）暂不可用，请确认已安装它的语言包。",
                                       "Apertium (on-device) is not available. Check that its language "
                                       "packs are installed."}
                       : payload;
        case Kind::networkError:
            // Here a payload extends the sentence: "timed out" gives "The translation request
            // failed: timed out". Without one, the hint to check the connection is shown.
            return payload.empty()
                       ? BilingualText{"翻译网络请求失败，请检查网络连接。",
                                       "The translation request failed. Check your network "
                                       "connection."}
                       : BilingualText{"翻译网络请求失败：", "The translation request failed: "} + payload;
        case Kind::invalidResponse:
            return payload.empty() ? BilingualText{"翻译服务返回异常。",
                                                   "The translation service sent an unusable answer."}
                                   : payload;
        case Kind::emptyInput:
            return {"没有可翻译的文本。", "There is no text to translate."};
        case Kind::keyForOtherAddress:
            // The payload stands between two fixed parts and must bring its own punctuation. The
            // English one starts with a blank and holds a full sentence in brackets, as the
            // factory below builds it.
            return BilingualText{
                       "已保存的 API Key 属于另一个地址，没有发往当前的翻译接口地址，文本也没有发出。",
                       "The stored API key belongs to another address: neither it nor the text "
                       "was sent to the translation endpoint now set."} +
                   payload +
                   BilingualText{
                       "若信任这个地址，请在「翻译」页面点「为此地址使用已存的 Key」，或在那里重新保存 Key。",
                       " If you trust this address, click \"Use the Stored Key Here\" on the "
                       "Translate page, or save the key again there."};
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return {};
}

std::string TranslationError::errorDescription(Kind kind, const std::string& payload) {
    return localizedDescription(kind, BilingualText(payload)).chinese;
}

// The base class is initialised before the members, so both texts are formed from `payload` before
// it is moved into payload_. Without a log payload, the log text equals the shown text.
TranslationError::TranslationError(Kind kind, BilingualText payload, std::optional<BilingualText> logPayload)
    : UserFacingError(localizedDescription(kind, payload),
                      localizedDescription(kind, logPayload ? *logPayload : payload)),
      kind_(kind),
      payload_(std::move(payload)) {}

TranslationError TranslationError::keyForOtherAddress(const std::string& keyOrigin,
                                                      const std::string& address) {
    // An origin that is not known arrives as an empty string and is shown as "?", so the sentence
    // does not end up with a gap.
    const std::string held = keyOrigin.empty() ? std::string("?") : keyOrigin;
    TranslationError error{
        Kind::keyForOtherAddress,
        BilingualText{"（Key 属于 " + held + "，当前地址为 " + address + "）",
                      " (The key belongs to " + held + "; the address now set is " + address + ".)"},
        std::nullopt};
    // Set after construction because the constructor takes no such argument; the payload names the
    // two addresses, and the mark tells callers that the fix lies in the settings.
    error.needsSettings_ = true;
    return error;
}

TranslationError TranslationError::missingAPIKey(BilingualText engineName) {
    return {Kind::missingAPIKey, std::move(engineName), std::nullopt};
}

TranslationError TranslationError::unsupportedLanguagePair(BilingualText detail) {
    return {Kind::unsupportedLanguagePair, std::move(detail), std::nullopt};
}

TranslationError TranslationError::apertiumUnavailable(BilingualText detail) {
    return {Kind::apertiumUnavailable, std::move(detail), std::nullopt};
}

// `logDetail` goes through the same table as `detail`: a log detail of "[server text, 12
// characters]" still gets "The translation request failed: " in front of it.
TranslationError TranslationError::networkError(BilingualText detail,
                                                std::optional<BilingualText> logDetail) {
    return {Kind::networkError, std::move(detail), std::move(logDetail)};
}

TranslationError TranslationError::invalidResponse(BilingualText detail,
                                                   std::optional<BilingualText> logDetail) {
    return {Kind::invalidResponse, std::move(detail), std::move(logDetail)};
}

TranslationError TranslationError::emptyInput() {
    return {Kind::emptyInput, {}, std::nullopt};
}

// Works on a copy, so the error it is called on keeps its own mark while kind, payload and texts
// are carried over.
TranslationError TranslationError::needingSettings() const {
    TranslationError marked = *this;
    marked.needsSettings_ = true;
    return marked;
}

}  // namespace glimmet
