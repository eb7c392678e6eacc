// Reminders into a real Evolution Data Server: the test starts the source registry and the calendar
// factory on the private session bus of run-under-xvfb, with their configuration, data and caches in
// a temporary folder (never a person's own lists), saves a selection through the reminders executor
// and the glimmet-tasks helper, and reads the task back with the service's own library.
#include <gtest/gtest.h>
#include <libecal/libecal.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include "app/executors/RemindersExecutor.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/linux/ChildProcess.h"
#include "app/platform/linux/EdsRemindersStore.h"
#include "app/platform/linux/EdsTasksProtocol.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/tasks/CalendarLeakSuppressions.h"
#include "tests/app/platform/HandOverScheduler.h"
#include "tests/support/BusWithoutServices.h"

namespace glimmet {
namespace {

using testing_support::HandOverScheduler;

constexpr int remindersWaitMs = 20000;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A task as the service keeps it.
struct StoredTask {
    std::string summary;
    std::optional<std::string> description;
    bool hasDue = false;
};

// Every task of the default task list, read with the service's own client library.
std::vector<StoredTask> tasksOfTheDefaultList() {
    GError* error = nullptr;
    const GObjectPtr<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &error));
    if (!registry) {
        ADD_FAILURE() << (error != nullptr ? error->message : "no registry");
        g_clear_error(&error);
        return {};
    }
    const GObjectPtr<ESource> list(e_source_registry_ref_default_task_list(registry.get()));
    // Without waiting for the list to call itself connected: a local one never does (as the helper
    // opens them).
    EClient* client = e_cal_client_connect_sync(list.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS,
                                                static_cast<guint32>(-1), nullptr, &error);
    if (client == nullptr) {
        ADD_FAILURE() << (error != nullptr ? error->message : "no client");
        g_clear_error(&error);
        return {};
    }
    const GObjectPtr<ECalClient> tasks(E_CAL_CLIENT(client));
    GSList* components = nullptr;
    if (!e_cal_client_get_object_list_as_comps_sync(tasks.get(), "#t", &components, nullptr, &error)) {
        ADD_FAILURE() << (error != nullptr ? error->message : "no objects");
        g_clear_error(&error);
        return {};
    }
    std::vector<StoredTask> found;
    for (GSList* item = components; item != nullptr; item = item->next) {
        ICalComponent* task = e_cal_component_get_icalcomponent(static_cast<ECalComponent*>(item->data));
        StoredTask stored;
        stored.summary =
            i_cal_component_get_summary(task) != nullptr ? i_cal_component_get_summary(task) : "";
        if (const char* description = i_cal_component_get_description(task); description != nullptr) {
            stored.description = description;
        }
        const GObjectPtr<ICalProperty> due(i_cal_component_get_first_property(task, I_CAL_DUE_PROPERTY));
        stored.hasDue = due != nullptr;
        found.push_back(std::move(stored));
    }
    e_util_free_nullable_object_slist(components);
    return found;
}

class RemindersDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through run-under-xvfb";
        // The service and every child of this test keep their lists here.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
        }
        startService(QStringLiteral("/usr/libexec/evolution-source-registry"),
                     QStringLiteral("org.gnome.evolution.dataserver.Sources5"));
        startService(QStringLiteral("/usr/libexec/evolution-calendar-factory"),
                     QStringLiteral("org.gnome.evolution.dataserver.Calendar8"));
    }

    void TearDown() override {
        for (auto& service : services) {
            service->terminate();
            if (!service->waitForFinished(remindersWaitMs)) {
                service->kill();
                service->waitForFinished(remindersWaitMs);
            }
        }
    }

    void startService(const QString& program, const QString& busName) {
        auto service = std::make_unique<QProcess>();
        service->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service->start(program, {});
        ASSERT_TRUE(service->waitForStarted(remindersWaitMs)) << program.toStdString();
        services.push_back(std::move(service));
        const QDeadlineTimer deadline(remindersWaitMs);
        while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(busName)) {
            ASSERT_FALSE(deadline.hasExpired()) << busName.toStdString() << " never appeared";
            QThread::msleep(50);
        }
    }

    EdsRemindersStore makeStore() {
        return EdsRemindersStore(GLIMMET_TASKS_HELPER, scheduler,
                                 [] { return std::make_shared<ThreadSerialQueue>("test.tasks"); });
    }

    ActionExecutionResult addReminder(RemindersStore& store, const std::string& text) {
        FakeHapticPerformer haptic;
        ThreadSerialQueue textQueue("test.reminders");
        RemindersExecutor executor({store, haptic, textQueue, scheduler});
        ActionDescriptor action;
        action.kind = ActionKind::reminders;
        SelectionContext context;
        context.text = text;
        std::optional<ActionExecutionResult> result;
        executor.execute(ActionExecutionRequest{action, context, {}, AppConfig{}},
                         [&result](ActionExecutionResult got) { result = std::move(got); });
        while (!result && scheduler.runNext(std::chrono::milliseconds(remindersWaitMs))) {
        }
        EXPECT_TRUE(result.has_value());
        return result.value_or(ActionExecutionResult::failure("no answer"));
    }

    QTemporaryDir home;
    HandOverScheduler scheduler;
    std::vector<std::unique_ptr<QProcess>> services;
};

TEST_F(RemindersDesktopTest, ASelectionBecomesATaskInTheDefaultList) {
    EdsRemindersStore store = makeStore();
    const ActionExecutionResult result = addReminder(store, "\r\n  Buy milk  \r\n\r\n2 litres\nskimmed");
    const auto* success = result.asSuccess();
    ASSERT_NE(success, nullptr) << result.message();
    // The service's own default list, under its own name.
    EXPECT_TRUE(success->message.starts_with("已添加到「")) << success->message;
    EXPECT_EQ(store.service(), EdsRemindersStore::Service::answering);

    const std::vector<StoredTask> tasks = tasksOfTheDefaultList();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].summary, "Buy milk");
    EXPECT_EQ(tasks[0].description, "2 litres\nskimmed");
    // The reminder carries a title and notes only: no due date.
    EXPECT_FALSE(tasks[0].hasDue);

    // A one-line selection has no notes; a named list that is missing falls back to the default.
    EXPECT_NE(addReminder(store, "Call Anna").asSuccess(), nullptr);
    const std::vector<StoredTask> after = tasksOfTheDefaultList();
    ASSERT_EQ(after.size(), 2u);
    const auto call = std::ranges::find(after, std::string("Call Anna"), &StoredTask::summary);
    ASSERT_NE(call, after.end());
    EXPECT_EQ(call->description, std::nullopt);
}

// The service ends a text at its first NUL: the executor refuses such a selection, and the helper
// refuses a request that holds one, so nothing is ever saved cut without a word. A 10 MB selection
// is saved cut to what a reminder keeps, with a note that says so.
TEST_F(RemindersDesktopTest, ANulIsRefusedAndAHugeSelectionIsSavedCutWithANote) {
    EdsRemindersStore store = makeStore();
    const ActionExecutionResult refused = addReminder(store, std::string("before\0after", 12));
    ASSERT_NE(refused.asFailure(), nullptr);
    EXPECT_EQ(refused.message(), "选中的文本含有空字符，无法添加到提醒事项");

    ChildProcess::Plan plan;
    plan.executablePath = GLIMMET_TASKS_HELPER;
    plan.arguments = {EdsTasksProtocol::addCommand};
    for (const char* request :
         {R"({"list":"x","title":"before\u0000after"})", R"({"list":"x","title":"t","notes":"a\u0000b"})"}) {
        plan.standardInput = request;
        const ChildProcess::Outcome outcome = ChildProcess::run(plan);
        EXPECT_EQ(outcome.exitCode, EdsTasksProtocol::exitFailed) << request;
        EXPECT_NE(outcome.standardError.find("unreadable request"), std::string::npos)
            << outcome.standardError;
    }

    std::string huge = "Read this\n";
    while (huge.size() < 10 * 1000 * 1000) {
        huge += "A long line of the selection that goes on and on. ";
    }
    const ActionExecutionResult saved = addReminder(store, huge);
    ASSERT_NE(saved.asSuccess(), nullptr) << saved.message();
    EXPECT_TRUE(saved.message().ends_with("（文本过长，只保存了开头部分）")) << saved.message();
    // The only task: nothing of the refused ones was saved.
    const std::vector<StoredTask> tasks = tasksOfTheDefaultList();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].summary, "Read this");
    ASSERT_TRUE(tasks[0].description.has_value());
    EXPECT_LE(tasks[0].description->size(), RemindersExecutor::maxNotesCharacters + 200);
    EXPECT_TRUE(tasks[0].description->ends_with("（选中的文本过长，其余部分未保存到这条提醒。）"));
}

// Every task list of the service switched off or on, as a person does in Evolution.
void setTaskListsEnabled(bool enabled) {
    GError* error = nullptr;
    const GObjectPtr<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &error));
    ASSERT_TRUE(registry) << (error != nullptr ? error->message : "no registry");
    GList* lists = e_source_registry_list_sources(registry.get(), E_SOURCE_EXTENSION_TASK_LIST);
    for (GList* item = lists; item != nullptr; item = item->next) {
        auto* source = static_cast<ESource*>(item->data);
        if (e_source_get_enabled(source) != enabled) {
            e_source_set_enabled(source, enabled ? TRUE : FALSE);
            ASSERT_TRUE(e_source_write_sync(source, nullptr, &error)) << error->message;
        }
    }
    g_list_free_full(lists, g_object_unref);
}

// Turns the event loop, which the store's answers and the bus's signals come through, until
// `condition` holds or `limitMs` passed.
bool spinUntil(const std::function<bool()>& condition, int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The service runs, but every task list is switched off: the helper says so apart from no service,
// the store keeps the service as there, and a reminder asks for a list to be made.
TEST_F(RemindersDesktopTest, AServiceWithoutListsIsToldApart) {
    ASSERT_NO_FATAL_FAILURE(setTaskListsEnabled(false));
    ChildProcess::Plan plan;
    plan.executablePath = GLIMMET_TASKS_HELPER;
    plan.arguments = {EdsTasksProtocol::listsCommand};
    const ChildProcess::Outcome outcome = ChildProcess::run(plan);
    EXPECT_EQ(outcome.exitCode, EdsTasksProtocol::exitNoLists) << outcome.standardError;

    EdsRemindersStore store = makeStore();
    const ActionExecutionResult result = addReminder(store, "Buy milk");
    ASSERT_NE(result.asFailure(), nullptr) << result.message();
    EXPECT_TRUE(result.message().starts_with("桌面任务列表服务中还没有任务列表")) << result.message();
    EXPECT_EQ(store.service(), EdsRemindersStore::Service::answeringWithoutLists);
    EXPECT_TRUE(store.isAvailable());
    EXPECT_FALSE(store.hasLists());
}

// Seen: the only task list switched off while the program ran, and every surface said "Available"
// until a Remind was tried. The store hears the service tell of the change and asks again: it reads
// no list within seconds, and the list again once it is switched back on, nothing tried meanwhile.
TEST_F(RemindersDesktopTest, AListSwitchedOffOrOnIsHeardWithinSeconds) {
    QtScheduler mainThread;
    EdsRemindersStore store(GLIMMET_TASKS_HELPER, mainThread,
                            [] { return std::make_shared<ThreadSerialQueue>("test.tasks"); });
    int told = 0;
    store.setServiceObserver([&told] { ++told; });
    bool refreshed = false;
    store.refresh([&refreshed] { refreshed = true; });
    ASSERT_TRUE(spinUntil([&] { return refreshed; }, remindersWaitMs));
    ASSERT_EQ(store.service(), EdsRemindersStore::Service::answering);
    ASSERT_EQ(told, 1);

    ASSERT_NO_FATAL_FAILURE(setTaskListsEnabled(false));
    EXPECT_TRUE(spinUntil(
        [&] { return store.service() == EdsRemindersStore::Service::answeringWithoutLists; }, 10000));
    EXPECT_FALSE(store.hasLists());
    EXPECT_EQ(told, 2);

    ASSERT_NO_FATAL_FAILURE(setTaskListsEnabled(true));
    EXPECT_TRUE(spinUntil([&] { return store.service() == EdsRemindersStore::Service::answering; }, 10000));
    EXPECT_TRUE(store.hasLists());
    store.shutDown();
}

TEST_F(RemindersDesktopTest, TheSettingsSeeTheListsOfTheService) {
    EdsRemindersStore store = makeStore();
    std::optional<std::vector<std::string>> names;
    store.refresh([&store, &names] {
        RemindersExecutor::loadReminderListNames(store,
                                                 [&names](std::vector<std::string> got) { names = got; });
    });
    while (!names && scheduler.runNext(std::chrono::milliseconds(remindersWaitMs))) {
    }
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->size(), 1u);  // the service's own default list
}

// A session bus that cannot start the service (it knows no service files): the registry of the
// service's library is made all the same, with no source at all. The helper must call that no
// service, never an empty one.
TEST_F(RemindersDesktopTest, TheHelperReportsABusThatCannotStartTheService) {
    const rig::BusWithoutServices bus;
    ASSERT_FALSE(bus.address().isEmpty());
    const std::string address = bus.address().toStdString();

    ChildProcess::Plan plan;
    plan.executablePath = GLIMMET_TASKS_HELPER;
    plan.arguments = {EdsTasksProtocol::listsCommand};
    plan.environment = std::map<std::string, std::string>{
        {"DBUS_SESSION_BUS_ADDRESS", address},
        {"XDG_CONFIG_HOME", home.filePath(QStringLiteral("other")).toStdString()}};
    const ChildProcess::Outcome outcome = ChildProcess::run(plan);
    EXPECT_EQ(outcome.exitCode, EdsTasksProtocol::exitUnreachable) << outcome.standardError;
    EXPECT_TRUE(outcome.standardOutput.empty()) << outcome.standardOutput;

    // The store that runs it learns the same: no service, so nothing can be offered.
    const QByteArray ownBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
    EdsRemindersStore store = makeStore();
    bool refreshed = false;
    store.refresh([&refreshed] { refreshed = true; });
    while (!refreshed && scheduler.runNext(std::chrono::milliseconds(remindersWaitMs))) {
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", ownBus);
    EXPECT_EQ(store.service(), EdsRemindersStore::Service::absent);
    EXPECT_FALSE(store.isAvailable());
}

TEST_F(RemindersDesktopTest, TheHelperReportsABusWithoutTheService) {
    ChildProcess::Plan plan;
    plan.executablePath = GLIMMET_TASKS_HELPER;
    plan.arguments = {EdsTasksProtocol::listsCommand};
    std::map<std::string, std::string> environment{
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath(QStringLiteral("no-bus")).toStdString()},
        {"XDG_CONFIG_HOME", home.filePath(QStringLiteral("other")).toStdString()}};
    plan.environment = environment;
    const ChildProcess::Outcome outcome = ChildProcess::run(plan);
    EXPECT_EQ(outcome.exitCode, EdsTasksProtocol::exitUnreachable) << outcome.standardError;
    EXPECT_TRUE(outcome.standardOutput.empty());
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
