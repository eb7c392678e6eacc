#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/coordinator/ExecutorSettingsTests.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeLanguageRecognizer.h"
#include "app/platform/fake/FakeOnDeviceTranslation.h"
#include "app/platform/fake/FakeSecretBackend.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/translation/DeepLProvider.h"
#include "app/translation/OpenAICompatibleProvider.h"
#include "tests/app/coordinator/FakeConfigStore.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {

// A coordinator and its surface with the real key store, HTTP session, AI client and executors
// against a scripted server on 127.0.0.1. The blocking calls run when the test drains the queues;
// each test picks the services its page uses and starts the coordinator with them.
class CoordinatorServerFixture : public ::testing::Test {
  protected:
    CoordinatorServerFixture() {
        static std::atomic<int> counter{0};
        folder =
            std::filesystem::temp_directory_path() /
            ("glimmet-coordinator-server-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        keys = std::make_shared<KeyStore>(secrets, folder);
        HttpSessionOptions options;
        options.proxyMode = HttpProxyMode::none;
        session = std::make_shared<HttpSession>(options);
        chat = std::make_shared<OpenAIChatClient>(keys, session);
    }
    ~CoordinatorServerFixture() override {
        surface.reset();
        coordinator.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The translate executor with every engine, its requests on engineQueue.
    std::shared_ptr<TranslateExecutor> makeTranslateExecutor(SerialQueue& warmupQueue) {
        auto bridge = std::make_shared<ApertiumTranslationBridge>(std::make_shared<FakeOnDeviceTranslation>(),
                                                                  *scheduler, detector, 15.0);
        return std::make_shared<TranslateExecutor>(
            TranslateExecutor::Engines{bridge, std::make_shared<OpenAICompatibleProvider>(keys, session),
                                       std::make_shared<DeepLProvider>(keys, *session)},
            std::make_shared<TranslationLRUCache>(64), detector,
            TranslateExecutor::Ports{*scheduler, engineQueue, warmupQueue, pasteboard, haptic});
    }
    std::shared_ptr<TextPolishExecutor> makePolishExecutor(SerialQueue& queue) {
        return std::make_shared<TextPolishExecutor>(*chat, queue, *scheduler, pasteboard, haptic);
    }
    // The settings pages' tests, on aiQueue.
    std::shared_ptr<ExecutorSettingsTests> makeSettingsTests(std::shared_ptr<TranslateExecutor> translate,
                                                             std::shared_ptr<TextPolishExecutor> polish) {
        return std::make_shared<ExecutorSettingsTests>(
            ExecutorSettingsTests::Parts{std::move(translate), std::move(polish), chat, aiQueue}, *scheduler);
    }

    // The settings, windows and keys of a coordinator on the fixture's clock and key store.
    AppCoordinator::Services basicServices(const AppConfig& initial) {
        AppCoordinator::Services services{
            .configStore = std::make_shared<FakeConfigStore>(initial),
            .scheduler = scheduler,
            .configIOQueue = std::make_shared<ManualSerialQueue>(),
            .userDefaults = std::make_shared<MemoryUserDefaults>(),
            .updateQueue = std::make_shared<ManualSerialQueue>(),
        };
        services.keys = keys;
        services.keysQueue = keysQueue;
        return services;
    }
    void startCoordinator(AppCoordinator::Services services) {
        surface.reset();
        coordinator.reset();
        coordinator = std::make_unique<AppCoordinator>(std::move(services));
        surface = std::make_unique<CoordinatorControlSurface>(*coordinator, *scheduler);
    }

    // Rounds of: each queue's blocking jobs, then the main thread's posted work.
    void drain(int rounds, std::initializer_list<ManualSerialQueue*> queues) {
        for (int round = 0; round < rounds; ++round) {
            for (ManualSerialQueue* queue : queues) {
                queue->runAll();
            }
            scheduler->runPosted();
        }
    }

    // Takes the main thread's posted work until `done` holds, for at most ten seconds of real time:
    // the request itself blocks on a worker thread.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            scheduler->runPosted();
            std::this_thread::yield();
        }
        return done();
    }

    struct Departure {
        bool started = false;
        // The request ended by itself, before the server let the answer go.
        bool endedWithoutRelease = false;
        // The server saw the client hang up.
        bool hungUp = false;
    };
    // Runs `queue` on a worker thread while the server holds an answer open; once `started` holds,
    // `leave` goes, and the request has to end without the server letting go.
    Departure leaveStalledRequest(ManualSerialQueue& queue, const std::function<bool()>& started,
                                  const std::function<void()>& leave) {
        std::atomic<bool> ended{false};
        std::thread worker([&queue, &ended] {
            queue.runAll();
            ended = true;
        });
        Departure departure;
        departure.started = pumpUntil(started);
        if (departure.started) {
            leave();
            departure.endedWithoutRelease = pumpUntil([&ended] { return ended.load(); });
        }
        if (!departure.endedWithoutRelease) {
            server.release();
        }
        worker.join();
        departure.hungUp = departure.started && server.waitForPeerHangUps(1);
        return departure;
    }

    testsupport::ScriptedHttpServer server;
    std::filesystem::path folder;
    std::shared_ptr<FakeSecretBackend> secrets = std::make_shared<FakeSecretBackend>();
    std::shared_ptr<KeyStore> keys;
    std::shared_ptr<HttpSession> session;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    // Every queue lives here, so none goes before the coordinator whose executors use it.
    ManualSerialQueue engineQueue;
    ManualSerialQueue warmupQueue;
    std::shared_ptr<ManualSerialQueue> aiQueue = std::make_shared<ManualSerialQueue>();
    std::shared_ptr<ManualSerialQueue> polishQueue = std::make_shared<ManualSerialQueue>();
    // Where the keyring is asked for the main thread (saves, removals, what the pages show).
    std::shared_ptr<ManualSerialQueue> keysQueue = std::make_shared<ManualSerialQueue>();
    FakeClipboard pasteboard;
    FakeHapticPerformer haptic;
    std::shared_ptr<FakeLanguageRecognizer> recognizer = std::make_shared<FakeLanguageRecognizer>();
    std::shared_ptr<LanguageDetector> detector = std::make_shared<LanguageDetector>(recognizer);
    std::shared_ptr<OpenAIChatClient> chat;
    std::unique_ptr<AppCoordinator> coordinator;
    std::unique_ptr<CoordinatorControlSurface> surface;
};

}  // namespace glimmet
