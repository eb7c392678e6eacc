#pragma once

#include <string>
#include <string_view>
#include <vector>

// The Reminders drawer: whether reminders can be reached at all, the list picker's entries and the
// status line. Reminders go into the desktop's task lists; a desktop without a task list service
// gets what to install instead.
namespace glimmet::RemindersDrawerModel {

// `checking`: the service is being asked and has not answered yet; `noLists`: it answered without a
// single task list.
enum class Access { unavailable, checking, notAuthorized, noLists, granted };
Access access(bool serviceAvailable, bool authorized, bool checking = false, bool hasLists = true);

struct PickerEntry {
    std::string title;
    // What choosing the entry stores; "" is the system's default list.
    std::string tag;
    bool operator==(const PickerEntry&) const = default;
};

// The stored name as the picker selects it: trimmed.
std::string selectedListName(std::string_view storedName);
// A saved name that is not among the loaded lists (exact comparison).
bool isSelectedListMissing(const std::vector<std::string>& lists, std::string_view storedName);
std::vector<PickerEntry> pickerEntries(const std::vector<std::string>& lists, std::string_view storedName,
                                       bool isChineseUI);

std::string statusText(std::size_t listCount, bool isChineseUI);
std::string unavailableTitle(bool isChineseUI);
std::string unavailableDescription(bool isChineseUI);
std::string noListsTitle(bool isChineseUI);
std::string noListsDescription(bool isChineseUI);
std::string checkingText(bool isChineseUI);
std::string accessNotice(bool granted, bool isChineseUI);
std::string refreshedNotice(bool isChineseUI);

}  // namespace glimmet::RemindersDrawerModel
