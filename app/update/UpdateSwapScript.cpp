/*
 * Produces the shell script that relaunches the program after an update, and reads back the result
 * such a run leaves. `write` puts the script in the private folder under a random name, and
 * `commandLine` lists the arguments in the order the script reads them. The script waits for the
 * old process to end, starts the new copy and, on an early failure, has the previous copy put
 * itself back. A later start collects the result once with `takeResult`, which removes the file as
 * it reads it.
 */
#include "app/update/UpdateSwapScript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <random>
#include <string_view>

#include "core/update/UpdateValidationError.h"

namespace glimmet::UpdateSwapScript {
namespace {

namespace fs = std::filesystem;

// The old process gets 150 waits of 0.1 s, about 15 seconds, to end; after that the script gives
// up without starting anything. The new copy is then watched for 30 waits, about 3 seconds: still
// running or ended with 0 counts as started, and another status leads to the restore. If that
// fails too, "unrestored" and the status are left as the result.
constexpr std::string_view kScript = R"SH(#!/bin/sh
# Relaunches Glimmet once the old process has ended; when the new copy cannot start, the previous
# copy's own program puts itself back (one exchange, journaled) and is started.
set -u
OLD_PID="$1"
ROOT="$2"
PREVIOUS="$3"
NEW_EXECUTABLE="$4"
OLD_EXECUTABLE="$5"
RESULT_FILE="$6"
SCRIPT_PATH="$7"

cleanup() {
  rm -f "$SCRIPT_PATH" 2>/dev/null || true
}
trap cleanup EXIT

i=0
while kill -0 "$OLD_PID" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -ge 150 ]; then
    exit 1
  fi
  sleep 0.1
done

report() {
  printf '%s %s\n' "$1" "$2" >"$RESULT_FILE.tmp" 2>/dev/null && mv -f "$RESULT_FILE.tmp" "$RESULT_FILE" 2>/dev/null || true
}

# An ended child stays a zombie (state Z) until waited for.
ended() {
  STATE=$(sed -n 's/^.*) \(.\).*$/\1/p' "/proc/$1/stat" 2>/dev/null)
  [ -z "$STATE" ] || [ "$STATE" = Z ]
}

"$ROOT/bin/$NEW_EXECUTABLE" </dev/null >/dev/null 2>&1 &
CHILD=$!
i=0
while [ "$i" -lt 30 ]; do
  if ended "$CHILD"; then
    wait "$CHILD"
    STATUS=$?
    if [ "$STATUS" -eq 0 ]; then
      exit 0
    fi
    if [ -d "$PREVIOUS" ] && "$PREVIOUS/bin/$OLD_EXECUTABLE" --restore-update "$(dirname "$RESULT_FILE")" \
        "$ROOT" "$PREVIOUS" "$STATUS" </dev/null >/dev/null 2>&1; then
      "$ROOT/bin/$OLD_EXECUTABLE" </dev/null >/dev/null 2>&1 &
      exit 1
    fi
    report unrestored "$STATUS"
    exit 1
  fi
  sleep 0.1
  i=$((i + 1))
done
exit 0
)SH";

[[noreturn]] void failScript(const std::string& what, int error) {
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), error).ptr;
    throw UpdateValidationError::installExtractionFailed(what + " (errno " + std::string(digits.data(), end) +
                                                         ")");
}

std::string randomName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // sizeof counts the closing NUL: 37 - 2 = 35 is the index of the last of the 36 characters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
    std::string name = "apply-update-";
    for (int i = 0; i < 16; ++i) {
        name += kLetters[pick(device)];
    }
    return name + ".sh";
}

}  // namespace

const std::string& text() {
    static const std::string script(kScript);
    return script;
}

fs::path write(const fs::path& privateFolder) {
    const fs::path path = privateFolder / randomName();
    // O_EXCL makes the open fail when the name exists, so an existing file is never overwritten
    // and run as the script.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        failScript("Failed to create swap helper script", errno);
    }
    std::string_view rest = text();
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // close and unlink may change errno, so it is saved for the message first.
            const int error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            failScript("Failed to write swap helper script", error);
        }
        // write may take fewer bytes than offered; the loop goes on with the rest.
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // The umask may have taken bits of 0700 away; the owner must be able to run it.
    ::fchmod(fd, 0700);
    ::close(fd);
    return path;
}

std::vector<std::string> commandLine(const Launch& launch) {
    // The order must match $1 to $7 in the script. The script's path appears twice: first for sh
    // to run, last as $7 so that it can delete itself on exit.
    return {"/bin/sh",
            launch.script.string(),
            std::to_string(launch.oldProcessID),
            launch.root.string(),
            launch.previousCopy.string(),
            launch.newExecutable,
            launch.oldExecutable,
            launch.resultFile.string(),
            launch.script.string()};
}

fs::path resultFile(const fs::path& privateFolder) {
    return privateFolder / "install-result";
}

std::optional<Result> takeResult(const fs::path& privateFolder) {
    const fs::path path = resultFile(privateFolder);
    // Non-blocking and regular files only: a named pipe or a device here must not hang the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Something other than a missing file, such as a link, is unlinked so that the next start
        // does not meet it again.
        if (errno != ENOENT) {
            ::unlink(path.c_str());
        }
        return std::nullopt;
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::array<char, 64> buffer{};
    const ssize_t got = regular ? ::read(fd, buffer.data(), buffer.size()) : -1;
    ::close(fd);
    ::unlink(path.c_str());
    if (!regular) {
        return std::nullopt;
    }
    // An empty or unreadable file still gives a result, with default values, since a file was
    // there.
    if (got <= 0) {
        return Result{};
    }
    const std::string_view content(buffer.data(), static_cast<std::size_t>(got));
    Result result;
    // The match must be at the start: "unrestored 1" has "restored " at position 2 and does not
    // count. The number after the first space, here 1, is read either way.
    result.restored = content.rfind("restored ", 0) == 0;
    const auto space = content.find(' ');
    if (space != std::string_view::npos) {
        const char* begin = content.data() + space + 1;
        std::from_chars(begin, content.data() + content.size(), result.exitStatus);
    }
    return result;
}

}  // namespace glimmet::UpdateSwapScript
