/*
 * Fetches the update manifest and downloads the package it offers over a shared HttpSession. Both
 * operations turn off the session's own redirects and run a loop in which nextRedirectHop checks
 * each new address before it is requested, under one deadline for all hops. A package is written
 * to a partial file in a folder of its own, checked for size, renamed, hashed and compared with
 * the expected digest before its path is returned. Scope objects do the cleaning up, so their
 * declaration order in downloadAndVerify matters.
 */
#include "core/update/UpdateFeedClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/net/Origin.h"
#include "core/net/Url.h"
#include "core/support/NumberFormat.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/update/UpdateCancelled.h"
#include "core/update/UpdateDefaults.h"
#include "core/update/UpdateDownloadFolder.h"
#include "core/update/UpdateEvaluator.h"
#include "core/update/UpdatePackageDigest.h"
#include "core/update/UpdateProgressPacer.h"
#include "core/update/UpdateSecurityValidator.h"
#include "core/update/UpdateValidationError.h"

namespace glimmet {
namespace {

// The next check is hours away: the session keeps no connection for it once a fetch has ended,
// however it ended.
class ConnectionsLetGo {
  public:
    // Holds a reference only, so the session must outlive this object.
    explicit ConnectionsLetGo(HttpSession& session) : session_(session) {}
    ~ConnectionsLetGo() { session_.letConnectionsGo(); }
    ConnectionsLetGo(const ConnectionsLetGo&) = delete;
    ConnectionsLetGo& operator=(const ConnectionsLetGo&) = delete;

  private:
    HttpSession& session_;
};

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Error = UpdateValidationError;
using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds manifestIdleTimeout = 15s;
constexpr std::chrono::milliseconds manifestTotalTimeout = 60s;
constexpr std::chrono::milliseconds packageIdleTimeout = 60s;
constexpr std::chrono::milliseconds packageTotalTimeout = 600s;

// Where the body is written until it has passed the size checks; never the package's own name
// unless the manifest happens to choose it, which is harmless (the move is then a no-op).
constexpr std::string_view partialFileName = ".glimmet-download.part";

// One total time bound over all hops of a request.
std::chrono::milliseconds timeLeft(SteadyClock::time_point deadline) {
    // Rounding up and the floor of 1 ms keep a spent deadline from becoming a zero or negative
    // timeout; the next request then gets 1 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return std::max(std::chrono::milliseconds(1), left);
}

[[noreturn]] void throwTransferFailure(const HttpError& error, const CancellationToken& cancellation,
                                       const Error& tooLarge) {
    // The token is tested as well as the error kind, so a transfer that breaks in another way
    // after the user cancelled is still reported as cancelled.
    if (error.kind == HttpErrorKind::cancelled || cancellation.isCancelled()) {
        throw UpdateCancelled();
    }
    if (error.kind == HttpErrorKind::responseTooLarge) {
        throw tooLarge;
    }
    throw Error::networkError(error.kind,
                              error.message.empty() ? std::string(rawValue(error.kind)) : error.message);
}

// A stored tag goes back into a request header; one that could end the header line is dropped.
bool isSendableHeaderValue(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below 0x20;
        // the cast lets them pass.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

[[noreturn]] void throwFileError(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

// The files of one download attempt, all inside a folder no other attempt uses. Whatever way the
// attempt ends without keeping its package, they are removed (and the folder when empty).
class AttemptFiles {
  public:
    // packageName must be a plain name as packageFileName returns it: joining an absolute path
    // would replace the folder instead of extending it.
    AttemptFiles(fs::path folder, const std::string& packageName)
        : folder_(std::move(folder)), partial_(folder_ / partialFileName), target_(folder_ / packageName) {}
    ~AttemptFiles() {
        if (!kept_) {
            std::error_code ignored;
            // The error_code overloads are used because this may run while another exception is in
            // flight, and a throw would then end the program. Files come first, as the folder can
            // be removed only when empty.
            fs::remove(partial_, ignored);
            fs::remove(target_, ignored);
            fs::remove(folder_, ignored);  // only when empty
        }
    }
    AttemptFiles(const AttemptFiles&) = delete;
    AttemptFiles& operator=(const AttemptFiles&) = delete;

    const fs::path& partial() const { return partial_; }
    const fs::path& target() const { return target_; }
    // To be called once the package has passed its last check; from then on the files belong to
    // the caller.
    void keep() { kept_ = true; }

  private:
    fs::path folder_;
    fs::path partial_;
    fs::path target_;
    bool kept_ = false;
};

// A new private file, written in full or not at all.
class PartialFile {
  public:
    explicit PartialFile(fs::path path) : path_(std::move(path)) {
        // O_EXCL makes an existing file or link an error, so the descriptor refers to a file
        // created here, readable by this user alone.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            throwFileError("cannot create the download file", path_, errno);
        }
    }
    ~PartialFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            // write may take fewer bytes than it is given, so the loop continues with the rest; an
            // interrupted call is repeated with nothing consumed.
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwFileError("cannot write the download file", path_, errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Closes the file and gives its size on disk.
    std::int64_t finish() {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            throwFileError("cannot read the download file's size", path_, errno);
        }
        // The descriptor is cleared before close, so the destructor does not close the number a
        // second time when close fails. The result is checked because some file systems report a
        // write error only at this point.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) {
            throwFileError("cannot write the download file", path_, errno);
        }
        return static_cast<std::int64_t>(info.st_size);
    }

  private:
    fs::path path_;
    int fd_ = -1;
};

// The last component as a file name states it: trailing slashes dropped, "/" stays "/".
std::string lastComponentOfName(std::string_view name) {
    // "pkg/App.bin/" gives "App.bin", and "//" shrinks to "/". An empty name stays empty.
    while (name.size() > 1 && name.back() == '/') {
        name.remove_suffix(1);
    }
    if (name == "/") {
        return "/";
    }
    const std::size_t slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Scans once from left to right and skips what it has inserted, so "a...b" with ".." replaced by
// "_" becomes "a_.b". The searched text must not be empty, or the loop would not end.
std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
    return text;
}

}  // namespace

// A null session is replaced by a new one. The size limits are at least 1, and a hop limit of 0 or
// below refuses the first redirect. The clock serves progress pacing only; the deadlines read the
// steady clock directly.
UpdateFeedClient::UpdateFeedClient(std::shared_ptr<HttpSession> session, std::string userAgent,
                                   std::int64_t maxManifestBytes, std::int64_t maxDownloadBytes,
                                   std::int64_t maxRedirectHops, Clock clock)
    : session_(session ? std::move(session) : std::make_shared<HttpSession>()),
      userAgent_(std::move(userAgent)),
      maxManifestBytes_(std::max<std::int64_t>(1, maxManifestBytes)),
      maxDownloadBytes_(std::max<std::int64_t>(1, maxDownloadBytes)),
      maxRedirectHops_(std::max<std::int64_t>(0, maxRedirectHops)),
      clock_(clock ? std::move(clock) : Clock([] { return SteadyClock::now(); })) {}

UpdateFeedClient UpdateFeedClient::withDefaults(std::shared_ptr<HttpSession> session,
                                                const SemanticVersion& runningVersion) {
    return UpdateFeedClient(std::move(session), UpdateDefaults::userAgent(runningVersion),
                            UpdateDefaults::maxManifestBytes, UpdateDefaults::maxDownloadBytes,
                            UpdateDefaults::maxRedirectHops);
}

UpdateFeedResponse UpdateFeedClient::fetchManifest(const UpdateURL& feedURL,
                                                   const std::optional<std::string>& etag,
                                                   const CancellationToken& cancellation) const {
    // The address is checked before anything is sent, and the checked form is the origin that
    // later redirects are measured against.
    const UpdateURL feed = UpdateSecurityValidator::validateFeedURL(feedURL.absoluteString);
    const ConnectionsLetGo letGo(*session_);

    HttpRequest request;
    request.method = "GET";
    request.headers = {{"Accept", "application/json"}, {"User-Agent", userAgent_}};
    // A blank or unsendable tag is left out, which makes the request an unconditional one.
    if (etag) {
        const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(*etag);
        if (!trimmed.empty() && isSendableHeaderValue(trimmed)) {
            request.headers.push_back({"If-None-Match", std::string(trimmed)});
        }
    }
    request.idleTimeout = manifestIdleTimeout;
    request.maxBodyBytes = static_cast<std::size_t>(maxManifestBytes_);
    request.maxRedirects = 0;  // every hop is checked here before it is requested

    const auto deadline = SteadyClock::now() + manifestTotalTimeout;
    UpdateURL current = feed;
    std::int64_t hops = 0;
    for (;;) {
        request.url = current.absoluteString;
        request.totalTimeout = timeLeft(deadline);
        auto result = session_->perform(request, cancellation);
        if (!result) {
            throwTransferFailure(result.error(), cancellation, Error::manifestTooLarge(maxManifestBytes_));
        }
        const HttpResponseHead& head = result->head;
        if (isRedirectStatus(head.statusCode)) {
            if (const auto location = headerValue("Location", head.headers)) {
                // hops is raised before the call, so the first redirect is number 1. The feed
                // serves as both original and feed address here. A redirect status without a
                // usable Location falls through and ends as an HTTP error.
                current = nextRedirectHop(current, *location, ++hops, maxRedirectHops_, feed, feed, false);
                continue;
            }
        }
        auto responseTag = headerValue("ETag", head.headers);
        // 304 lies outside the 2xx range, so it has to be handled before the status test below.
        // When the reply carries no tag, the one the caller passed in is returned, so it is not
        // lost.
        if (head.statusCode == 304) {
            return {UpdateFeedResponse::notModified{responseTag ? std::move(responseTag) : etag}};
        }
        if (head.statusCode < 200 || head.statusCode > 299) {
            throw Error::httpError(head.statusCode);
        }
        return {UpdateFeedResponse::modified{UpdateEvaluator::decodeManifest(result->body),
                                             std::move(responseTag)}};
    }
}

std::filesystem::path UpdateFeedClient::downloadAndVerify(const AvailableUpdateInfo& info,
                                                          const UpdateURL& feedURL,
                                                          const std::filesystem::path& destinationDirectory,
                                                          const SHA256Hasher& sha256Hasher,
                                                          const ProgressHandler& onProgress,
                                                          const CancellationToken& cancellation) const {
    // info is a plain struct that a caller can fill or keep for a while, so its address and digest
    // are checked again here and not taken over from evaluate.
    const UpdateURL packageURL =
        UpdateSecurityValidator::validateDownloadURL(info.downloadURL.absoluteString, feedURL);
    if (!UpdateSecurityValidator::isValidSHA256(info.sha256)) {
        throw Error::missingOrInvalidSHA256();
    }
    const std::optional<std::int64_t> declaredSize = info.asset.sizeBytes;
    // A declared size that cannot be met is refused before a folder is made or a request is sent.
    // The same value is compared with the size on disk after the download.
    if (declaredSize) {
        if (*declaredSize < 0) {
            throw Error::fileSizeMismatch(*declaredSize, 0);
        }
        if (*declaredSize > maxDownloadBytes_) {
            throw Error::downloadTooLarge(maxDownloadBytes_);
        }
    }
    if (cancellation.isCancelled()) {
        throw UpdateCancelled();
    }

    const fs::path folder = UpdateDownloadFolder::prepare(destinationDirectory);
    // Declared before the stream, so the stream is destroyed first and its connection is finished
    // with when the session lets go.
    const ConnectionsLetGo letGo(*session_);
    // Declared before the partial file, so on an early exit the file is closed first and then
    // removed with its folder.
    AttemptFiles files(UpdateDownloadFolder::makeAttemptFolder(folder), packageFileName(info, packageURL));
    const Error tooLarge = Error::downloadTooLarge(maxDownloadBytes_);

    HttpRequest request;
    request.method = "GET";
    request.headers = {{"User-Agent", userAgent_}};
    request.idleTimeout = packageIdleTimeout;
    request.maxBodyBytes = static_cast<std::size_t>(maxDownloadBytes_);
    request.maxRedirects = 0;  // every hop is checked here before it is requested

    const auto deadline = SteadyClock::now() + packageTotalTimeout;
    UpdateURL current = packageURL;
    std::int64_t hops = 0;
    std::optional<HttpStream> stream;
    while (!stream) {
        request.url = current.absoluteString;
        request.totalTimeout = timeLeft(deadline);
        auto opened = session_->openStream(request, cancellation);
        if (!opened) {
            throwTransferFailure(opened.error(), cancellation, tooLarge);
        }
        const HttpResponseHead& head = opened->head();
        if (isRedirectStatus(head.statusCode)) {
            if (const auto location = headerValue("Location", head.headers)) {
                // Leaving this scope ends the redirect's own transfer.
                current =
                    nextRedirectHop(current, *location, ++hops, maxRedirectHops_, packageURL, feedURL, true);
                continue;
            }
        }
        // An error page is never stored.
        if (head.statusCode < 200 || head.statusCode > 299) {
            throw Error::httpError(head.statusCode);
        }
        // Only a 2xx reply leaves the loop with a stream, so the code below can rely on having
        // one.
        stream.emplace(std::move(opened.value()));
    }

    const std::optional<std::int64_t> announced = declaredContentLength(stream->head());
    if (announced && *announced > maxDownloadBytes_) {
        throw tooLarge;
    }
    // The announced length wins when it is at least 1, then the manifest's size, then -1 for
    // unknown. A Content-Length of 0 with a declared 1000 gives 1000. This value feeds the
    // progress display only and decides nothing about the file.
    const std::int64_t expected = announced && *announced >= 1 ? *announced : declaredSize.value_or(-1);
    const auto report = [&](const UpdateDownloadProgress& progress) {
        if (onProgress) {
            onProgress(progress);
        }
    };

    PartialFile file(files.partial());
    UpdateProgressPacer pacer;
    std::int64_t written = 0;
    for (;;) {
        if (cancellation.isCancelled()) {
            throw UpdateCancelled();
        }
        auto piece = stream->read();
        if (!piece) {
            throwTransferFailure(piece.error(), cancellation, tooLarge);
        }
        // An empty piece marks the end of the body.
        if (piece->empty()) {
            break;
        }
        // The count is raised and tested before the write, so the file on disk never grows past
        // the limit even when the server announced no length or a wrong one.
        written += static_cast<std::int64_t>(piece->size());
        if (written > maxDownloadBytes_) {
            throw tooLarge;
        }
        file.write(*piece);
        if (pacer.shouldReport(written, expected, clock_())) {
            report(UpdateDownloadProgress(written, expected));
        }
    }
    // The transfer has ended, so the stream is released before the slower work of hashing.
    stream.reset();

    const std::int64_t size = file.finish();
    if (size > maxDownloadBytes_) {
        throw tooLarge;
    }
    if (declaredSize && *declaredSize != size) {
        throw Error::fileSizeMismatch(*declaredSize, size);
    }
    // Both names lie in the same attempt folder, so this renames within one directory and copies
    // no data.
    if (::rename(files.partial().c_str(), files.target().c_str()) != 0) {
        throwFileError("cannot move the download into place", files.target(), errno);
    }
    // The last report is sent without asking the pacer, so a non-empty package always reaches a
    // fraction of 1. It comes before hashing: a full bar does not yet mean a verified package.
    pacer.markReported(clock_());
    report(UpdateDownloadProgress(size, size));

    // The digest is read back from the renamed file, so it covers what is on disk and not merely
    // what was received. A caller's hasher takes the place of the built-in one.
    const std::string digest =
        sha256Hasher ? sha256Hasher(files.target()) : UpdatePackageDigest::streamingSHA256(files.target());
    UpdateSecurityValidator::verifySHA256(digest, info.sha256);
    if (cancellation.isCancelled()) {
        throw UpdateCancelled();
    }
    // Has to stay after the last check: an exception before this line, be it a wrong digest or a
    // late cancellation, lets AttemptFiles delete the package.
    files.keep();
    return files.target();
}

std::optional<std::string> UpdateFeedClient::headerValue(std::string_view name, const HttpHeaders& headers) {
    // The qualification is needed because this member hides the free function of the same name.
    const auto value = glimmet::headerValue(headers, name);
    if (!value) {
        return std::nullopt;
    }
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(*value);
    // A blank header counts as absent, so a blank ETag does not replace a known tag and a blank
    // Location is no redirect.
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::optional<std::int64_t> UpdateFeedClient::declaredContentLength(const HttpResponseHead& head) {
    // With a content coding, Content-Length counts the encoded bytes, which need not equal the
    // bytes read from the stream.
    if (const auto encoding = headerValue("Content-Encoding", head.headers);
        encoding && *encoding != "identity") {
        return std::nullopt;
    }
    const auto text = headerValue("Content-Length", head.headers);
    if (!text) {
        return std::nullopt;
    }
    std::string_view digits = *text;
    // One leading plus is accepted, so "+1234" gives 1234, but a second sign, as in "+-5", makes
    // the length unknown.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            return std::nullopt;
        }
    }
    const auto length = number::parseInteger(digits);
    if (!length || *length < 0) {
        return std::nullopt;
    }
    return length;
}

// Takes the first usable name from the manifest's file name, the address and a name built from the
// version, then makes it a single path component. "../a/b.bin" from the manifest becomes "b.bin",
// and ".." becomes "_".
std::string UpdateFeedClient::packageFileName(const AvailableUpdateInfo& info, const UpdateURL& downloadURL) {
    std::string name;
    if (info.asset.filename && !info.asset.filename->empty()) {
        name = lastComponentOfName(*info.asset.filename);
    } else {
        const std::string last = downloadURL.lastPathComponent();
        if (!last.empty() && last != "/") {
            name = last;
        } else {
            name = "Glimmet-" + info.version.coreDescription() + "." +
                   info.asset.resolvedFormat().value_or("dmg");
        }
    }
    name = replacingAll(std::move(name), "/", "_");
    name = replacingAll(std::move(name), "..", "_");
    // A NUL would end the name early at the system call, so the file would not be the one returned.
    name = replacingAll(std::move(name), std::string_view("\0", 1), "_");
    // Trimming comes after the replacements and before the test below, so a "." between blanks is
    // caught too.
    name = std::string(unicode::trimWhitespaceAndNewlines(name));
    // "." names the attempt folder itself.
    if (name.empty() || name == ".") {
        return "Glimmet-Update.dmg";
    }
    return name;
}

bool UpdateFeedClient::isRedirectStatus(int statusCode) {
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 ||
           statusCode == 308;
}

UpdateURL UpdateFeedClient::nextRedirectHop(const UpdateURL& responseURL,
                                            const std::optional<std::string>& location,
                                            std::int64_t hopNumber, std::int64_t maxRedirectHops,
                                            const UpdateURL& originalURL, const UpdateURL& feedURL,
                                            bool isDownload) {
    // With a limit of 5, hop 5 is still followed and hop 6 throws.
    if (hopNumber > maxRedirectHops) {
        throw Error::tooManyRedirects(maxRedirectHops);
    }
    const std::string reference = location ? std::string(unicode::trimWhitespaceAndNewlines(*location)) : "";
    // A relative Location is resolved against the address that sent it, not the first one of the
    // chain. Blank and unresolvable values end in the same error.
    const auto resolved =
        reference.empty() ? std::nullopt : Url::resolve(responseURL.absoluteString, reference);
    if (!resolved) {
        throw Error::redirectBlocked("missing-url");
    }
    const auto target = UpdateURL::parse(*resolved);
    // The step from https to http is refused here, whatever the validator would allow. A target
    // that UpdateURL cannot parse skips this test and is left to validateRedirectURL.
    if (target && downgradesFromHttps(responseURL.scheme, target->scheme)) {
        throw Error::redirectBlocked(target->absoluteString);
    }
    return UpdateSecurityValidator::validateRedirectURL(*resolved, originalURL, feedURL, isDownload);
}

}  // namespace glimmet
