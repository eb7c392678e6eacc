#pragma once

#include <filesystem>
#include <string>

// Where the copies of an installation stand beside it, and the one-step exchange of two folders:
// what the swap into place (UpdateBundleSwap) and its journal's completion (UpdateSwapJournal)
// both need, below both of them.
namespace glimmet::UpdateFolderExchange {

// ".<name><suffix>" beside `root`.
std::filesystem::path besideRoot(const std::filesystem::path& root, const std::string& suffix);

// ".<name>.previous" beside `root`.
std::filesystem::path previousCopyPath(const std::filesystem::path& root);

// Swaps the two entries' names in one step; false with errno set when the file system cannot.
bool exchangeAtomically(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace glimmet::UpdateFolderExchange
