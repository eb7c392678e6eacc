#pragma once

#include <filesystem>
#include <optional>

#include "app/update/UpdateFolderExchange.h"
#include "app/update/UpdateSwapJournal.h"

// Puts an unpacked bundle in the place of the installed one while the program still runs (Linux
// keeps the open files of the running copy). The replaced folder stays beside it, hidden, as the
// copy a failed start goes back to.
namespace glimmet::UpdateBundleSwap {

// ".<name>.previous" beside `root` (UpdateFolderExchange).
using UpdateFolderExchange::previousCopyPath;

// Copies `staged` beside `root` and exchanges the two in one step; the replaced folder then takes
// the place of an earlier previous copy. Each step is written to the journal in `journalFolder`
// first, so that the next start completes a swap that was cut short. A file system that cannot
// exchange two folders in one step is refused: with moves, a swap cut short would leave nothing at
// `root`. Returns where the replaced folder now is. Throws installExtractionFailed; `root` is then
// as it was.
std::filesystem::path installBeside(const std::filesystem::path& staged, const std::filesystem::path& root,
                                    const std::optional<std::filesystem::path>& journalFolder = std::nullopt,
                                    const UpdateSwapJournal::StepHook& hook = {});

// Exchanges the previous copy back into place and removes the rejected one. Throws
// installExtractionFailed.
void restore(const std::filesystem::path& root, const std::filesystem::path& previous);

// Swaps the two entries' names in one step (UpdateFolderExchange).
using UpdateFolderExchange::exchangeAtomically;

// The same with three renames through `parking`, for file systems that cannot exchange. Throws
// installExtractionFailed; when the new entry cannot be moved into place the old one goes back.
void exchangeByRenames(const std::filesystem::path& first, const std::filesystem::path& second,
                       const std::filesystem::path& parking);

}  // namespace glimmet::UpdateBundleSwap
