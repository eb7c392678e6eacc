/*
 * Runs HTTP requests on libcurl's multi interface, with one worker thread for a session. The
 * requesting thread configures a handle, posts the transfer to the worker through a guarded queue
 * and waits on the transfer's condition variable. libcurl's callbacks run on the worker, where
 * they vet redirects, enforce the size limit and gather the body, and finish publishes the
 * outcome. perform waits for that outcome, while openStream returns at the head and leaves a
 * source that drains the body as it arrives. When the network helper is in use, both are forwarded
 * to a remote session and the local worker is not started.
 */
#include "core/net/HttpSession.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "core/net/CurlLibrary.h"
#include "core/net/NetworkHelper.h"
#include "core/net/Origin.h"
#include "core/net/RemoteHttpSession.h"
#include "core/net/Url.h"
#include "core/support/NumberFormat.h"

namespace glimmet {

namespace {

using Clock = std::chrono::steady_clock;

// A stream whose reader lags behind pauses its transfer once this much is waiting.
constexpr std::size_t streamPauseThreshold = std::size_t{256} << 10;

// Only once the library was opened (a transfer was prepared).
const CurlLibrary& curl() {
    return *CurlLibrary::get();
}

// Sessions can start on different threads at the same moment, and curl_global_init may not be run
// concurrently in many libcurl builds, so one flag for the whole process guards it. The library
// must already be open, since curl() dereferences the table.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl().global_init(CURL_GLOBAL_DEFAULT); });
}

// Takes a lone line feed as well as the usual pair, so a server that ends its lines with a line
// feed alone still yields the empty line that closes a head.
std::string_view trimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// libcurl does not fill the error buffer for every failure; when it is empty the general text for
// the code stands in. Codes are grouped by what a caller can tell apart, and an ungrouped code
// becomes other with its message kept.
HttpError errorFor(CURLcode code, const char* detail) {
    const std::string message =
        (detail != nullptr && detail[0] != '\0') ? detail : curl().easy_strerror(code);
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return {HttpErrorKind::timedOut, message};
        case CURLE_URL_MALFORMAT:
            return {HttpErrorKind::badURL, message};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {HttpErrorKind::cannotFindHost, message};
        case CURLE_COULDNT_CONNECT:
            return {HttpErrorKind::cannotConnectToHost, message};
        // Here a connection existed and the exchange broke off: the server closed without an
        // answer, a read or write failed, or the body ended before its declared length.
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return {HttpErrorKind::networkConnectionLost, message};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return {HttpErrorKind::secureConnectionFailed, message};
        // Kept apart from the handshake failures above: these concern whether the certificate can
        // be accepted, including a file of authorities that cannot be loaded.
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return {HttpErrorKind::serverCertificateUntrusted, message};
        case CURLE_UNSUPPORTED_PROTOCOL:  // schemes are checked before sending: an HTTP/0.9 answer
        case CURLE_WEIRD_SERVER_REPLY:
            return {HttpErrorKind::badServerResponse, message};
        case CURLE_BAD_CONTENT_ENCODING:
            return {HttpErrorKind::cannotDecodeContentData, message};
        case CURLE_TOO_MANY_REDIRECTS:
            return {HttpErrorKind::tooManyRedirects, message};
        default:
            return {HttpErrorKind::other, message};
    }
}

// unique_ptr skips its deleter for a null list, so a transfer that never held one can be destroyed
// even when the library could not be opened.
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append(Slist& list, const std::string& item) {
    // Gives back the head of the list: a new one for an empty list, otherwise the same pointer, or
    // null when memory runs out. Ownership is released before the reset, which would otherwise
    // free the list it is about to hold. On null the list so far stays owned and unchanged.
    curl_slist* const grown = curl().slist_append(list.get(), item.c_str());
    if (grown != nullptr) {
        (void)list.release();
        list.reset(grown);
    }
}

// A token of RFC 9110: visible ASCII without separators.
bool isHeaderName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        // The cast gives bytes above 0x7F their unsigned value, so non-ASCII text is refused by
        // the upper bound.
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F ||
            std::string_view("\"(),/:;<=>?@[\\]{}").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool isHeaderValue(std::string_view value) {
    // The length is spelled out because the set contains a NUL, where a plain literal would end.
    // NUL is refused along with line breaks because headers reach libcurl as C strings and would
    // be cut short there.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
    return headerValue(headers, name).has_value();
}

// Why a redirect hop may not be followed, naming where it leads; nothing when it may.
std::optional<std::string> redirectRefusal(const std::string& from, const Url& to, bool stayOnOrigin) {
    // The target is worked out first because both refusals name it; without an origin the bare
    // host has to do.
    const auto target = Origin::of(to);
    const std::string where = target ? target->hostAndPort() : to.host.value_or("");
    const auto source = Origin::of(from);
    // Applies whatever stayOnOrigin says, so a request that may change hosts still may not leave
    // https.
    if (source && downgradesFromHttps(source->scheme, to.scheme)) {
        return "redirect from https to " + to.scheme + " refused: " + where;
    }
    // An origin that cannot be determined on either side counts as different: staying on the
    // origin takes two known and equal ones.
    if (stayOnOrigin && (!source || !target || *source != *target)) {
        return "redirect to another origin refused: " + where;
    }
    return std::nullopt;
}

// The local and remote ports of a connected socket (0 when unknown).
std::pair<int, int> socketPorts(curl_socket_t socket) {
    const auto portOf = [](const sockaddr_storage& address) {
        if (address.ss_family == AF_INET) {
            sockaddr_in v4{};
            // Copied out instead of read through a cast pointer, which would break the language's
            // aliasing rules. The port is in network byte order, hence ntohs.
            std::memcpy(&v4, &address, sizeof v4);
            return static_cast<int>(ntohs(v4.sin_port));
        }
        if (address.ss_family == AF_INET6) {
            sockaddr_in6 v6{};
            std::memcpy(&v6, &address, sizeof v6);
            return static_cast<int>(ntohs(v6.sin6_port));
        }
        return 0;
    };
    sockaddr_storage local{};
    sockaddr_storage remote{};
    socklen_t localLength = sizeof local;
    socklen_t remoteLength = sizeof remote;
    // Fails when the number is closed or no longer names a connected socket. The zeros then cannot
    // equal the ports of a live connection.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0) {
        return {0, 0};
    }
    return {portOf(local), portOf(remote)};
}

}  // namespace

// One request from its preparation to its result. The waiting caller, the queues, the active map
// and a stream's source share ownership, and the entry in active keeps it alive while libcurl's
// callbacks hold a plain pointer to it. The fields are grouped by which thread may touch them, so
// moving one to another group means changing the locking as well.
struct HttpSession::Transfer {
    // Fixed at creation.
    bool streaming = false;
    bool isHead = false;
    std::size_t maxBodyBytes = 0;
    std::chrono::milliseconds idleTimeout{0};
    int maxRedirects = 0;
    bool redirectsStayOnOrigin = false;
    std::function<bool(const std::string&, const std::string&)> allowRedirect;

    // Touched by the worker thread only.
    HttpSession::Impl* session = nullptr;
    // Set by the requesting thread before the transfer is posted; the queue's mutex then hands it
    // to the worker. It is null once the transfer has ended, which is how a late cancel or resume
    // is recognised.
    CURL* easy = nullptr;
    Slist headerList;
    Slist resolveList;
    // libcurl writes here while the handle lives, so the buffer belongs to the transfer and not to
    // configure.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The head being read. A new status line clears both fields, so interim answers and redirect
    // hops leave nothing behind in the final head.
    int pendingStatus = 0;
    HttpHeaders pendingHeaders;
    // Set while the answer being read is a redirect to follow, so that onBody drops its body.
    bool inRedirect = false;
    bool headSeen = false;
    int redirectCount = 0;
    std::size_t receivedBytes = 0;
    // Start of the idle period: header lines, body chunks and upload progress move it forward.
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastUploaded = 0;
    // The worker's own record of a pause, read without the lock. Its counterpart pauseRequested,
    // under the mutex, tells the reader to ask for a resume.
    bool pausedByWorker = false;
    // Why a callback stopped the transfer. libcurl itself would report just a failed write, so
    // resultError lets this take precedence.
    std::optional<HttpError> abortReason;
    bool droppedUnreadConnection = false;
    // The body of a plain request gathers here without locking; finish moves it to body under the
    // mutex.
    std::string collected;

    // Shared with the requesting thread, under the mutex.
    std::mutex mutex;
    std::condition_variable changed;
    bool headReady = false;
    HttpResponseHead head;
    std::string pending;
    bool pauseRequested = false;
    // finished and cancelled are separate because a cancelled caller stops waiting at once, while
    // the worker frees the handle and sets finished later.
    bool finished = false;
    bool cancelled = false;
    std::optional<HttpError> error;
    std::string body;
};

// The engine behind a session. When both locks are needed, commandMutex is taken before a
// transfer's mutex, as post and the end of run do. Code that holds a transfer's mutex must
// therefore let go of it before posting.
struct HttpSession::Impl {
    HttpSessionOptions options;
    HttpProxyEnvironment proxyEnvironment;
    CURLM* multi = nullptr;
    std::once_flag started;
    std::thread worker;

    std::mutex commandMutex;
    bool stopping = false;
    std::vector<std::shared_ptr<Transfer>> toAdd;
    std::vector<std::shared_ptr<Transfer>> toCancel;
    std::vector<std::shared_ptr<Transfer>> toResume;

    std::map<CURL*, std::shared_ptr<Transfer>> active;  // worker only
    // Sockets of HTTP/1 connections a finished transfer left open, with their local and remote
    // ports (worker only). A number may outlive its socket; the ports tell.
    std::map<curl_socket_t, std::pair<int, int>> idleHttp1Sockets;

    explicit Impl(HttpSessionOptions sessionOptions) : options(std::move(sessionOptions)) {
        // Settled when the session is made, so later changes to the process environment do not
        // reach its requests.
        proxyEnvironment = options.proxyEnvironment.value_or(HttpProxyEnvironment::fromProcessEnvironment());
    }

    // A stream source can hold the last reference, so this may run after the session object is
    // gone. By then stop has joined the worker and the handles have left the multi handle.
    ~Impl() {
        if (multi != nullptr) {
            curl().multi_cleanup(multi);
        }
    }

    // libcurl, its TLS library and the worker start with the first request, not with the session:
    // a program that never goes online keeps their memory.
    void ensureStarted() {
        // Several threads may send a first request together: one does the setup and the others
        // wait, so multi is set for whoever returns. The multi handle is made before the thread
        // that uses it.
        std::call_once(started, [this] {
            initialiseCurlOnce();
            multi = curl().multi_init();
            // libcurl reads 0 as no limit, so a setting of 0 or less is raised to one connection
            // per host.
            curl().multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                                std::max(1L, options.maxConnectionsPerHost));
            worker = std::thread([this] { run(); });
        });
    }

    void stop() {
        {
            // The flag is set before the wake. If the worker tested it just earlier and is about
            // to sleep, the wake is remembered and its next multi_poll returns at once, so the
            // join does not sit out the long idle wait.
            const std::lock_guard lock(commandMutex);
            stopping = true;
        }
        // Null when the session sent no request in this process; there is then no worker to wake
        // or join.
        if (multi != nullptr) {
            curl().multi_wakeup(multi);
        }
        if (worker.joinable()) {
            worker.join();
        }
    }

    // Puts a transfer on the queue named by the member pointer and wakes the worker. It needs
    // ensureStarted to have run, since the wake uses multi.
    void post(std::vector<std::shared_ptr<Transfer>> Impl::*queue, std::shared_ptr<Transfer> transfer) {
        {
            const std::lock_guard lock(commandMutex);
            if (stopping) {
                // A new transfer refused after stop has to be finished here, or its caller would
                // wait without end. Cancels and resumes can be dropped, because the worker ends
                // the active transfers itself on its way out.
                if (queue == &Impl::toAdd) {
                    finishUnstarted(*transfer, HttpError{HttpErrorKind::cancelled, "session closed"});
                }
                return;
            }
            (this->*queue).push_back(std::move(transfer));
        }
        curl().multi_wakeup(multi);
    }

    static void finishUnstarted(Transfer& transfer, HttpError error) {
        // For a handle that did not join the multi handle, so there is nothing to remove it from.
        // It goes before the two lists because libcurl keeps pointers to them instead of copies.
        if (transfer.easy != nullptr) {
            curl().easy_cleanup(transfer.easy);
            transfer.easy = nullptr;
        }
        transfer.headerList.reset();
        transfer.resolveList.reset();
        {
            const std::lock_guard lock(transfer.mutex);
            transfer.finished = true;
            transfer.error = std::move(error);
        }
        transfer.changed.notify_all();
    }

    // The worker's loop: take the queued commands, let libcurl move data, report what ended, end
    // what is cancelled or idle, then sleep until a socket, a timer or a command needs it.
    void run() {
        std::vector<std::shared_ptr<Transfer>> adds;
        std::vector<std::shared_ptr<Transfer>> cancels;
        std::vector<std::shared_ptr<Transfer>> resumes;
        for (;;) {
            {
                const std::lock_guard lock(commandMutex);
                if (stopping) {
                    break;
                }
                // Swapping keeps the lock short: callers can post again while the worker carries
                // out this batch.
                adds.swap(toAdd);
                cancels.swap(toCancel);
                resumes.swap(toResume);
            }
            for (auto& transfer : adds) {
                start(transfer);
            }
            for (auto& transfer : cancels) {
                // A cancel can arrive before its add or after the transfer's end. In the first
                // case the handle is not in active yet and start finds the cancelled flag; in the
                // second the handle is already null.
                if (transfer->easy != nullptr && active.count(transfer->easy) != 0) {
                    finish(*transfer, HttpError{HttpErrorKind::cancelled, "cancelled"});
                }
            }
            for (auto& transfer : resumes) {
                if (transfer->easy != nullptr && active.count(transfer->easy) != 0 &&
                    transfer->pausedByWorker) {
                    // Cleared before easy_pause, which may deliver the held data before it
                    // returns. That delivery can pause the transfer again, and clearing the flag
                    // afterwards would lose the new pause.
                    transfer->pausedByWorker = false;
                    transfer->lastActivity = Clock::now();
                    curl().easy_pause(transfer->easy, CURLPAUSE_CONT);
                }
            }
            // Lets go of the references, so an ended transfer is not kept in memory while the
            // worker sleeps.
            adds.clear();
            cancels.clear();
            resumes.clear();

            int running = 0;
            curl().multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl().multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                const auto found = active.find(message->easy_handle);
                if (found != active.end()) {
                    // A copy of the pointer, because finish erases the map entry, which may be the
                    // last owner. The result is likewise read from the message before finish
                    // removes the handle, after which the message is no longer valid.
                    const auto transfer = found->second;
                    // A restart is possible while no request has gone out. After a redirect the
                    // earlier hops were already sent and would be repeated, so that case ends as a
                    // lost connection instead.
                    if (transfer->droppedUnreadConnection &&
                        message->data.result == CURLE_ABORTED_BY_CALLBACK && transfer->redirectCount == 0) {
                        restartOnFreshConnection(*transfer);
                    } else {
                        finish(*transfer, resultError(*transfer, message->data.result));
                    }
                }
            }

            const long waitMs = sweepAndNextWait();
            curl().multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
        }
        while (!active.empty()) {
            // Taken afresh from the front on each round, since finish erases the entry.
            const auto transfer = active.begin()->second;
            finish(*transfer, HttpError{HttpErrorKind::cancelled, "session closed"});
        }
        // A transfer may have been queued after the last swap. With stopping set, post refuses
        // further ones, so this leaves no caller waiting.
        const std::lock_guard lock(commandMutex);
        for (auto& transfer : toAdd) {
            finishUnstarted(*transfer, HttpError{HttpErrorKind::cancelled, "session closed"});
        }
        toAdd.clear();
    }

    // Ends cancelled and idle transfers; gives how long the worker may sleep.
    long sweepAndNextWait() {
        const auto now = Clock::now();
        long curlWait = -1;
        curl().multi_timeout(multi, &curlWait);
        // With no transfer, nothing is due until a command wakes the worker: a wake each second
        // would only read libcurl's code back in after the network helper handed it back.
        constexpr long untilWoken = 24L * 60 * 60 * 1000;
        // If libcurl asks for 200 ms the wait is 200, and if it asks for 5000 it is cut to 1000.
        // Without a timer (-1) it is 1000 while transfers are active. An idle deadline 150 ms away
        // then lowers it to 150 in the loop below.
        long wait = curlWait >= 0 ? std::min(curlWait, 1000L) : (active.empty() ? untilWoken : 1000L);
        // Gathered first and ended after the loop, because finish erases from active while this
        // loop is walking it.
        std::vector<std::shared_ptr<Transfer>> expired;
        std::vector<std::shared_ptr<Transfer>> cancelled;
        for (const auto& [easy, transfer] : active) {
            bool isCancelled = false;
            {
                const std::lock_guard lock(transfer->mutex);
                isCancelled = transfer->cancelled;
            }
            if (isCancelled) {
                cancelled.push_back(transfer);
                continue;
            }
            // A paused transfer waits for its own reader, not for the server, so it has no idle
            // deadline.
            if (transfer->pausedByWorker) {
                continue;
            }
            const auto deadline = transfer->lastActivity + transfer->idleTimeout;
            if (deadline <= now) {
                expired.push_back(transfer);
            } else {
                // Rounded up: 0.4 ms left would otherwise become 0 and keep the worker spinning
                // until the deadline.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
                wait = std::min<long>(wait, static_cast<long>(left));
            }
        }
        for (const auto& transfer : cancelled) {
            finish(*transfer, HttpError{HttpErrorKind::cancelled, "cancelled"});
        }
        for (const auto& transfer : expired) {
            finish(*transfer,
                   HttpError{HttpErrorKind::timedOut, "no data received within the idle time-out"});
        }
        // Ending a transfer can free a connection that a waiting one needs, so the next round
        // follows without sleep.
        return (cancelled.empty() && expired.empty()) ? wait : 0;
    }

    std::optional<HttpError> resultError(Transfer& transfer, CURLcode code) {
        // A callback's own reason comes first, then the dropped connection that could not be
        // restarted, and after these libcurl's verdict. Success without a final head still counts
        // as an error, as there is no response to give.
        if (transfer.abortReason) {
            return transfer.abortReason;
        }
        if (transfer.droppedUnreadConnection && code == CURLE_ABORTED_BY_CALLBACK) {
            return HttpError{HttpErrorKind::networkConnectionLost,
                             "connection held bytes of an earlier answer"};
        }
        if (code == CURLE_OK) {
            if (!transfer.headSeen) {
                return HttpError{HttpErrorKind::badServerResponse, "no HTTP response head"};
            }
            return std::nullopt;
        }
        return errorFor(code, transfer.errorBuffer);
    }

    // Ends an active transfer, on the worker thread. The handle is detached and freed before
    // finished is published, so a caller that wakes up has no callback still writing to its
    // transfer.
    void finish(Transfer& transfer, std::optional<HttpError> error) {
        if (transfer.easy != nullptr && !error) {
            // Done while the handle still exists, since the HTTP version and the socket are asked
            // of it.
            noteIdleConnection(transfer.easy);
        }
        if (transfer.easy != nullptr) {
            curl().multi_remove_handle(multi, transfer.easy);
            active.erase(transfer.easy);
            curl().easy_cleanup(transfer.easy);
            transfer.easy = nullptr;
        }
        transfer.headerList.reset();
        transfer.resolveList.reset();
        {
            const std::lock_guard lock(transfer.mutex);
            transfer.finished = true;
            transfer.error = std::move(error);
            // A stream's bytes have already gone out through pending, so there is no body to hand
            // over.
            if (!transfer.streaming) {
                transfer.body = std::move(transfer.collected);
            }
        }
        transfer.changed.notify_all();
    }

    // An HTTP/1 connection the transfer leaves open for the next one (libcurl closes it when
    // it cannot be reused; the entry then waits to be overwritten or found stale).
    void noteIdleConnection(CURL* easy) {
        long version = 0;
        curl_socket_t socket = CURL_SOCKET_BAD;
        // HTTP/2 is left out because such a connection may rightly carry control frames between
        // requests, so waiting bytes would prove nothing.
        if (curl().easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version) != CURLE_OK ||
            (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1) ||
            curl().easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
            socket == CURL_SOCKET_BAD) {
            return;
        }
        // Assignment replaces an older entry when the system has handed out the same socket number
        // again.
        idleHttp1Sockets[socket] = socketPorts(socket);
    }

    // True when the idle HTTP/1 connection about to be reused already has bytes waiting (a
    // body that ran past its Content-Length, a body sent after a HEAD answer) or was closed by
    // the server: the next answer read from it would be those bytes.
    bool reusedConnectionHasUnreadBytes(int localPort, int remotePort) {
        // libcurl's callback gives the ports but not the socket, so the entry is searched for by
        // its ports.
        for (auto it = idleHttp1Sockets.begin(); it != idleHttp1Sockets.end(); ++it) {
            if (it->second != std::pair{localPort, remotePort}) {
                continue;
            }
            const curl_socket_t socket = it->first;
            // The connection is in use from here on; finish notes it again if the transfer ends
            // well.
            idleHttp1Sockets.erase(it);
            // The number may belong to another socket by now. If its ports no longer match,
            // nothing is known about the connection and it is let through.
            if (socketPorts(socket) != std::pair{localPort, remotePort}) {
                return false;
            }
            char byte = 0;
            // Looks without taking the byte or blocking: 1 means data is waiting, 0 that the
            // server closed its side, and both rule the connection out. An idle open connection
            // gives -1.
            return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
        }
        return false;
    }

    // The request was never sent (the stale connection is closed by libcurl): again, on a new one.
    void restartOnFreshConnection(Transfer& transfer) {
        transfer.droppedUnreadConnection = false;
        // A handle that is done has to leave the multi handle before it can be added again. It
        // keeps its options, and its entry in active stays.
        curl().multi_remove_handle(multi, transfer.easy);
        // A new connection is not checked for old bytes by onRequestReady, so the restart cannot
        // go round in circles.
        curl().easy_setopt(transfer.easy, CURLOPT_FRESH_CONNECT, 1L);
        transfer.lastActivity = Clock::now();
        curl().multi_add_handle(multi, transfer.easy);
    }

    void start(const std::shared_ptr<Transfer>& transferPointer) {
        Transfer& transfer = *transferPointer;
        bool isCancelled = false;
        {
            const std::lock_guard lock(transfer.mutex);
            isCancelled = transfer.cancelled;
        }
        // Entered before the cancelled case is handled, so that both ways out of start go through
        // the same bookkeeping as other active transfers.
        active.emplace(transfer.easy, transferPointer);
        if (isCancelled) {
            finish(transfer, HttpError{HttpErrorKind::cancelled, "cancelled"});
            return;
        }
        // The idle period starts now; time spent waiting in the queue does not count.
        transfer.lastActivity = Clock::now();
        curl().multi_add_handle(multi, transfer.easy);
    }

    // Sets every option of a request; false with the error when the request cannot be sent.
    std::optional<HttpError> configure(Transfer& transfer, CURL* easy, const HttpRequest& request) const {
        // A value with a line break would add header lines of its own (a stored entity tag, a
        // key pasted with its newline): refuse the request rather than send them.
        for (const auto& header : request.headers) {
            if (!isHeaderName(header.name) || !isHeaderValue(header.value)) {
                return HttpError{HttpErrorKind::other, "invalid header"};
            }
        }
        if (!isHeaderValue(options.userAgent)) {
            return HttpError{HttpErrorKind::other, "invalid header"};
        }
        const auto url = Url::parse(request.url);
        // Judged before libcurl sees the address, so that a malformed URL and an unsupported
        // scheme get error kinds of their own.
        if (!url || !url->host) {
            return HttpError{HttpErrorKind::badURL, "malformed URL"};
        }
        if (url->scheme != "http" && url->scheme != "https") {
            return HttpError{HttpErrorKind::unsupportedURL, "only http and https are supported"};
        }
        // libcurl copies string options, so the request may go away while the transfer runs.
        curl().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl().easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        // Keeps libcurl from using signals for its time-outs, which would disturb a program with
        // several threads.
        curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
        curl().easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, request.maxRedirects)));
        // Two separate checks: this one that the certificate chain can be verified, the next that
        // the certificate names the host.
        curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // A proxy's answer to CONNECT is not the response: keep it out of the head.
        curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.idleTimeout.count()));
        // 0 means no overall limit in libcurl, and a negative value is turned into that.
        curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                           static_cast<long>(std::max<long long>(0, request.totalTimeout.count())));

        if (options.proxyMode == HttpProxyMode::none) {
            curl().easy_setopt(easy, CURLOPT_PROXY, "");
        } else {
            const std::string proxy = proxyEnvironment.proxyFor(url->scheme);
            curl().easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
            // libcurl applies the exemptions itself, so they also hold for the hosts that
            // redirects lead to.
            curl().easy_setopt(easy, CURLOPT_NOPROXY, proxyEnvironment.noProxy.c_str());
        }

        for (const auto& entry : options.resolveOverrides) {
            append(transfer.resolveList, entry);
        }
        // The list must outlive the handle because libcurl keeps the pointer; the transfer owns
        // it, and finish frees it after the handle.
        if (transfer.resolveList) {
            curl().easy_setopt(easy, CURLOPT_RESOLVE, transfer.resolveList.get());
        }

        for (const auto& header : request.headers) {
            append(transfer.headerList, header.name + ": " + header.value);
        }
        // A name with nothing after the colon makes libcurl leave out its own header. Otherwise a
        // larger upload could first wait for the server's "100 Continue".
        if (!hasHeader(request.headers, "Expect")) {
            append(transfer.headerList, "Expect:");
        }
        if (!options.userAgent.empty() && !hasHeader(request.headers, "User-Agent")) {
            append(transfer.headerList, "User-Agent: " + options.userAgent);
        }
        curl().easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList.get());

        // Naming the method alone would leave libcurl waiting for a body that an answer to HEAD
        // does not have.
        if (request.method == "HEAD") {
            curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (request.method == "POST" || !request.body.empty()) {
            // The size goes first, because COPYPOSTFIELDS copies that many bytes; set the other
            // way round, a body with a NUL in it would be cut there.
            curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(request.body.size()));
            curl().easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
            // A body on another method, such as PUT, is sent by the same route with just the
            // method name replaced.
            if (request.method != "POST") {
                curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            }
        } else if (request.method != "GET") {
            curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }

        curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl().easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl().easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        // libcurl leaves progress calls off unless asked, and onProgress needs them to notice
        // uploads.
        curl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl().easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
        curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Impl::onRequestReady);
        curl().easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
        return std::nullopt;
    }

    // Runs once the connection is ready, before the request is written.
    static int onRequestReady(void* data, char*, char*, int remotePort, int localPort) {
        auto& transfer = *static_cast<Transfer*>(data);
        long newConnections = 0;
        curl().easy_getinfo(transfer.easy, CURLINFO_NUM_CONNECTS, &newConnections);
        // 0 means this transfer opened no connection of its own and is about to reuse a kept one.
        // A new connection cannot hold bytes of an earlier answer.
        if (newConnections == 0 && transfer.session->reusedConnectionHasUnreadBytes(localPort, remotePort)) {
            // Recorded because libcurl will report just an aborted callback; run and resultError
            // read the flag to tell the reason.
            transfer.droppedUnreadConnection = true;
            return CURL_PREREQFUNC_ABORT;
        }
        return CURL_PREREQFUNC_OK;
    }

    // libcurl passes one complete header line at a time. Returning a number other than the length
    // stops the transfer.
    static size_t onHeader(char* buffer, size_t size, size_t count, void* data) {
        auto& transfer = *static_cast<Transfer*>(data);
        const std::size_t length = size * count;
        transfer.lastActivity = Clock::now();
        const std::string_view raw(buffer, length);
        // A status line opens a new head, be it interim, a redirect hop or the final answer, so
        // what the previous one left is dropped.
        if (raw.starts_with("HTTP/")) {
            transfer.pendingStatus = 0;
            transfer.pendingHeaders.clear();
            transfer.inRedirect = false;
            const auto space = raw.find(' ');
            if (space != std::string_view::npos) {
                int status = 0;
                // Reads at most three digits. In "HTTP/1.1 204 No Content" the space is at 8, so i
                // runs from 9 to 11 and status grows from 2 to 20 to 204. A missing reason phrase
                // does no harm.
                for (std::size_t i = space + 1; i < raw.size() && i < space + 4; ++i) {
                    if (raw[i] < '0' || raw[i] > '9') {
                        break;
                    }
                    status = status * 10 + (raw[i] - '0');
                }
                transfer.pendingStatus = status;
            }
            return length;
        }
        const std::string_view line = trimLineEnd(raw);
        if (!line.empty()) {
            // An indented line continues the value before it and is joined with one blank. Of the
            // other lines, those without a colon are skipped.
            if ((line.front() == ' ' || line.front() == '\t') && !transfer.pendingHeaders.empty()) {
                auto& value = transfer.pendingHeaders.back().value;
                value += ' ';
                value += trimBlanks(line);
            } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
                transfer.pendingHeaders.push_back({std::string(trimBlanks(line.substr(0, colon))),
                                                   std::string(trimBlanks(line.substr(colon + 1)))});
            }
            return length;
        }
        return endOfHead(transfer) ? length : 0;
    }

    // False stops the transfer (the reason is recorded).
    static bool endOfHead(Transfer& transfer) {
        const int status = transfer.pendingStatus;
        // Interim answers such as 100 or 103 are not the response; another status line follows.
        if (status >= 100 && status < 200) {
            return true;
        }
        const auto location = headerValue(transfer.pendingHeaders, "Location");
        // Without a Location, or with following turned off, a 3xx falls through and is returned as
        // the final answer.
        if (status >= 300 && status < 400 && location && transfer.maxRedirects > 0) {
            transfer.inRedirect = true;
            if (transfer.redirectCount >= transfer.maxRedirects) {
                return true;  // libcurl itself refuses the hop
            }
            char* current = nullptr;
            // The address this answer came from, which after earlier hops is no longer the
            // requested one. A relative Location is resolved against it.
            curl().easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &current);
            const std::string from = current != nullptr ? current : "";
            const auto target = Url::resolve(from, *location);
            const auto parsed = target ? Url::parse(*target) : std::nullopt;
            if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
                transfer.abortReason = HttpError{HttpErrorKind::redirectBlocked, target.value_or(*location)};
                return false;
            }
            // The head is complete before libcurl follows it, so a refusal here ends the transfer
            // before the next host is contacted.
            if (auto refusal = redirectRefusal(from, *parsed, transfer.redirectsStayOnOrigin)) {
                transfer.abortReason = HttpError{HttpErrorKind::redirectBlocked, std::move(*refusal)};
                return false;
            }
            // Asked last, on the worker thread and with no lock held. While the callback runs, the
            // session's other transfers stand still.
            if (transfer.allowRedirect && !transfer.allowRedirect(from, *target)) {
                transfer.abortReason = HttpError{HttpErrorKind::redirectBlocked, *target};
                return false;
            }
            // Counts accepted hops. run also reads it to learn whether a first request has already
            // gone out.
            ++transfer.redirectCount;
            return true;
        }
        transfer.headSeen = true;
        // A declared length beyond the bound fails before any of the body is taken in. An
        // encoded length says nothing certain about the decoded size, so only plain bodies.
        if (!transfer.isHead && !headerValue(transfer.pendingHeaders, "Content-Encoding")) {
            // HEAD is exempt because its length describes a body that is not sent. A length that
            // does not parse is passed over, and onBody still counts what arrives.
            if (const auto declared = headerValue(transfer.pendingHeaders, "Content-Length")) {
                const auto length = number::parseInteger(*declared);
                // The sign is tested before the cast, which would turn a negative length into a
                // huge one. With a limit of 1000, a declared 1000 passes and 1001 is refused.
                if (length && *length > 0 && static_cast<std::uint64_t>(*length) > transfer.maxBodyBytes) {
                    transfer.abortReason = HttpError{
                        HttpErrorKind::responseTooLarge,
                        "declared body longer than " + std::to_string(transfer.maxBodyBytes) + " bytes"};
                    return false;
                }
            }
        }
        // Built outside the lock and published in one piece, so a waiter that sees headReady has
        // the whole head.
        HttpResponseHead head;
        head.statusCode = status;
        head.headers = std::move(transfer.pendingHeaders);
        transfer.pendingHeaders.clear();
        head.redirectCount = transfer.redirectCount;
        char* effective = nullptr;
        curl().easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
        head.effectiveURL = effective != nullptr ? effective : "";
        {
            const std::lock_guard lock(transfer.mutex);
            transfer.head = std::move(head);
            transfer.headReady = true;
        }
        transfer.changed.notify_all();
        return true;
    }

    static size_t onBody(char* buffer, size_t size, size_t count, void* data) {
        auto& transfer = *static_cast<Transfer*>(data);
        const std::size_t length = size * count;
        transfer.lastActivity = Clock::now();
        // The body of a redirect belongs to no response: it is accepted so that the transfer goes
        // on, but neither kept nor counted.
        if (transfer.inRedirect) {
            return length;
        }
        // Counts the bytes as delivered, so a small compressed answer that unpacks beyond the
        // limit is stopped too. The chunk that would cross the limit is not stored.
        if (transfer.receivedBytes + length > transfer.maxBodyBytes) {
            transfer.abortReason =
                HttpError{HttpErrorKind::responseTooLarge,
                          "body longer than " + std::to_string(transfer.maxBodyBytes) + " bytes"};
            return 0;
        }
        if (transfer.streaming) {
            {
                const std::lock_guard lock(transfer.mutex);
                // Tested before appending: with 255 KiB waiting, a 16 KiB chunk is still taken, so
                // pending can pass the threshold by one chunk. On a pause libcurl keeps the chunk
                // and delivers it again later, so it is neither stored nor counted here.
                if (transfer.pending.size() >= streamPauseThreshold) {
                    // Set under the lock with which the reader empties pending, so the reader that
                    // takes these bytes also sees the request to resume. The worker handles that
                    // resume in a later round, so it cannot overtake the pause.
                    transfer.pauseRequested = true;
                    transfer.pausedByWorker = true;
                    return CURL_WRITEFUNC_PAUSE;
                }
                transfer.pending.append(buffer, length);
            }
            transfer.changed.notify_all();
        } else {
            transfer.collected.append(buffer, length);
        }
        transfer.receivedBytes += length;
        return length;
    }

    static int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto& transfer = *static_cast<Transfer*>(data);
        // libcurl calls this even when nothing moves, so only a changed count is activity. Without
        // it a long upload would run into the idle time-out before the server has answered.
        if (uploaded != transfer.lastUploaded) {
            transfer.lastUploaded = uploaded;
            transfer.lastActivity = Clock::now();
        }
        return 0;
    }
};

namespace {

std::shared_ptr<HttpSession::Transfer> makeTransfer(const HttpRequest& request, bool streaming) {
    auto transfer = std::make_shared<HttpSession::Transfer>();
    transfer->streaming = streaming;
    transfer->isHead = request.method == "HEAD";
    transfer->maxBodyBytes = request.maxBodyBytes;
    // With 0 the deadline would equal the last activity, and the next sweep would end the transfer
    // at once.
    transfer->idleTimeout = std::max(std::chrono::milliseconds(1), request.idleTimeout);
    transfer->maxRedirects = std::max(0, request.maxRedirects);
    transfer->redirectsStayOnOrigin = request.redirectsStayOnOrigin;
    transfer->allowRedirect = request.allowRedirect;
    return transfer;
}

// Marks the transfer cancelled and wakes its waiter and the worker.
void cancelTransfer(const std::weak_ptr<HttpSession::Impl>& session,
                    const std::shared_ptr<HttpSession::Transfer>& transfer);

}  // namespace

// Named ways into post, one for each queue. Do not hold the transfer's mutex when calling: post
// may lock it to finish a transfer it refuses.
struct HttpSessionWorkerAccess {
    static void postAdd(HttpSession::Impl& impl, std::shared_ptr<HttpSession::Transfer> transfer) {
        impl.post(&HttpSession::Impl::toAdd, std::move(transfer));
    }
    static void postCancel(HttpSession::Impl& impl, std::shared_ptr<HttpSession::Transfer> transfer) {
        impl.post(&HttpSession::Impl::toCancel, std::move(transfer));
    }
    static void postResume(HttpSession::Impl& impl, std::shared_ptr<HttpSession::Transfer> transfer) {
        impl.post(&HttpSession::Impl::toResume, std::move(transfer));
    }
};

namespace {

void cancelTransfer(const std::weak_ptr<HttpSession::Impl>& session,
                    const std::shared_ptr<HttpSession::Transfer>& transfer) {
    {
        const std::lock_guard lock(transfer->mutex);
        // Repeated cancels and those that come after the end have no effect.
        if (transfer->finished || transfer->cancelled) {
            return;
        }
        transfer->cancelled = true;
    }
    // The waiting caller can return right away; the worker frees the handle in its own time.
    transfer->changed.notify_all();
    // The reference is weak, so a registered cancellation does not keep a closed session's engine
    // alive. Without an engine there is nothing left to stop.
    if (const auto impl = session.lock()) {
        HttpSessionWorkerAccess::postCancel(*impl, transfer);
    }
}

const HttpError cancelledError{HttpErrorKind::cancelled, "cancelled"};

}  // namespace

HttpSession::HttpSession(HttpSessionOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    if (NetworkHelper::inUse()) {
        // The proxy settings read in this process are filled in before the options are handed
        // over, so both sides work from the same ones.
        HttpSessionOptions resolved = impl_->options;
        resolved.proxyEnvironment = impl_->proxyEnvironment;
        remote_ = std::make_shared<RemoteHttpSession>(std::move(resolved));
    }
}

HttpSession::~HttpSession() {
    // Waits for the worker to end, including a callback that is still running. Open transfers end
    // as cancelled, and a stream that outlives the session reads that error after its remaining
    // bytes.
    impl_->stop();
}

bool HttpSession::openLibrary() {
    if (NetworkHelper::inUse()) {
        return NetworkHelper::openLibrary();
    }
    return CurlLibrary::get() != nullptr;
}

const HttpSessionOptions& HttpSession::options() const {
    return impl_->options;
}

void HttpSession::letConnectionsGo() {
    if (remote_) {
        remote_->letConnectionsGo();
    }
}

namespace {

// Prepares the transfer's handle on the calling thread; the worker only adds it.
std::optional<HttpError> prepare(HttpSession::Impl& impl, HttpSession::Transfer& transfer,
                                 const HttpRequest& request) {
    // Comes before the first use of curl(), which needs an opened library.
    if (CurlLibrary::get() == nullptr) {
        return HttpError{HttpErrorKind::other, "cannot open libcurl: " + CurlLibrary::loadError()};
    }
    // Also creates the multi handle that post will use once the transfer is ready.
    impl.ensureStarted();
    CURL* easy = curl().easy_init();
    if (easy == nullptr) {
        return HttpError{HttpErrorKind::other, "cannot create a transfer"};
    }
    transfer.easy = easy;
    transfer.session = &impl;
    if (auto error = impl.configure(transfer, easy, request)) {
        // The transfer will not be posted, so no worker would free the handle; the lists go with
        // the transfer.
        curl().easy_cleanup(easy);
        transfer.easy = nullptr;
        return error;
    }
    return std::nullopt;
}

}  // namespace

namespace {

// The body of a transfer made in this process; keeps the session's pool alive while it is read.
class LocalStreamSource final : public HttpStream::Source {
  public:
    LocalStreamSource(std::shared_ptr<HttpSession::Impl> session,
                      std::shared_ptr<HttpSession::Transfer> transfer)
        : session_(std::move(session)), transfer_(std::move(transfer)) {}

    void cancel() override { cancelTransfer(session_, transfer_); }

    // Blocks until there is something to report, then gives the waiting bytes in one piece,
    // whatever chunks they arrived in. An empty string marks the end of the body.
    HttpResult<std::string> read() override {
        std::unique_lock lock(transfer_->mutex);
        transfer_->changed.wait(
            lock, [&] { return !transfer_->pending.empty() || transfer_->finished || transfer_->cancelled; });
        // Bytes come before the outcome, so a reader still gets what arrived ahead of a failure or
        // a cancel.
        if (!transfer_->pending.empty()) {
            std::string bytes;
            bytes.swap(transfer_->pending);
            const bool resume = transfer_->pauseRequested;
            transfer_->pauseRequested = false;
            // Let go before posting, which takes commandMutex and must not do so under a
            // transfer's mutex.
            lock.unlock();
            if (resume) {
                HttpSessionWorkerAccess::postResume(*session_, transfer_);
            }
            return bytes;
        }
        if (transfer_->finished) {
            if (transfer_->error) {
                return *transfer_->error;
            }
            return std::string();
        }
        return cancelledError;
    }

  private:
    std::shared_ptr<HttpSession::Impl> session_;
    std::shared_ptr<HttpSession::Transfer> transfer_;
};

}  // namespace

HttpResult<HttpResponse> HttpSession::perform(const HttpRequest& request,
                                              const CancellationToken& cancellation) {
    if (cancellation.isCancelled()) {
        return cancelledError;
    }
    if (remote_) {
        return remote_->perform(request, cancellation);
    }
    const auto transfer = makeTransfer(request, false);
    if (auto error = prepare(*impl_, *transfer, request)) {
        return *error;
    }
    const std::weak_ptr<Impl> session = impl_;
    // Registered before the add is posted, so the worker does not run the request at a time when a
    // cancel could not reach it.
    const auto registration =
        cancellation.onCancel([session, transfer] { cancelTransfer(session, transfer); });
    HttpSessionWorkerAccess::postAdd(*impl_, transfer);

    std::unique_lock lock(transfer->mutex);
    transfer->changed.wait(lock, [&] { return transfer->finished || transfer->cancelled; });
    // Cancelled, but the worker is not done yet. The caller need not wait, because the worker's
    // own reference keeps the transfer alive.
    if (!transfer->finished) {
        return cancelledError;
    }
    if (transfer->error) {
        return *transfer->error;
    }
    // The parts can be moved out because the worker writes neither of them once finished is set.
    return HttpResponse{std::move(transfer->head), std::move(transfer->body)};
}

HttpResult<HttpStream> HttpSession::openStream(const HttpRequest& request,
                                               const CancellationToken& cancellation) {
    if (cancellation.isCancelled()) {
        return cancelledError;
    }
    if (remote_) {
        return remote_->openStream(request, cancellation);
    }
    const auto transfer = makeTransfer(request, true);
    if (auto error = prepare(*impl_, *transfer, request)) {
        return *error;
    }
    const std::weak_ptr<Impl> session = impl_;
    auto registration = cancellation.onCancel([session, transfer] { cancelTransfer(session, transfer); });
    HttpSessionWorkerAccess::postAdd(*impl_, transfer);

    std::unique_lock lock(transfer->mutex);
    // The head is enough to return; the body may still be arriving and collects in pending
    // meanwhile.
    transfer->changed.wait(lock,
                           [&] { return transfer->headReady || transfer->finished || transfer->cancelled; });
    if (transfer->cancelled) {
        return cancelledError;
    }
    // The transfer ended before a final head came; its error is passed on, with a bad response as
    // the fallback.
    if (!transfer->headReady) {
        return transfer->error.value_or(HttpError{HttpErrorKind::badServerResponse, "no HTTP response head"});
    }
    HttpResponseHead head = transfer->head;
    lock.unlock();
    // The source shares the engine, so pausing and resuming work for as long as the stream is
    // read. The registration moves along, so the token can still cancel while the body is coming
    // in.
    return HttpStream(std::move(head), std::make_shared<LocalStreamSource>(impl_, transfer),
                      std::move(registration));
}

}  // namespace glimmet
