#include "app/models/RemindersDrawerModel.h"

#include <algorithm>

#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet::RemindersDrawerModel {
namespace {

std::string remindersPick(bool isChineseUI, std::string_view chinese, std::string_view english) {
    return std::string(isChineseUI ? chinese : english);
}

}  // namespace

Access access(bool serviceAvailable, bool authorized) {
    if (!serviceAvailable) {
        return Access::unavailable;
    }
    return authorized ? Access::granted : Access::notAuthorized;
}

std::string selectedListName(std::string_view storedName) {
    return std::string(unicode::trimWhitespaceAndNewlines(storedName));
}

bool isSelectedListMissing(const std::vector<std::string>& lists, std::string_view storedName) {
    const std::string selected = selectedListName(storedName);
    return !selected.empty() && std::ranges::find(lists, selected) == lists.end();
}

std::vector<PickerEntry> pickerEntries(const std::vector<std::string>& lists, std::string_view storedName,
                                       bool isChineseUI) {
    std::vector<PickerEntry> entries{{remindersPick(isChineseUI, "系统默认列表", "System Default List"), ""}};
    for (const std::string& list : lists) {
        entries.push_back({list, list});
    }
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
    return remindersPick(isChineseUI, "提醒事项在 Linux 上不可用", "Reminders are not available on Linux");
}

std::string unavailableDescription(bool isChineseUI) {
    return remindersPick(isChineseUI,
                         "Linux 没有系统提醒事项服务，提醒事项动作会报告不可用；已保存的清单名称保持不变。",
                         "Linux has no system Reminders service: the Reminders action reports it as "
                         "unavailable. A saved list name is kept.");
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
