#include "app/platform/linux/SpeechDispatcherSynthesizer.h"

#include <libspeechd.h>

#include <cstdlib>
#include <map>

namespace glimmet {

// The service's callbacks carry no user data, only the client id; this table finds the
// synthesiser for it. Reports come on libspeechd's own thread.
struct SpeechDispatcherSynthesizer::Connection {
    SPDConnection* handle = nullptr;
};

struct SpeechDispatcherSynthesizer::Shared {
    std::mutex mutex;
    ReportHandler handler;
};

namespace {

std::mutex& speechClientsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::size_t, std::weak_ptr<void>>& speechClients() {
    static std::map<std::size_t, std::weak_ptr<void>> clients;
    return clients;
}

}  // namespace

SpeechDispatcherSynthesizer::SpeechDispatcherSynthesizer(bool autospawn)
    : shared_(std::make_shared<Shared>()), autospawn_(autospawn) {}

SpeechDispatcherSynthesizer::~SpeechDispatcherSynthesizer() {
    if (connection_) {
        spd_cancel(connection_->handle);
        close();
    }
}

void SpeechDispatcherSynthesizer::close() {
    {
        const std::lock_guard lock(speechClientsMutex());
        speechClients().erase(static_cast<std::size_t>(spd_get_client_id(connection_->handle)));
    }
    spd_close(connection_->handle);
    connection_.reset();
}

void SpeechDispatcherSynthesizer::setReportHandler(ReportHandler handler) {
    const std::lock_guard lock(shared_->mutex);
    shared_->handler = std::move(handler);
}

bool SpeechDispatcherSynthesizer::isAcceptableLanguageCode(const std::string& code) {
    if (code.empty() || code.size() > 35) {
        return false;
    }
    for (const char c : code) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

void SpeechDispatcherSynthesizer::onEnd(std::size_t messageId, std::size_t clientId, int state) {
    std::shared_ptr<Shared> shared;
    {
        const std::lock_guard lock(speechClientsMutex());
        const auto found = speechClients().find(clientId);
        if (found == speechClients().end()) {
            return;
        }
        shared = std::static_pointer_cast<Shared>(found->second.lock());
    }
    if (!shared) {
        return;
    }
    const std::lock_guard lock(shared->mutex);
    if (shared->handler) {
        shared->handler(messageId, state == SPD_EVENT_END ? Report::finished : Report::cancelled);
    }
}

bool SpeechDispatcherSynthesizer::open() {
    if (connection_) {
        return true;
    }
    char* error = nullptr;
    // Address from SPEECHD_ADDRESS or the default socket; the service starts on demand.
    SPDConnection* handle =
        spd_open2("glimmet", "bubble", nullptr, SPD_MODE_THREADED, nullptr, autospawn_ ? 1 : 0, &error);
    std::free(error);
    if (handle == nullptr) {
        return false;
    }
    connection_ = std::make_unique<Connection>(Connection{handle});
    {
        const std::lock_guard lock(speechClientsMutex());
        speechClients()[static_cast<std::size_t>(spd_get_client_id(connection_->handle))] = shared_;
    }
    handle->callback_end = [](std::size_t id, std::size_t client, SPDNotificationType type) {
        onEnd(id, client, type);
    };
    handle->callback_cancel = handle->callback_end;
    spd_set_notification_on(handle, SPD_END);
    spd_set_notification_on(handle, SPD_CANCEL);
    return true;
}

std::optional<SpeechSynthesizer::UtteranceId> SpeechDispatcherSynthesizer::speak(
    const std::string& text, const std::string& voiceLanguage) {
    if (!open()) {
        return std::nullopt;
    }
    // The service picks its default voice when it has none for the language.
    if (isAcceptableLanguageCode(voiceLanguage)) {
        spd_set_language(connection_->handle, voiceLanguage.c_str());
    }
    const int id = spd_say(connection_->handle, SPD_TEXT, text.c_str());
    if (id < 0) {
        // The service went away; open again next time.
        close();
        return std::nullopt;
    }
    return static_cast<UtteranceId>(id);
}

void SpeechDispatcherSynthesizer::stop() {
    if (connection_) {
        spd_cancel(connection_->handle);
    }
}

}  // namespace glimmet
