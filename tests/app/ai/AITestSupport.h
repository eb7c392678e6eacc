#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/ai/OpenAIChatClient.h"
#include "app/platform/fake/FakeSecretBackend.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet::test {

// A key store on an in-memory keyring, in a folder of its own.
struct FakeKeys {
    std::shared_ptr<FakeSecretBackend> secrets = std::make_shared<FakeSecretBackend>();
    std::filesystem::path folder;
    std::shared_ptr<KeyStore> store;

    FakeKeys() {
        static std::atomic<int> counter{0};
        folder = std::filesystem::temp_directory_path() /
                 ("glimmet-ai-keys-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        store = std::make_shared<KeyStore>(secrets, folder);
    }
    ~FakeKeys() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// The AI client on a session that pins the public API's host name to the loopback server, so
// nothing can leave the machine.
struct AILoopback {
    testsupport::ScriptedHttpServer server;
    FakeKeys keys;
    std::shared_ptr<HttpSession> session;
    std::unique_ptr<OpenAIChatClient> client;

    AILoopback() {
        HttpSessionOptions options;
        options.proxyMode = HttpProxyMode::none;
        options.resolveOverrides = {"api.openai.com:" + std::to_string(server.port()) + ":127.0.0.1"};
        session = std::make_shared<HttpSession>(options);
        client = std::make_unique<OpenAIChatClient>(keys.store, session);
    }
    // The public API's name on the loopback server's port (plain HTTP, so no key is required).
    std::string cloudBase() const { return "http://api.openai.com:" + std::to_string(server.port()) + "/v1"; }
    std::string localBase() const { return server.baseURL() + "/v1"; }

    ResolvedAIConfig resolved(std::string base, std::optional<std::string> key = "sk-test") const {
        ResolvedAIConfig r;
        r.baseURL = std::move(base);
        r.model = "m-1";
        r.apiKey = std::move(key);
        return r;
    }
};

inline std::string plainCompletion(const std::string& text) {
    return nlohmann::json{{"choices", {{{"message", {{"content", text}}}}}}}.dump();
}

}  // namespace glimmet::test
