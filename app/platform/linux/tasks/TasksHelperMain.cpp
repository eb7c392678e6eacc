// glimmet-tasks: the one program that links Evolution Data Server's calendar library. Glimmet runs it
// as a child process for each look at the desktop's task lists, so the running program loads none of
// it and a hung service costs a child, never the program.
//
//   glimmet-tasks lists   prints {"lists": [{"id", "title", "writable"}…], "default": id or null}
//   glimmet-tasks add     reads {"list", "title", "notes"?} and prints {"uid"} of the new task; a
//                         text holding a NUL, or a request over 1 MiB, is refused whole
//
// Exit status 0 on success, 2 when no task list service answers on the session bus, 3 when the service
// answers but has no task list (`lists` prints its empty answer too), 1 for any other failure, with
// the reason on standard error. Nothing of the task's text is ever printed.
#include <libecal/libecal.h>

#include <array>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/platform/linux/EdsTasksProtocol.h"
#include "app/platform/linux/tasks/CalendarLeakSuppressions.h"

namespace {

using glimmet::EdsTasksProtocol::exitFailed;
using glimmet::EdsTasksProtocol::exitNoLists;
using glimmet::EdsTasksProtocol::exitUnreachable;

// Lists are opened without waiting for their backend to report itself connected (the library's
// "do not wait" value): a local list never does, and a remote one keeps what is written until it is
// online again.
constexpr guint32 connectWaitSeconds = static_cast<guint32>(-1);

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

int fail(int status, const std::string& reason) {
    std::cerr << reason << '\n';
    return status;
}

std::string describe(const GError* error) {
    return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

// The registry is made even where its service cannot start (the bus has no owner for its name): it
// then knows no source at all, where a running service always has its built-in ones.
GObjectPtr<ESourceRegistry> connectRegistry(ErrorPtr& failure) {
    GError* error = nullptr;
    GObjectPtr<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &error));
    failure.reset(error);
    if (!registry) {
        return registry;
    }
    GList* sources = e_source_registry_list_sources(registry.get(), nullptr);
    const bool answering = sources != nullptr;
    g_list_free_full(sources, g_object_unref);
    if (!answering) {
        failure.reset(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                          "the source registry of evolution-data-server does not answer"));
        registry.reset();
    }
    return registry;
}

GObjectPtr<ECalClient> openTaskList(ESource* source, ErrorPtr& failure) {
    GError* error = nullptr;
    EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS, connectWaitSeconds,
                                                nullptr, &error);
    failure.reset(error);
    return GObjectPtr<ECalClient>(client != nullptr ? E_CAL_CLIENT(client) : nullptr);
}

int listTaskLists() {
    ErrorPtr error;
    const GObjectPtr<ESourceRegistry> registry = connectRegistry(error);
    if (!registry) {
        return fail(exitUnreachable, describe(error.get()));
    }
    nlohmann::json lists = nlohmann::json::array();
    GList* sources = e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_TASK_LIST);
    for (GList* item = sources; item != nullptr; item = item->next) {
        auto* source = static_cast<ESource*>(item->data);
        ErrorPtr openError;
        const GObjectPtr<ECalClient> client = openTaskList(source, openError);
        const bool writable = client && !e_client_is_readonly(E_CLIENT(client.get()));
        const gchar* title = e_source_get_display_name(source);
        lists.push_back({{"id", e_source_get_uid(source)},
                         {"title", title != nullptr ? title : ""},
                         {"writable", writable}});
    }
    g_list_free_full(sources, g_object_unref);
    nlohmann::json answer{{"lists", lists}, {"default", nullptr}};
    if (lists.empty()) {
        std::cout << answer.dump() << '\n';
        return fail(exitNoLists, "the task list service has no enabled task list");
    }
    if (const GObjectPtr<ESource> fallback(e_source_registry_ref_default_task_list(registry.get()));
        fallback) {
        answer["default"] = e_source_get_uid(fallback.get());
    }
    std::cout << answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return 0;
}

// Far more than Glimmet sends (it caps a reminder's title and notes): a larger request is refused
// before it is read whole.
constexpr std::size_t maxRequestBytes = 1024 * 1024;

bool holdsNul(const nlohmann::json& value) {
    return value.is_string() && value.get_ref<const std::string&>().find('\0') != std::string::npos;
}

std::optional<nlohmann::json> readRequest() {
    std::string input;
    std::array<char, 64 * 1024> buffer{};
    while (std::cin.read(buffer.data(), buffer.size()) || std::cin.gcount() > 0) {
        input.append(buffer.data(), static_cast<std::size_t>(std::cin.gcount()));
        if (input.size() > maxRequestBytes) {
            return std::nullopt;
        }
    }
    nlohmann::json request = nlohmann::json::parse(input, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("list") ||
        !request["list"].is_string() || !request.contains("title") || !request["title"].is_string()) {
        return std::nullopt;
    }
    // The calendar library ends a text at its first NUL: the rest would be lost without a word.
    if (holdsNul(request["title"]) || (request.contains("notes") && holdsNul(request["notes"]))) {
        return std::nullopt;
    }
    return request;
}

int addTask() {
    const std::optional<nlohmann::json> request = readRequest();
    if (!request) {
        return fail(exitFailed, "unreadable request");
    }
    ErrorPtr error;
    const GObjectPtr<ESourceRegistry> registry = connectRegistry(error);
    if (!registry) {
        return fail(exitUnreachable, describe(error.get()));
    }
    const std::string listId = (*request)["list"].get<std::string>();
    const GObjectPtr<ESource> source(e_source_registry_ref_source(registry.get(), listId.c_str()));
    if (!source || !e_source_has_extension(source.get(), E_SOURCE_EXTENSION_TASK_LIST)) {
        return fail(exitFailed, "the task list is gone");
    }
    const GObjectPtr<ECalClient> client = openTaskList(source.get(), error);
    if (!client) {
        return fail(exitFailed, describe(error.get()));
    }

    const GObjectPtr<ICalComponent> task(i_cal_component_new_vtodo());
    const GCharPtr uid(e_util_generate_uid());
    i_cal_component_set_uid(task.get(), uid.get());
    i_cal_component_set_summary(task.get(), (*request)["title"].get<std::string>().c_str());
    if (const auto notes = request->find("notes"); notes != request->end() && notes->is_string()) {
        i_cal_component_set_description(task.get(), notes->get<std::string>().c_str());
    }
    i_cal_component_set_status(task.get(), I_CAL_STATUS_NEEDSACTION);
    const GObjectPtr<ICalTime> now(i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone()));
    i_cal_component_set_dtstamp(task.get(), now.get());
    i_cal_component_take_property(task.get(), i_cal_property_new_created(now.get()));

    gchar* created = nullptr;
    GError* createError = nullptr;
    if (!e_cal_client_create_object_sync(client.get(), task.get(), E_CAL_OPERATION_FLAG_NONE, &created,
                                         nullptr, &createError)) {
        const ErrorPtr owned(createError);
        return fail(exitFailed, describe(owned.get()));
    }
    const GCharPtr createdUid(created);
    std::cout << nlohmann::json{{"uid", created != nullptr ? created : uid.get()}}.dump() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc == 2 ? argv[1] : "";
    if (command == glimmet::EdsTasksProtocol::listsCommand) {
        return listTaskLists();
    }
    if (command == glimmet::EdsTasksProtocol::addCommand) {
        return addTask();
    }
    return fail(exitFailed, "usage: glimmet-tasks lists | add");
}
