#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The steps of swapping an update into place, written down before each is taken, so that a swap
// ended at any moment (killed, power lost) is completed from what is on disk: by the next start of
// the program, or by the helper when it brings the previous copy back. The install path always
// holds a whole copy: the copies change places in one exchange, never by two moves.
namespace glimmet::UpdateSwapJournal {

enum class Phase {
    copying,     // the new copy is being copied beside the installed one (`incoming`)
    exchanging,  // `incoming` and `root` change places
    keeping,     // the replaced copy moves from `incoming` to `previous`
    launched,    // the helper runs: the swap on disk is done
    restoring,   // the new copy failed to start: `previous` and `root` change places back
};

struct Entry {
    Phase phase = Phase::copying;
    std::filesystem::path root;
    std::filesystem::path incoming;
    std::filesystem::path previous;
    // The new copy's folder (device and inode): renames keep it, so it tells which copy is where.
    std::uint64_t newDevice = 0;
    std::uint64_t newInode = 0;
    // The failed start's exit status, while restoring.
    int exitStatus = 0;
    bool operator==(const Entry&) const = default;
};

// Called with a step's name right after it is taken; tests end the process there.
using StepHook = std::function<void(std::string_view step)>;

// A journal larger than this is no journal of ours: three paths of PATH_MAX, written in hexadecimal.
inline constexpr std::size_t maxFileSize = 64 * 1024;

std::filesystem::path path(const std::filesystem::path& privateFolder);
// Written in one step (a temporary file renamed over the old one, then synced).
void write(const std::filesystem::path& privateFolder, const Entry& entry);
// Never blocks and never follows a link: only a small regular file is read. None when there is no
// journal or it does not read.
std::optional<Entry> read(const std::filesystem::path& privateFolder);
// Removes the journal's own name, whatever it is (a link or a pipe goes, never what it points to).
void remove(const std::filesystem::path& privateFolder);

// What `complete` did, for the log.
struct Outcome {
    // The journal named something this installation does not own, or did not read: nothing was
    // moved or removed but the journal itself.
    bool refused = false;
    std::string logLine;
    bool operator==(const Outcome&) const = default;
};

// Takes the steps the journal says are left, then removes it. Only the installation's own folders
// are ever touched: the journal must name `installedRoot` (the root of the running installation;
// none when the program does not run from one, which refuses every journal) and, beside it, the
// hidden copies with the names an install gives them, each a real folder (no link). Run at every
// start, before anything else reads the installed copy. None when there was nothing to do.
std::optional<Outcome> complete(const std::filesystem::path& privateFolder,
                                const std::optional<std::filesystem::path>& installedRoot,
                                const StepHook& hook = {});

// The helper's road when the new copy at `root` cannot start: the previous copy goes back in one
// exchange, the failed one is removed and the result is left for the restored copy to report.
// False when there was nothing to go back to.
bool restore(const std::filesystem::path& privateFolder, const std::filesystem::path& root,
             const std::filesystem::path& previous, int exitStatus, const StepHook& hook = {});

// "--restore-update PRIVATE ROOT PREVIOUS STATUS": the program run by the helper for `restore`.
// The exit code when the arguments are that command, else none (the program starts as usual).
std::optional<int> runHelperCommand(int argc, const char* const* argv);
inline constexpr std::string_view restoreArgument = "--restore-update";

}  // namespace glimmet::UpdateSwapJournal
