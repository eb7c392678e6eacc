/*
 * Serves transfers whose sockets arrive over one control socket. serveNetworkHelper polls on a
 * single thread; takeControlMessage turns a received descriptor into a ServedTransfer, whose own
 * thread runs runTransfer: read one frame, do the work through an HttpSession, write the answer
 * back as frames. A finishing thread sets done and then writes to the wake eventfd, so that the
 * loop joins it and closes its socket. A hang-up goes the other way, as a cancellation. The
 * running list belongs to the serving thread alone, while Sessions takes a lock because the
 * transfer threads use it too.
 */
#include "core/net/NetworkHelperServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/net/HttpSession.h"
#include "core/net/NetworkHelperWire.h"

namespace glimmet {

namespace {

using Clock = std::chrono::steady_clock;
using helperwire::FrameType;

// The program's sessions, by the number it gave each: one pool of connections apiece, as in the
// program itself.
class Sessions {
  public:
    // The options count only when the number is first seen, or first seen again after close();
    // otherwise the session already made is returned and the options passed are ignored.
    std::shared_ptr<HttpSession> get(std::uint64_t id, const HttpSessionOptions& options) {
        const std::lock_guard lock(mutex_);
        auto& session = sessions_[id];
        if (!session) {
            session = std::make_shared<HttpSession>(options);
        }
        return session;
    }
    void close(std::uint64_t id) {
        // Declared outside the locked block so that the map's reference is dropped after the mutex
        // is released: tearing down a session then holds up no other transfer. A transfer still
        // using the session has its own reference and keeps it alive until it ends.
        std::shared_ptr<HttpSession> closing;
        {
            const std::lock_guard lock(mutex_);
            const auto found = sessions_.find(id);
            if (found == sessions_.end()) {
                return;
            }
            closing = std::move(found->second);
            sessions_.erase(found);
        }
    }

  private:
    std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<HttpSession>> sessions_;
};

void sendError(int socket, const HttpError& error) {
    (void)helperwire::writeFrame(socket, FrameType::error, helperwire::encode(error));
}

// Asks the program whether a redirect may be followed; runs on the session's worker.
bool askBeforeRedirect(int socket, const std::string& from, const std::string& to) {
    if (!helperwire::writeFrame(socket, FrameType::redirectQuestion,
                                helperwire::Writer().text(from).text(to).take())) {
        return false;
    }
    const auto answer = helperwire::readFrame(socket);
    // Only a redirectAnswer holding exactly "1" allows the redirect; a closed socket, another
    // frame type or other content all refuse it.
    return answer && answer->type == FrameType::redirectAnswer && answer->payload == "1";
}

void runTransfer(int socket, Sessions& sessions, const CancellationToken& cancellation) {
    const auto frame = helperwire::readFrame(socket);
    if (!frame) {
        return;
    }
    if (frame->type == FrameType::openLibrary) {
        (void)helperwire::writeFrame(socket, FrameType::libraryOpened,
                                     HttpSession::openLibrary() ? "1" : "0");
        return;
    }
    // A frame of any other type ends up as the same empty result as a request that does not
    // decode, so both get the error below.
    auto transfer =
        frame->type == FrameType::request ? helperwire::decodeTransferRequest(frame->payload) : std::nullopt;
    if (!transfer) {
        sendError(socket, HttpError{HttpErrorKind::other, "the network helper got a malformed request"});
        return;
    }
    if (transfer->asksBeforeRedirect) {
        // The question and its answer share the transfer's socket. That works because runTransfer
        // reads just the one frame above and leaves later ones to this callback.
        transfer->request.allowRedirect = [socket](const std::string& from, const std::string& to) {
            return askBeforeRedirect(socket, from, to);
        };
    }
    const auto session = sessions.get(transfer->session, transfer->options);
    if (!transfer->streaming) {
        auto response = session->perform(transfer->request, cancellation);
        if (!response) {
            sendError(socket, response.error());
            return;
        }
        if (!helperwire::writeFrame(socket, FrameType::head, helperwire::encode(response->head))) {
            return;
        }
        const std::string_view body = response->body;
        // substr shortens the last piece by itself: a body two and a half times bodyFrameBytes
        // long goes out as three frames. An empty body sends none, and the head is followed
        // directly by the end frame.
        for (std::size_t at = 0; at < body.size(); at += helperwire::bodyFrameBytes) {
            if (!helperwire::writeFrame(socket, FrameType::body,
                                        body.substr(at, helperwire::bodyFrameBytes))) {
                return;
            }
        }
        (void)helperwire::writeFrame(socket, FrameType::end, {});
        return;
    }
    auto stream = session->openStream(transfer->request, cancellation);
    if (!stream) {
        sendError(socket, stream.error());
        return;
    }
    if (!helperwire::writeFrame(socket, FrameType::head, helperwire::encode(stream->head()))) {
        return;
    }
    // A program that reads slowly fills the socket; the write then waits, and the stream, unread,
    // pauses its transfer.
    for (;;) {
        auto bytes = stream->read();
        if (!bytes) {
            // The head has already gone out, so a failure here takes the place of the end frame.
            // That is how the reader tells a broken body from a complete one.
            sendError(socket, bytes.error());
            return;
        }
        // An empty read marks the end of the body, not a pause in it.
        if (bytes->empty()) {
            (void)helperwire::writeFrame(socket, FrameType::end, {});
            return;
        }
        if (!helperwire::writeFrame(socket, FrameType::body, *bytes)) {
            return;
        }
    }
}

// One accepted socket and the thread that serves it. The serving loop owns the socket and closes
// it only after joining the thread, so the descriptor number cannot be reused while the thread
// still writes to it.
struct ServedTransfer {
    int socket = -1;
    CancellationToken cancellation;
    bool watched = true;  // until its program end hangs up
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread;
};

// closed covers both the end of the control socket and a failed receive; nothing just means that
// no message is waiting now.
enum class ControlRead { took, nothing, closed };

// Takes one message off the control socket.
ControlRead takeControlMessage(int control, Sessions& sessions,
                               std::vector<std::unique_ptr<ServedTransfer>>& running, int wake) {
    char message[64] = {};
    iovec part{message, sizeof message};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Has room for more descriptors than the single one a channel message needs, so that a message
    // with two, say, is recognised by its count and its descriptors are closed below.
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int) * 4)] = {};
    header.msg_control = space;
    header.msg_controllen = sizeof space;
    ssize_t got = 0;
    do {
        // MSG_DONTWAIT lets the draining loop in serveNetworkHelper stop once the queue is empty,
        // and MSG_CMSG_CLOEXEC keeps the received sockets out of any program executed later.
        got = ::recvmsg(control, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return ControlRead::nothing;
    }
    if (got <= 0) {
        return ControlRead::closed;
    }
    std::vector<int> descriptors;
    for (cmsghdr* ancillary = CMSG_FIRSTHDR(&header); ancillary != nullptr;
         ancillary = CMSG_NXTHDR(&header, ancillary)) {
        if (ancillary->cmsg_level == SOL_SOCKET && ancillary->cmsg_type == SCM_RIGHTS) {
            // CMSG_LEN(0) is the header with its padding, so the remainder is the payload: one
            // descriptor leaves 4 bytes, and 4 / sizeof(int) gives 1.
            const std::size_t count = (ancillary->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int descriptor = -1;
                // Copied bytewise because CMSG_DATA is not guaranteed to be aligned for an int.
                std::memcpy(&descriptor, CMSG_DATA(ancillary) + i * sizeof(int), sizeof(int));
                descriptors.push_back(descriptor);
            }
        }
    }
    const auto type = static_cast<FrameType>(message[0]);
    if (type == FrameType::channel && descriptors.size() == 1) {
        auto transfer = std::make_unique<ServedTransfer>();
        transfer->socket = descriptors.front();
        // The transfer owns the socket from here on; whatever stays in the list is closed at the
        // end of this function.
        descriptors.clear();
        transfer->thread = std::thread([&sessions, socket = transfer->socket,
                                        cancellation = transfer->cancellation, done = transfer->done, wake] {
            runTransfer(socket, sessions, cancellation);
            // Set before the wake-up is written: in the other order the loop could wake, find the
            // transfer unfinished and go back to sleep with nothing left to rouse it.
            done->store(true);
            const std::uint64_t one = 1;
            (void)::write(wake, &one, sizeof one);
        });
        running.push_back(std::move(transfer));
    } else if (type == FrameType::closeSession) {
        helperwire::Reader reader(std::string_view(message + 1, static_cast<std::size_t>(got) - 1));
        const std::uint64_t id = reader.u64();
        if (reader.complete()) {
            sessions.close(id);
        }
    }
    for (const int descriptor : descriptors) {
        ::close(descriptor);
    }
    return ControlRead::took;
}

}  // namespace

int serveNetworkHelper(int control, std::chrono::milliseconds idleExit, const HelperQuietWork& quiet) {
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        return 1;
    }
    Sessions sessions;
    std::vector<std::unique_ptr<ServedTransfer>> running;
    bool controlOpen = true;
    auto quietSince = Clock::now();
    // Done for the quiet while that began at `quietSince`.
    bool quietWorkDone = !quiet.work;
    for (;;) {
        // Finished transfers give their sockets back.
        const auto finished = std::partition(running.begin(), running.end(),
                                             [](const auto& transfer) { return !transfer->done->load(); });
        for (auto it = finished; it != running.end(); ++it) {
            (*it)->thread.join();
            ::close((*it)->socket);
        }
        if (finished != running.end()) {
            running.erase(finished, running.end());
            quietSince = Clock::now();
            quietWorkDone = !quiet.work;
        }
        if (running.empty() && !controlOpen) {
            break;
        }
        // While a transfer runs there is no time limit: a message, a hang-up or the wake eventfd
        // ends the wait.
        int timeout = -1;
        if (running.empty()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(quietSince + idleExit - Clock::now()).count();
            if (left <= 0) {
                // Refuse new requests first: one sent meanwhile is still taken, and the program
                // starts another helper for the ones after it.
                ::shutdown(control, SHUT_RD);
                while (takeControlMessage(control, sessions, running, wake) == ControlRead::took) {
                }
                controlOpen = false;
                continue;
            }
            // The cap keeps the value within poll's int, and a longer wait simply takes several
            // passes. With an idle exit of 60 s and quiet work after 20 s, the first wait is about
            // 20 s and the one after the work about 40 s.
            auto wait = std::min<long long>(left, 60'000);
            if (!quietWorkDone) {
                const auto untilWork =
                    std::chrono::ceil<std::chrono::milliseconds>(quietSince + quiet.after - Clock::now())
                        .count();
                if (untilWork <= 0) {
                    quiet.work();
                    quietWorkDone = true;
                    // The work took time of its own, so the remaining idle time is worked out
                    // afresh.
                    continue;
                }
                wait = std::min<long long>(wait, untilWork);
            }
            timeout = static_cast<int>(wait);
        }
        // Rebuilt on each pass in a fixed order, wake, control if open, then the watched
        // transfers; the index next below walks the results in that same order.
        std::vector<pollfd> watched;
        watched.push_back({wake, POLLIN, 0});
        if (controlOpen) {
            watched.push_back({control, POLLIN, 0});
        }
        std::vector<ServedTransfer*> owners;
        for (const auto& transfer : running) {
            if (transfer->watched) {
                // Asks for hang-ups and not for POLLIN, because incoming frames such as redirect
                // answers are for the transfer's own thread to read.
                watched.push_back({transfer->socket, POLLRDHUP, 0});
                owners.push_back(transfer.get());
            }
        }
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            (void)::read(wake, &count, sizeof count);
        }
        std::size_t next = 1;
        if (controlOpen) {
            const short events = watched[next++].revents;
            // Tested before the hang-up, so messages sent before the program went away are still
            // taken, one per pass.
            if ((events & POLLIN) != 0) {
                // A session let go is nothing to do: only a transfer counts the quiet time again.
                const std::size_t before = running.size();
                controlOpen = takeControlMessage(control, sessions, running, wake) != ControlRead::closed;
                if (running.size() != before) {
                    quietSince = Clock::now();
                    quietWorkDone = !quiet.work;
                }
            } else if ((events & (POLLHUP | POLLERR)) != 0) {
                controlOpen = false;
            }
        }
        for (std::size_t i = 0; i < owners.size(); ++i, ++next) {
            // A hung-up socket keeps reporting it, so the transfer leaves the watched set;
            // otherwise poll would return at once, over and over, until its thread had finished.
            if ((watched[next].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
                // The program cancelled or went away.
                owners[i]->watched = false;
                owners[i]->cancellation.cancel();
            }
        }
    }
    ::close(wake);
    return 0;
}

}  // namespace glimmet
