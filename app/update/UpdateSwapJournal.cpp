/*
 * Records how far a swap of the installed folder has got and finishes it after an interruption. An
 * entry goes to disk through a temporary file; `complete` reads it back, checks its paths against
 * the running installation and then acts by phase. The folder's device and inode tell whether the
 * exchange has happened, since the paths alone cannot. `restore` writes its own entry, exchanges
 * the copies and hands the rest to `complete`, so an interrupted restore is finished by the same
 * steps at the next start. The journal is removed last, which lets an interrupted completion run
 * again.
 */
#include "app/update/UpdateSwapJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "app/update/UpdateFolderExchange.h"
#include "app/update/UpdateSwapScript.h"

namespace glimmet::UpdateSwapJournal {
namespace {

namespace fs = std::filesystem;

// These words are the form on disk, shared by `write` and `parse`. A phase without an entry here
// would be written with an empty name and then refused on reading.
constexpr std::array<std::pair<Phase, std::string_view>, 5> phaseNames{{
    {Phase::copying, "copying"},
    {Phase::exchanging, "exchanging"},
    {Phase::keeping, "keeping"},
    {Phase::launched, "launched"},
    {Phase::restoring, "restoring"},
}};

// Paths may hold any byte but NUL: kept as hexadecimal, one value a line.
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Unsigned first: a negative char would give a negative index. A slash, 47, gives 47 >> 4
        // = 2 and 47 & 15 = 15, so "2f".
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::optional<std::string> unhex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // from_chars stops quietly at the first character it cannot use: "2g" yields 2 without an
        // error, and only the end pointer shows that half the pair was read.
        if (error != std::errc() || end != text.data() + i + 2) {
            return std::nullopt;
        }
        out += static_cast<char>(value);
    }
    return out;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> identity(const fs::path& folder) {
    struct stat info {};
    // lstat looks at the name itself, so a link to a folder has no identity here.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return std::pair{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool holdsNewCopy(const Entry& entry, const fs::path& folder) {
    // A missing folder has no identity and so compares unequal to the recorded pair.
    return identity(folder) == std::pair{entry.newDevice, entry.newInode};
}

void step(const StepHook& hook, std::string_view name) {
    if (hook) {
        hook(name);
    }
}

// A rename is sure to last through a power loss only once the folder holding the name is synced. A
// failure here is not reported.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void reportRestored(const fs::path& privateFolder, int exitStatus) {
    const fs::path file = UpdateSwapScript::resultFile(privateFolder);
    // Written beside the target and renamed over it, so a reader meanwhile sees the older file or
    // the new one, not one half written.
    const fs::path temporary = file.string() + ".tmp";
    std::ofstream(temporary, std::ios::trunc) << "restored " << exitStatus << "\n";
    std::error_code ignored;
    fs::rename(temporary, file, ignored);
}

// The replaced copy goes where a failed start finds it; an older one there makes room.
void keepReplacedCopy(const Entry& entry, const StepHook& hook) {
    std::error_code ignored;
    // This test must come before the removal below: when an earlier run has already moved the
    // copy, `incoming` is gone and `previous` is the copy to keep.
    if (!fs::exists(entry.incoming, ignored)) {
        return;
    }
    // rename cannot replace a folder that has contents, so the older copy has to go first.
    fs::remove_all(entry.previous, ignored);
    step(hook, "removed older previous copy");
    if (::rename(entry.incoming.c_str(), entry.previous.c_str()) == 0) {
        syncFolder(entry.root.parent_path());
    }
    step(hook, "kept replaced copy");
}

// The journal's bytes, read without blocking and without following a link.
struct JournalText {
    bool absent = false;
    std::optional<std::string> bytes;
    std::string problem;  // why it was not read, for the log
};

JournalText readText(const fs::path& privateFolder) {
    JournalText text;
    // Non-blocking: a named pipe in the journal's place would otherwise hang every start.
    const int fd =
        ::open(path(privateFolder).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so no journal can exist there.
        // Other errors count as a journal that cannot be read, which `complete` refuses.
        text.absent = errno == ENOENT || errno == ENOTDIR;
        text.problem = errno == ELOOP ? "it is a link" : std::strerror(errno);
        return text;
    }
    struct stat info {};
    // The open descriptor is examined, not the path, so what is tested is what is read. Opening a
    // pipe succeeds with O_NONBLOCK, hence the test after the open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        text.problem = "it is not a regular file";
        return text;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maxFileSize) {
        ::close(fd);
        text.problem = "larger than " + std::to_string(maxFileSize / 1024) + " KiB";
        return text;
    }
    std::string bytes;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0) {
                text.problem = std::strerror(errno);
            }
            break;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        // The file may grow while it is read.
        if (bytes.size() > maxFileSize) {
            text.problem = "larger than " + std::to_string(maxFileSize / 1024) + " KiB";
            break;
        }
    }
    ::close(fd);
    // Bytes are handed over only after a full read; a partial text could otherwise be parsed as a
    // journal.
    if (text.problem.empty()) {
        text.bytes = std::move(bytes);
    }
    return text;
}

// A line holds a key, a space and a value: "new 5 7" is stored as "new" with "5 7". Lines without
// a space and unknown keys have no effect, and a repeated key keeps its last value. An absent path
// line reads as an empty path, which is accepted here for `incoming` and `previous` but not for
// `root`; `foreignPath` judges them afterwards.
std::optional<Entry> parse(std::string_view bytes) {
    std::map<std::string, std::string, std::less<>> values;
    while (!bytes.empty()) {
        // Without a closing newline find returns npos, and min turns that into the rest of the
        // text.
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        const std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            values[std::string(line.substr(0, space))] = std::string(line.substr(space + 1));
        }
    }
    Entry entry;
    bool known = false;
    for (const auto& [phase, text] : phaseNames) {
        if (values["phase"] == text) {
            entry.phase = phase;
            known = true;
        }
    }
    const auto root = unhex(values["root"]);
    const auto incoming = unhex(values["incoming"]);
    const auto previous = unhex(values["previous"]);
    if (!known || !root || !incoming || !previous || root->empty()) {
        return std::nullopt;
    }
    entry.root = *root;
    entry.incoming = *incoming;
    entry.previous = *previous;
    std::istringstream identityText(values["new"]);
    identityText >> entry.newDevice >> entry.newInode;
    std::istringstream statusText(values["status"]);
    statusText >> entry.exitStatus;
    return entry;
}

bool isDigits(std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A folder beside the installed copy that an install may have made: absent, or a real folder (a
// link is refused, whatever it points to).
bool isAbsentOrRealFolder(const fs::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        // Only a missing name counts as absent; a folder that cannot be examined, for lack of
        // permission say, is refused.
        return errno == ENOENT;
    }
    return S_ISDIR(info.st_mode);
}

// Why the entry names something other than the running installation's own folders; none when
// every path it names is one an install of `installedRoot` makes.
std::optional<std::string> foreignPath(const Entry& entry, const std::optional<fs::path>& installedRoot) {
    if (!installedRoot) {
        return "the program does not run from an installation";
    }
    const fs::path& root = entry.root;
    // The test for normal form refuses spellings such as /opt/x/../app, because the checks below
    // compare paths by their text.
    if (root != *installedRoot || !root.is_absolute() || root.lexically_normal() != root) {
        return "it names another folder than this installation";
    }
    const std::string name = root.filename().string();
    // A root ending in a slash has an empty filename, and no sibling names can be built from that.
    if (name.empty() || name == "." || name == "..") {
        return "it names another folder than this installation";
    }
    const fs::path folder = root.parent_path();
    // For a root of /opt/app, `incoming` may be /opt/.app.new.4711, with one to ten digits at the
    // end; /opt/.app.new.47a is refused. `restore` leaves `incoming` empty, which passes too.
    const std::string newPrefix = "." + name + ".new.";
    const std::string incoming = entry.incoming.filename().string();
    const bool ownIncoming = entry.incoming.empty() ||
                             (entry.incoming.parent_path() == folder && incoming.starts_with(newPrefix) &&
                              isDigits(std::string_view(incoming).substr(newPrefix.size())));
    if (!ownIncoming || entry.previous != UpdateFolderExchange::previousCopyPath(root)) {
        return "it names a folder an install does not make";
    }
    if ((!entry.incoming.empty() && !isAbsentOrRealFolder(entry.incoming)) ||
        !isAbsentOrRealFolder(entry.previous)) {
        return "a copy beside the installation is not a real folder";
    }
    return std::nullopt;
}

}  // namespace

fs::path path(const fs::path& privateFolder) {
    return privateFolder / "swap-journal";
}

void write(const fs::path& privateFolder, const Entry& entry) {
    std::string name;
    for (const auto& [phase, text] : phaseNames) {
        if (phase == entry.phase) {
            name = text;
        }
    }
    std::ostringstream text;
    text << "phase " << name << "\n"
         << "root " << hex(entry.root.string()) << "\n"
         << "incoming " << hex(entry.incoming.string()) << "\n"
         << "previous " << hex(entry.previous.string()) << "\n"
         << "new " << entry.newDevice << " " << entry.newInode << "\n"
         << "status " << entry.exitStatus << "\n";
    const fs::path file = path(privateFolder);
    // The old journal stays in place until the rename, and the new bytes are synced before it, so
    // an interruption leaves one entry or the other. A short write is not renamed in.
    const fs::path temporary = file.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::string bytes = text.str();
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::fsync(fd);
    ::close(fd);
    if (written && ::rename(temporary.c_str(), file.c_str()) == 0) {
        syncFolder(privateFolder);
    }
}

std::optional<Entry> read(const fs::path& privateFolder) {
    const JournalText text = readText(privateFolder);
    return text.bytes ? parse(*text.bytes) : std::nullopt;
}

void remove(const fs::path& privateFolder) {
    // unlink takes the name only: a link goes, never what it points to; a folder in the journal's
    // place is left, and refused again at the next start.
    ::unlink(path(privateFolder).c_str());
    syncFolder(privateFolder);
}

std::optional<Outcome> complete(const fs::path& privateFolder, const std::optional<fs::path>& installedRoot,
                                const StepHook& hook) {
    const JournalText text = readText(privateFolder);
    if (text.absent) {
        return std::nullopt;
    }
    // The journal goes as well, since left in place it would be refused again at the next start.
    const auto refuse = [&privateFolder](const std::string& why) {
        UpdateSwapJournal::remove(privateFolder);
        return Outcome{true, "Update swap journal refused (" + why + "); nothing was moved or removed"};
    };
    if (!text.bytes) {
        return refuse(text.problem);
    }
    const std::optional<Entry> entry = parse(*text.bytes);
    if (!entry) {
        return refuse("it does not read");
    }
    if (const auto problem = foreignPath(*entry, installedRoot)) {
        return refuse(*problem);
    }
    std::error_code ignored;
    std::string done;
    switch (entry->phase) {
        // `root` is not touched in this phase, so the half-made `incoming` can go.
        case Phase::copying:
            fs::remove_all(entry->incoming, ignored);
            done = "removed an unfinished copy of an update";
            break;
        case Phase::exchanging:
            // If `root` does not have the recorded inode, the exchange never took place and
            // `incoming` is the new copy, to be dropped. If it does, the copies have changed
            // places and `incoming` holds the replaced one, which the next case keeps.
            if (!holdsNewCopy(*entry, entry->root)) {
                fs::remove_all(entry->incoming, ignored);
                done = "the update had not been swapped in; the installed copy stays";
                break;
            }
            [[fallthrough]];
        case Phase::keeping:
            keepReplacedCopy(*entry, hook);
            done = "finished swapping in an update";
            break;
        // `done` stays empty here, so the caller gets none even when a leftover copy was moved.
        case Phase::launched:
            keepReplacedCopy(*entry, hook);
            break;
        case Phase::restoring:
            if (holdsNewCopy(*entry, entry->root)) {
                // The previous copy never came back: the new one stays, the previous one too.
                done = "the previous version was not restored; the new version stays installed";
                break;
            }
            // Back in place: the failed copy (at `previous` now) goes, and the restored copy hears
            // why.
            fs::remove_all(entry->previous, ignored);
            step(hook, "removed failed copy");
            reportRestored(privateFolder, entry->exitStatus);
            step(hook, "reported");
            done = "finished restoring the previous version";
            break;
    }
    // Removed only after the steps: if the process ends before this line, the next start repeats
    // the case, and folders already moved or removed are passed over.
    UpdateSwapJournal::remove(privateFolder);
    if (done.empty()) {
        return std::nullopt;
    }
    return Outcome{false, "Update swap journal: " + done};
}

// Both copies must be real folders before anything is written. The entry records the identity of
// the failed copy, found at `root`, so that `complete` can tell whether the exchange took place.
// `complete` then removes that copy from `previous` and leaves the result. Its outcome is not
// looked at: after the exchange the previous copy is back, and that is what true means.
bool restore(const fs::path& privateFolder, const fs::path& root, const fs::path& previous, int exitStatus,
             const StepHook& hook) {
    const auto newCopy = identity(root);
    if (previous != UpdateFolderExchange::previousCopyPath(root) || !newCopy || !identity(previous)) {
        return false;
    }
    Entry entry;
    entry.phase = Phase::restoring;
    entry.root = root;
    entry.previous = previous;
    entry.newDevice = newCopy->first;
    entry.newInode = newCopy->second;
    entry.exitStatus = exitStatus;
    write(privateFolder, entry);
    step(hook, "journal written");
    if (!UpdateFolderExchange::exchangeAtomically(previous, root)) {
        // Nothing has moved, so the entry must not outlive the attempt.
        UpdateSwapJournal::remove(privateFolder);
        return false;
    }
    syncFolder(root.parent_path());
    step(hook, "exchanged");
    complete(privateFolder, root, hook);
    return true;
}

// The swap script starts the restored program only on exit code 0; 1 means not restored and 2 a
// wrong number of arguments. The count of 6 is the program name, the command and its four values.
std::optional<int> runHelperCommand(int argc, const char* const* argv) {
    if (argc < 2 || std::string_view(argv[1]) != restoreArgument) {
        return std::nullopt;
    }
    if (argc != 6) {
        return 2;
    }
    int status = 0;
    // A status that is not a number leaves 0, as from_chars does not touch the value then.
    const std::string_view text(argv[5]);
    std::from_chars(text.data(), text.data() + text.size(), status);
    return restore(argv[2], argv[3], argv[4], status) ? 0 : 1;
}

}  // namespace glimmet::UpdateSwapJournal
