#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/net/HttpSession.h"
#include "core/net/HttpTypes.h"
#include "core/support/CancellationToken.h"
#include "core/update/SemanticVersion.h"
#include "core/update/UpdateCheckDecision.h"
#include "core/update/UpdateDownloadProgress.h"
#include "core/update/UpdateFeedResponse.h"
#include "core/update/UpdateURL.h"

namespace glimmet {

// The updater's only network component: fetches the manifest with entity tags and downloads a
// package under size and redirect limits, then has its digest checked. Every address it touches,
// each redirect hop included, passes UpdateSecurityValidator before a byte is requested from it.
// Failures are UpdateValidationError, UpdateDownloadFolder::UnsafeFolderError, a file-system
// error or UpdateCancelled. Both operations block the calling thread; the client keeps no state
// between requests and serves any number of them at once.
class UpdateFeedClient {
  public:
    // Monotonic time; the progress pacing reads it once per received piece of the package.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The hex SHA-256 of a whole file (either letter case); may throw.
    using SHA256Hasher = std::function<std::string(const std::filesystem::path&)>;
    using ProgressHandler = std::function<void(const UpdateDownloadProgress&)>;

    // A null session makes one of the client's own (proxy from the environment). Limits are
    // raised to their minimums (1, 1 and 0). An empty clock reads the steady clock.
    UpdateFeedClient(std::shared_ptr<HttpSession> session, std::string userAgent,
                     std::int64_t maxManifestBytes, std::int64_t maxDownloadBytes,
                     std::int64_t maxRedirectHops, Clock clock = {});

    // The client the updater uses: the User-Agent naming the running version and this machine,
    // and the fixed manifest, package and redirect limits.
    static UpdateFeedClient withDefaults(std::shared_ptr<HttpSession> session,
                                         const SemanticVersion& runningVersion);

    const std::string& userAgent() const { return userAgent_; }
    std::int64_t maxManifestBytes() const { return maxManifestBytes_; }
    std::int64_t maxDownloadBytes() const { return maxDownloadBytes_; }
    std::int64_t maxRedirectHops() const { return maxRedirectHops_; }

    // A conditional GET of the manifest: the entity tag (trimmed, when not blank) goes out as
    // If-None-Match.
    UpdateFeedResponse fetchManifest(const UpdateURL& feedURL, const std::optional<std::string>& etag,
                                     const CancellationToken& cancellation = CancellationToken()) const;

    // Downloads the package into a fresh attempt folder of its own inside `destinationDirectory`
    // (prepared as the private update folder), checks its size and digest and returns the stored
    // file. On every failure the attempt's own files are removed and nothing else is touched.
    // The hasher runs on the calling thread; so does `onProgress` (at most once per 100 ms, the
    // first and the final report always).
    std::filesystem::path downloadAndVerify(
        const AvailableUpdateInfo& info, const UpdateURL& feedURL,
        const std::filesystem::path& destinationDirectory, const SHA256Hasher& sha256Hasher,
        const ProgressHandler& onProgress, const CancellationToken& cancellation = CancellationToken()) const;

    // The first header of that name (any letter case), trimmed; absent when missing or blank.
    static std::optional<std::string> headerValue(std::string_view name, const HttpHeaders& headers);

    // The size a response announces for its body: a plain Content-Length that reads completely
    // and is not negative. An encoded body's length says nothing about the decoded size.
    static std::optional<std::int64_t> declaredContentLength(const HttpResponseHead& head);

    // The stored file's name: the manifest's file name, else the address's last path component,
    // else one made from the version and format; never a path of more than one component.
    static std::string packageFileName(const AvailableUpdateInfo& info, const UpdateURL& downloadURL);

    // 301, 302, 303, 307 and 308 are followed when they name a Location.
    static bool isRedirectStatus(int statusCode);

    // Checks one redirect hop: `hopNumber` counts this hop (1 for the first redirect). Throws
    // tooManyRedirects past the limit, and redirectBlocked for a missing target, an https
    // response leading to anything else, or a target the updater would not fetch from.
    static UpdateURL nextRedirectHop(const UpdateURL& responseURL, const std::optional<std::string>& location,
                                     std::int64_t hopNumber, std::int64_t maxRedirectHops,
                                     const UpdateURL& originalURL, const UpdateURL& feedURL, bool isDownload);

  private:
    std::shared_ptr<HttpSession> session_;
    std::string userAgent_;
    std::int64_t maxManifestBytes_;
    std::int64_t maxDownloadBytes_;
    std::int64_t maxRedirectHops_;
    Clock clock_;
};

}  // namespace glimmet
