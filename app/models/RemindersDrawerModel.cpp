/*
 * Pure functions turn the state of the reminders service and the stored list name into what the
 * drawer shows: an access state, the picker's rows and the texts in Chinese or English. Nothing is
 * kept between calls, so the caller passes the current flags and lists each time. The picker's
 * rows build on the missing-list test, and both trim the stored name through selectedListName, so
 * they agree on which list is selected.
 */
#include "app/models/RemindersDrawerModel.h"

#include <algorithm>

#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet::RemindersDrawerModel {
namespace {

std::string remindersPick(bool isChineseUI, std::string_view chinese, std::string_view english) {
    return std::string(isChineseUI ? chinese : english);
}

}  // namespace

// Granted is tested before the checking flag is looked at, so a refresh with lists already loaded
// does not take the drawer's content away. With service and authorization true, checking with
// lists gives granted, checking without lists gives checking, and no check and no lists gives
// noLists.
Access access(bool serviceAvailable, bool authorized, bool checking, bool hasLists) {
    if (!serviceAvailable) {
        return Access::unavailable;
    }
    if (authorized && hasLists) {
        return Access::granted;
    }
    // An empty list set counts as noLists only when no check is running; before that it may just
    // mean the answer is still due.
    if (authorized) {
        return checking ? Access::checking : Access::noLists;
    }
    return checking ? Access::checking : Access::notAuthorized;
}

std::string selectedListName(std::string_view storedName) {
    return std::string(unicode::trimWhitespaceAndNewlines(storedName));
}

// A name that is blank after trimming stands for the system default and so cannot be missing. A
// stored " Work " matches the list "Work", while "work" does not.
bool isSelectedListMissing(const std::vector<std::string>& lists, std::string_view storedName) {
    const std::string selected = selectedListName(storedName);
    return !selected.empty() && std::ranges::find(lists, selected) == lists.end();
}

std::vector<PickerEntry> pickerEntries(const std::vector<std::string>& lists, std::string_view storedName,
                                       bool isChineseUI) {
    // The default row comes first and does not depend on the lists, so the picker has a row even
    // when nothing was loaded.
    std::vector<PickerEntry> entries{{remindersPick(isChineseUI, "系统默认列表", "System Default List"), ""}};
    for (const std::string& list : lists) {
        entries.push_back({list, list});
    }
    // The lost list gets its own row, so the stored choice can still be displayed as selected.
    // Only the title carries the suffix: with the list "Home" and a stored "Work", the last row
    // reads "Work (Unavailable)" and its tag stays "Work".
    if (isSelectedListMissing(lists, storedName)) {
        const std::string selected = selectedListName(storedName);
        entries.push_back(
            {selected + " (" + remindersPick(isChineseUI, "未找到", "Unavailable") + ")", selected});
    }
    return entries;
}

std::string statusText(std::size_t listCount, bool isChineseUI) {
    const std::string count = std::to_string(listCount);
    return isChineseUI ? "提醒事项权限已就绪 · 已加载 " + count + " 个清单"
                       : "Reminders authorized · " + count + " list(s) available";
}

std::string unavailableTitle(bool isChineseUI) {
    return remindersPick(isChineseUI, "未找到桌面任务列表服务", "No Task List Service on This Desktop");
}

std::string unavailableDescription(bool isChineseUI) {
    return remindersPick(
        isChineseUI,
        "提醒事项会写入桌面的任务列表（Evolution Data Server，Evolution、GNOME 待办和 Errands "
        "共用）。请安装 evolution-data-server 软件包，然后点右侧的刷新；在此之前胶囊和命令面板"
        "不提供「提醒事项」，已保存的设置保持不变。",
        "Reminders are saved in the desktop's task lists (Evolution Data Server, shared by "
        "Evolution, GNOME To Do and Errands). Install the package evolution-data-server, then "
        "press refresh. Until then the capsule and the command palette do not offer "
        "Reminders; your settings are kept.");
}

std::string noListsTitle(bool isChineseUI) {
    return remindersPick(isChineseUI, "桌面任务列表服务中没有任务列表",
                         "No Task List in the Task List Service");
}

std::string noListsDescription(bool isChineseUI) {
    return remindersPick(
        isChineseUI,
        "任务列表服务在运行，但没有启用的任务列表。请在 Evolution 或 GNOME 待办中创建或启用一个，"
        "然后点右侧的刷新；在此之前胶囊和命令面板不提供「提醒事项」。",
        "The task list service runs but has no enabled task list. Create or enable one in "
        "Evolution or GNOME To Do, then press refresh. Until then the capsule and the command "
        "palette do not offer Reminders.");
}

std::string checkingText(bool isChineseUI) {
    return remindersPick(isChineseUI, "正在检查桌面任务列表…", "Checking the desktop's task lists…");
}

std::string accessNotice(bool granted, bool isChineseUI) {
    if (granted) {
        return remindersPick(isChineseUI, "提醒事项权限已授权", "Reminders access granted");
    }
    return remindersPick(isChineseUI, "未获得提醒事项权限，请在系统设置中开启",
                         "Reminders access denied — enable it in system settings");
}

std::string refreshedNotice(bool isChineseUI) {
    return remindersPick(isChineseUI, "已刷新提醒清单列表", "Reminder lists refreshed");
}

}  // namespace glimmet::RemindersDrawerModel
