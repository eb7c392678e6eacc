#include "app/platform/linux/SpeechDispatcherSynthesizer.h"

#include <libspeechd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/platform/linux/ChildProcess.h"

namespace glimmet {

// What the worker thread, the service's report thread, the start timers and the caller share. The
// worker keeps it alive after the synthesiser is gone until its last job is done. The mutex is
// never held while the service is asked: the service's replies come on the same thread as its
// reports, which take the mutex.
struct SpeechDispatcherSynthesizer::Shared : std::enable_shared_from_this<Shared> {
    const bool autospawn;
    const std::chrono::milliseconds startLimit;

    std::mutex mutex;
    std::condition_variable changed;
    ReportHandler handler;
    std::deque<std::function<void()>> jobs;
    bool closing = false;
    UtteranceId nextId = 1;
    // The service's message id of each utterance it took, and reports that came before the
    // worker noted which utterance their message is.
    std::map<std::size_t, UtteranceId> messages;
    std::map<std::size_t, Report> earlyReports;
    // Utterances whose start is settled (taken or failed), and those given up on before that.
    std::set<UtteranceId> settled;
    std::set<UtteranceId> abandoned;

    // The worker's alone: the open connection, or null, and its client id.
    SPDConnection* connection = nullptr;
    std::size_t clientId = 0;

    Shared(bool spawn, std::chrono::milliseconds limit) : autospawn(spawn), startLimit(limit) {}

    void enqueue(std::function<void()> job) {
        {
            const std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        changed.notify_all();
    }

    void report(UtteranceId id, Report report) {
        ReportHandler copy;
        {
            const std::lock_guard lock(mutex);
            copy = handler;
        }
        if (copy) {
            copy(id, report);
        }
    }

    void run() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return closing || !jobs.empty(); });
                if (jobs.empty()) {
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    // On the service's report thread.
    void received(std::size_t message, Report report) {
        UtteranceId id = 0;
        {
            const std::lock_guard lock(mutex);
            const auto found = messages.find(message);
            if (found == messages.end()) {
                earlyReports[message] = report;
                return;
            }
            id = found->second;
            messages.erase(found);
        }
        this->report(id, report);
    }

    bool open();
    void close();
    void say(UtteranceId id, const std::string& text, const std::string& voiceLanguage);
    void cancel();
};

namespace {

std::mutex& speechClientsMutex() {
    static std::mutex mutex;
    return mutex;
}

// The service's callbacks carry no user data, only the client id; this table finds the shared
// state for it.
std::map<std::size_t, std::weak_ptr<void>>& speechClients() {
    static std::map<std::size_t, std::weak_ptr<void>> clients;
    return clients;
}

}  // namespace

void SpeechDispatcherSynthesizer::onEnd(std::size_t messageId, std::size_t clientId, int type) {
    std::shared_ptr<Shared> shared;
    {
        const std::lock_guard lock(speechClientsMutex());
        const auto found = speechClients().find(clientId);
        if (found != speechClients().end()) {
            shared = std::static_pointer_cast<Shared>(found->second.lock());
        }
    }
    if (shared) {
        shared->received(messageId, type == SPD_EVENT_END ? Report::finished : Report::cancelled);
    }
}

bool SpeechDispatcherSynthesizer::Shared::open() {
    if (connection != nullptr) {
        return true;
    }
    char* error = nullptr;
    // Address from SPEECHD_ADDRESS or the default socket; the service starts on demand.
    SPDConnection* handle =
        spd_open2("glimmet", "bubble", nullptr, SPD_MODE_THREADED, nullptr, autospawn ? 1 : 0, &error);
    std::free(error);
    if (handle == nullptr) {
        return false;
    }
    handle->callback_end = [](std::size_t id, std::size_t client, SPDNotificationType type) {
        onEnd(id, client, type);
    };
    handle->callback_cancel = handle->callback_end;
    // A service gone during the handshake still leaves a connection behind, on which asking for
    // the client id would read a reply that never came (libspeechd does not check): the answers
    // to these two tell first.
    if (spd_set_notification_on(handle, SPD_END) < 0 || spd_set_notification_on(handle, SPD_CANCEL) < 0) {
        spd_close(handle);
        return false;
    }
    connection = handle;
    // Asked once, while the service answers: closing must not ask a service that may be gone.
    clientId = static_cast<std::size_t>(spd_get_client_id(connection));
    const std::lock_guard lock(speechClientsMutex());
    speechClients()[clientId] = std::weak_ptr<void>(shared_from_this());
    return true;
}

void SpeechDispatcherSynthesizer::Shared::close() {
    if (connection == nullptr) {
        return;
    }
    {
        const std::lock_guard lock(speechClientsMutex());
        speechClients().erase(clientId);
    }
    spd_close(connection);
    connection = nullptr;
}

void SpeechDispatcherSynthesizer::Shared::say(UtteranceId id, const std::string& text,
                                              const std::string& voiceLanguage) {
    int message = -1;
    if (open()) {
        // The service picks its default voice when it has none for the language.
        if (isAcceptableLanguageCode(voiceLanguage)) {
            spd_set_language(connection, voiceLanguage.c_str());
        }
        message = spd_say(connection, SPD_TEXT, text.c_str());
    }
    bool late = false;
    std::optional<Report> early;
    {
        const std::lock_guard lock(mutex);
        late = abandoned.erase(id) > 0;
        if (!late) {
            settled.insert(id);
        }
        if (message >= 0) {
            const auto key = static_cast<std::size_t>(message);
            if (const auto found = earlyReports.find(key); found != earlyReports.end()) {
                early = found->second;
                earlyReports.erase(found);
            } else if (!late) {
                messages[key] = id;
            }
        }
    }
    changed.notify_all();
    if (message < 0) {
        // The service went away; open again next time.
        close();
        if (!late) {
            report(id, Report::cancelled);
        }
        return;
    }
    if (late) {
        // Given up on, and told so, already: it must not start speaking now.
        spd_cancel(connection);
    } else if (early) {
        report(id, *early);
    }
}

void SpeechDispatcherSynthesizer::Shared::cancel() {
    if (connection != nullptr) {
        spd_cancel(connection);
    }
}

SpeechDispatcherSynthesizer::SpeechDispatcherSynthesizer(bool autospawn, std::chrono::milliseconds startLimit)
    : shared_(std::make_shared<Shared>(autospawn, startLimit)) {
    // libspeechd writes to the service's socket without MSG_NOSIGNAL: a service that goes away
    // must fail that write, not end the program.
    ChildProcess::ignoreBrokenPipeSignal();
    std::thread([shared = shared_] { shared->run(); }).detach();
}

SpeechDispatcherSynthesizer::~SpeechDispatcherSynthesizer() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->handler = nullptr;
        shared_->closing = true;
        // What was not said yet is not said any more.
        shared_->jobs.clear();
        shared_->jobs.push_back([shared = shared_.get()] {
            shared->cancel();
            shared->close();
        });
    }
    shared_->changed.notify_all();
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

std::optional<SpeechSynthesizer::UtteranceId> SpeechDispatcherSynthesizer::speak(
    const std::string& text, const std::string& voiceLanguage) {
    UtteranceId id = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        id = shared_->nextId++;
    }
    shared_->enqueue(
        [shared = shared_.get(), id, text, voiceLanguage] { shared->say(id, text, voiceLanguage); });
    // A service that does not take the utterance in time (none answering on its socket) ends it.
    std::thread([shared = shared_, id] {
        std::unique_lock lock(shared->mutex);
        if (shared->changed.wait_for(lock, shared->startLimit,
                                     [&] { return shared->settled.contains(id); })) {
            shared->settled.erase(id);
            return;
        }
        shared->abandoned.insert(id);
        lock.unlock();
        shared->report(id, Report::cancelled);
    }).detach();
    return id;
}

void SpeechDispatcherSynthesizer::stop() {
    shared_->enqueue([shared = shared_.get()] { shared->cancel(); });
}

}  // namespace glimmet
