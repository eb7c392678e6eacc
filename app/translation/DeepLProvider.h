#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/keys/KeyStore.h"
#include "app/translation/TranslationProvider.h"
#include "core/net/HttpSession.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// DeepL's two API hosts; tests replace them.
struct DeepLEndpoints {
    std::string freePlan = "https://api-free.deepl.com/v2/translate";
    std::string paidPlan = "https://api.deepl.com/v2/translate";
};

// DeepL's REST API, version 2: one text per request, no streaming, no retry.
class DeepLProvider final : public TranslationProvider {
  public:
    // `session` is the translation engines' shared cloud pool in the program.
    DeepLProvider(std::shared_ptr<KeyStore> keys, HttpSession& session,
                  DeepLEndpoints endpoints = DeepLEndpoints());

    TranslationOutput translate(const TranslationRequest& request) override;
    TranslationOutput translate(const TranslationRequest& request,
                                const CancellationToken& cancellation) override;

    // The code tables between the program's language codes and DeepL's.
    static std::string targetCode(std::string_view code);
    static std::optional<std::string> sourceCode(std::string_view code);
    static std::string languageCode(std::string_view deepLCode,
                                    const std::optional<std::string>& requestedSource);

  private:
    std::shared_ptr<KeyStore> keys_;
    HttpSession& session_;
    DeepLEndpoints endpoints_;
};

}  // namespace glimmet
