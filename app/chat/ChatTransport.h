#pragma once

#include <memory>
#include <string_view>

#include "app/chat/ChatClientProfile.h"
#include "app/chat/ChatCompletionOutput.h"
#include "app/chat/ChatURLRequest.h"
#include "app/chat/PreparedChatRequest.h"
#include "app/chat/PreparedTranslation.h"
#include "app/chat/ResolvedAIConfig.h"
#include "app/chat/TranslationOutput.h"
#include "app/chat/URLError.h"
#include "core/net/HttpSession.h"
#include "core/net/LocalEndpoints.h"
#include "core/support/URLComponents.h"

// The transport of the shared chat-completions layer: the per-profile sessions, the warm-up,
// the two request runners and the plain exchange with its single retry without temperature.
// Calls block the calling thread (never the main thread); failures are thrown as the profile's
// error (TranslationError or AIChatError) or RequestCancelled.
namespace glimmet {

// Each profile has two process-wide sessions: one that follows the environment's proxy for
// cloud endpoints and one without any proxy for local and LAN servers.
HttpSession& sharedCloudSession(ChatClientProfile profile);
HttpSession& sharedDirectLocalSession(ChatClientProfile profile);
// Silence allowed per request, and the bound of a whole exchange, in seconds.
double sessionRequestTimeout(ChatClientProfile profile);
double sessionResourceTimeout(ChatClientProfile profile);

// The URL-loading error a transport failure stands for (never called for a cancellation).
URLError urlErrorFor(const HttpError& error, const std::string& failingURL);

class ChatTransport {
  public:
    // With a custom session every request goes through it, and no connect race is run.
    explicit ChatTransport(ChatClientProfile profile, std::shared_ptr<HttpSession> customSession = nullptr,
                           LocalEndpoints::RaceEnvironment race = LocalEndpoints::RaceEnvironment::system());

    ChatClientProfile profile() const { return profile_; }
    HttpSession& selectSession(const URLComponents& endpointURL) const;
    // The race flag the runners get: the prepared flag, or false with a custom session.
    bool raceFlag(bool preparedIsDirectLocal) const { return customSession_ ? false : preparedIsDirectLocal; }

    // Opens a connection to the endpoint's origin in the session the next request will use.
    // Never fails; an unusable base URL sends nothing.
    void warmupConnection(std::string_view baseURL, const CancellationToken& cancellation = {}) const;

    HttpResponse performDataRequest(const ChatURLRequest& request, const URLComponents& endpointURL,
                                    bool isDirectLocal, HttpSession& session,
                                    const CancellationToken& cancellation = {}) const;
    // Returns once the response head has arrived; the caller's token also ends the reading.
    HttpStream openEventStream(const ChatURLRequest& request, const URLComponents& endpointURL,
                               bool isDirectLocal, HttpSession& session,
                               const CancellationToken& cancellation = {}) const;

    TranslationOutput sendNonStreamingRequest(const PreparedTranslation& prepared, bool includeTemperature,
                                              const CancellationToken& cancellation = {}) const;
    ChatCompletionOutput sendNonStreamingRequest(const PreparedChatRequest& prepared, bool includeTemperature,
                                                 const CancellationToken& cancellation = {}) const;

    // Throws what a transport failure becomes for this profile.
    [[noreturn]] void raiseTransportFailure(const HttpError& error, const URLComponents& endpointURL) const;

  private:
    HttpRequest httpRequest(const ChatURLRequest& request) const;
    template <class Prepared>
    std::string exchange(const Prepared& prepared, bool includeTemperature,
                         const CancellationToken& cancellation) const;

    ChatClientProfile profile_;
    std::shared_ptr<HttpSession> customSession_;
    LocalEndpoints::RaceEnvironment race_;
};

// The AI client's request from its resolved settings: trimmed texts, the endpoint, the key
// rule, the model default and the clamped temperature and time-out.
PreparedChatRequest prepareChatRequest(std::string_view systemPrompt, std::string_view userText,
                                       const ResolvedAIConfig& resolved);

}  // namespace glimmet
