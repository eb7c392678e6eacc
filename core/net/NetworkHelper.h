#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace glimmet {

// Where the transfers run. The program hands them to a helper process of its own
// (glimmet-network), started on the first request and gone after a quiet while, so that libcurl's
// transfers, the TLS libraries' state, the connections and their threads never take the program's
// memory. Each transfer has a socket of its own to the helper; secrets travel only through it.
class NetworkHelper {
  public:
    // The composition root names the helper program before the first session is made, on the
    // thread whose priority every helper started later takes (the main thread): whichever thread's
    // request starts it. Without a name, GLIMMET_NETWORK_HELPER names one (the test launcher
    // does), else the work runs here.
    static void useProgram(std::string path);
    // The helper itself: never starts another.
    static void useThisProcess();
    static bool inUse();

    // How long a helper stays once nothing is asked of it, unless set otherwise.
    static constexpr std::chrono::seconds defaultIdleExit{60};
    // How long a helper stays once nothing is asked of it; the next helper started takes it.
    static void setIdleExit(std::chrono::milliseconds idle);
    // How long a helper waits, once no transfer runs, before it hands back its libraries' pages
    // (libcurl, TLS): they cost the next request a read from the page cache, about a millisecond.
    static constexpr std::chrono::seconds defaultQuietRelease{20};
    // The same for the next helper started.
    static void setQuietRelease(std::chrono::milliseconds quiet);
    // The running helper's process id; 0 when none runs.
    static int runningProcess();
    // Waits, up to `limit`, for the helper running now to end; true when none runs then.
    static bool waitForEnd(std::chrono::milliseconds limit);

    // A new transfer socket to the helper (started when none runs); -1 with the reason. For a
    // session's request (`session` not 0), the helper keeps that session's connections for its
    // next one, staying its quiet time once idle, until the session lets them go.
    static int openChannel(std::string& error, std::uint64_t session);
    // Lets the helper drop a session's connections; nothing when no helper runs. A helper left
    // keeping no session's connections, and not started ahead of requests (openLibrary), ends as
    // soon as its transfers have.
    static void closeSession(std::uint64_t session);
    // Ends the running helper once its transfers have, without its quiet time: every connection it
    // keeps goes with it, and the next request starts another. Nothing when none runs.
    static void letGo();

    // Starts the helper and has it open libcurl ahead of the requests to come; false when it cannot.
    static bool openLibrary();
};

}  // namespace glimmet
