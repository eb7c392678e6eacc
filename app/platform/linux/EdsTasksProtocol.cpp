/*
 * Turns the helper's JSON answer into the store's lists, and a reminder into the JSON request the
 * helper reads. Both keep no state between calls; an answer of the wrong shape gives no lists,
 * while a single bad entry is passed over.
 */
#include "app/platform/linux/EdsTasksProtocol.h"

#include <nlohmann/json.hpp>

namespace glimmet::EdsTasksProtocol {

std::optional<RemindersStore::Lists> parseLists(std::string_view output) {
    // With exceptions switched off, text that is not JSON comes back as a discarded value instead
    // of a throw.
    const nlohmann::json answer = nlohmann::json::parse(output, nullptr, false);
    if (answer.is_discarded() || !answer.is_object() || !answer.contains("lists") ||
        !answer["lists"].is_array()) {
        return std::nullopt;
    }
    RemindersStore::Lists lists;
    for (const nlohmann::json& entry : answer["lists"]) {
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) {
            continue;
        }
        RemindersStore::List list;
        list.id = entry["id"].get<std::string>();
        if (const auto title = entry.find("title"); title != entry.end() && title->is_string()) {
            list.title = title->get<std::string>();
        }
        if (const auto writable = entry.find("writable"); writable != entry.end() && writable->is_boolean()) {
            list.allowsContentModifications = writable->get<bool>();
        }
        lists.lists.push_back(std::move(list));
    }
    // The default is named by id and looked up among the entries kept above, so an id that matches
    // none of them leaves defaultList untouched.
    if (const auto fallback = answer.find("default"); fallback != answer.end() && fallback->is_string()) {
        const std::string id = fallback->get<std::string>();
        for (const RemindersStore::List& list : lists.lists) {
            if (list.id == id) {
                lists.defaultList = list;
            }
        }
    }
    return lists;
}

std::string addRequest(const RemindersStore::Reminder& reminder) {
    nlohmann::json request{{"list", reminder.listId}, {"title", reminder.title}};
    if (reminder.notes) {
        request["notes"] = *reminder.notes;
    }
    // By default dump throws on invalid UTF-8; this handler writes U+FFFD there instead.
    return request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace glimmet::EdsTasksProtocol
