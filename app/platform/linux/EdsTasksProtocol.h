#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/platform/RemindersStore.h"

// What Glimmet and its task list helper (glimmet-tasks) say to each other: one command per run,
// JSON on standard input and output, the outcome in the exit status.
namespace glimmet::EdsTasksProtocol {

inline constexpr std::string_view helperName = "glimmet-tasks";
inline constexpr const char* listsCommand = "lists";
inline constexpr const char* addCommand = "add";

inline constexpr int exitFailed = 1;
// No task list service answers on the session bus.
inline constexpr int exitUnreachable = 2;
// The service answers but has no task list to write to.
inline constexpr int exitNoLists = 3;

// The answer of `lists`; none when it does not read.
std::optional<RemindersStore::Lists> parseLists(std::string_view output);
// The request of `add`. Text that is not valid UTF-8 is repaired, never refused.
std::string addRequest(const RemindersStore::Reminder& reminder);

}  // namespace glimmet::EdsTasksProtocol
