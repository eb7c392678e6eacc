#pragma once

#include "app/chat/ChatCompletionOutput.h"
#include "app/chat/ChatEventStream.h"
#include "app/chat/ChatTransport.h"
#include "app/chat/PreparedChatRequest.h"
#include "app/chat/PreparedTranslation.h"
#include "app/chat/TranslationOutput.h"

// The order of attempts of a streamed completion, one procedure for both profiles: a streamed
// attempt, a second one without temperature, a plain request, and which failure ends the call.
// At most three chat requests go out. The callback gets the whole visible text; a plain answer
// is handed to it once before the call returns.
namespace glimmet {

TranslationOutput streamWithFallbacks(const ChatTransport& transport, const PreparedTranslation& prepared,
                                      const PartialTextCallback& onPartial,
                                      const CancellationToken& cancellation = {},
                                      const StreamClock& clock = steadyStreamClock());
ChatCompletionOutput streamWithFallbacks(const ChatTransport& transport, const PreparedChatRequest& prepared,
                                         const PartialTextCallback& onPartial,
                                         const CancellationToken& cancellation = {},
                                         const StreamClock& clock = steadyStreamClock());

}  // namespace glimmet
