/*
 * Replaces an installed folder with a staged copy and keeps the replaced folder as a fallback.
 * installBeside copies the staged folder to a hidden sibling of the root, exchanges the two names
 * with one call and then moves the old folder to the previous-copy name, recording a journal phase
 * around these stages. restore is the reverse exchange, for when the replaced copy has to come
 * back. A copy or exchange that fails surfaces as installExtractionFailed with the system's error
 * text.
 */
#include "app/update/UpdateBundleSwap.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/update/UpdateValidationError.h"

namespace glimmet::UpdateBundleSwap {
namespace {

namespace fs = std::filesystem;
using UpdateFolderExchange::besideRoot;

// Takes the error number as a parameter because a caller may run more system calls before
// reporting, and those can overwrite errno.
[[noreturn]] void failSwap(const std::string& what, int error) {
    throw UpdateValidationError::installExtractionFailed(what + " (" + std::strerror(error) + ")");
}

// first <-> second in one step. On failure both are as they were.
void swapNames(const fs::path& first, const fs::path& second) {
    if (!exchangeAtomically(first, second)) {
        failSwap("Cannot swap the new copy into place", errno);
    }
}

void step(const UpdateSwapJournal::StepHook& hook, std::string_view name) {
    if (hook) {
        hook(name);
    }
}

}  // namespace

void exchangeByRenames(const fs::path& first, const fs::path& second, const fs::path& parking) {
    if (::rename(second.c_str(), parking.c_str()) != 0) {
        failSwap("Cannot move the installed copy aside", errno);
    }
    if (::rename(first.c_str(), second.c_str()) != 0) {
        // Saved first, as the rename that puts the parked copy back can change errno.
        const int error = errno;
        ::rename(parking.c_str(), second.c_str());
        failSwap("Cannot move the new copy into place", error);
    }
    if (::rename(parking.c_str(), first.c_str()) != 0) {
        failSwap("Cannot keep the replaced copy", errno);
    }
}

fs::path installBeside(const fs::path& staged, const fs::path& root,
                       const std::optional<fs::path>& journalFolder,
                       const UpdateSwapJournal::StepHook& hook) {
    const std::string pid = std::to_string(::getpid());
    UpdateSwapJournal::Entry entry;
    entry.root = root;
    // The process id keeps the names of two processes apart: root /opt/app and process 42 give
    // /opt/.app.new.42.
    entry.incoming = besideRoot(root, ".new." + pid);
    entry.previous = previousCopyPath(root);
    const auto journal = [&](UpdateSwapJournal::Phase phase) {
        entry.phase = phase;
        if (journalFolder) {
            UpdateSwapJournal::write(*journalFolder, entry);
        }
    };
    const fs::path& incoming = entry.incoming;
    journal(UpdateSwapJournal::Phase::copying);
    std::error_code error;
    // Clears what an earlier process with the same id may have left, so that the copy does not
    // merge into it.
    fs::remove_all(incoming, error);
    fs::copy(staged, incoming, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    struct stat info {};
    if (error || ::lstat(incoming.c_str(), &info) != 0) {
        std::error_code ignored;
        fs::remove_all(incoming, ignored);
        if (journalFolder) {
            UpdateSwapJournal::remove(*journalFolder);
        }
        failSwap("Cannot copy the new version beside the installed one", error ? error.value() : errno);
    }
    step(hook, "copied");
    // An exchange changes names, not inodes, so device and inode identify the new folder under
    // either name.
    entry.newDevice = static_cast<std::uint64_t>(info.st_dev);
    entry.newInode = static_cast<std::uint64_t>(info.st_ino);
    journal(UpdateSwapJournal::Phase::exchanging);
    step(hook, "journal exchanging");
    try {
        swapNames(incoming, root);
    } catch (...) {
        std::error_code ignored;
        // The failed exchange left both names as they were, so this deletes the new copy and not
        // the installed one.
        fs::remove_all(incoming, ignored);
        if (journalFolder) {
            UpdateSwapJournal::remove(*journalFolder);
        }
        throw;
    }
    step(hook, "exchanged");
    // `incoming` now holds the replaced copy.
    journal(UpdateSwapJournal::Phase::keeping);
    step(hook, "journal keeping");
    fs::remove_all(entry.previous, error);
    step(hook, "removed older previous copy");
    // rename cannot replace a folder that has contents, so the older copy goes first. If either
    // step fails, the replaced folder stays under its incoming name and that path is returned.
    const bool kept = !error && ::rename(incoming.c_str(), entry.previous.c_str()) == 0;
    step(hook, "kept replaced copy");
    journal(UpdateSwapJournal::Phase::launched);
    return kept ? entry.previous : incoming;
}

void restore(const fs::path& root, const fs::path& previous) {
    // After this the rejected copy bears the previous name, which is why that path is deleted
    // next. A failed exchange throws before anything is removed.
    swapNames(previous, root);
    std::error_code ignored;
    fs::remove_all(previous, ignored);
}

}  // namespace glimmet::UpdateBundleSwap
