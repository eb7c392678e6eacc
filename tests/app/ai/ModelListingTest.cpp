/*
 * Exercises how the list of AI models is found, both in the pure helpers that build addresses and
 * parse bodies and in fetchAvailableModels against a scripted loopback server. The request tests
 * queue answers first, call the client, then compare the server's recorded requests, so answers
 * must be queued in the order the client asks. A remote address gets one attempt; a local one
 * falls back to its tag list, and if that fails too the first error is the one reported.
 */
#include <gtest/gtest.h>

#include "app/ai/ModelListing.h"
#include "app/chat/AIChatError.h"
#include "app/chat/ChatFailureMessages.h"
#include "tests/app/ai/AITestSupport.h"
#include "tests/app/chat/ChatTestSupport.h"

namespace glimmet {
namespace {

using testsupport::ScriptedAnswer;

constexpr const char* invalidBase = "AI 模型 Base URL 格式无效，请检查「设置 → AI 模型接口」。";
constexpr const char* noModels = "该接口未返回任何可用模型。";

// The failure travels in the result as an exception pointer, so it is rethrown here to read its
// text. Call it on a failed result, since rethrowing a null pointer is undefined.
std::string errorText(const ModelListResult& result) {
    return test::thrownBy([&] { std::rethrow_exception(result.error); }).text;
}

// The typed base may be blank, padded or already point at an endpoint. A known ending is replaced,
// not extended: /API/Chat/Completions matches without regard to case and leaves /API, which
// becomes /API/models. A host with no path gains /v1, but one with just /chat/completions ends in
// /models. A query and fragment stay behind the new path.
TEST(ModelListingTest, ModelsEndpoint) {
    const struct {
        const char* base;
        const char* url;
    } cases[] = {
        {"", "https://api.openai.com/v1/models"},
        {"  https://api.openai.com/v1  ", "https://api.openai.com/v1/models"},
        {"https://h/v1/", "https://h/v1/models"},
        {"https://h/v1/chat/completions", "https://h/v1/models"},
        {"https://h/v1/models/", "https://h/v1/models"},
        {"https://h", "https://h/v1/models"},
        {"https://h/API/Chat/Completions", "https://h/API/models"},
        {"https://h/chat/completions", "https://h/models"},
        {"http://u@h:8080/x?k=1#f", "http://u@h:8080/x/models?k=1#f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(ModelListing::modelsEndpoint(c.base).string(), c.url);
    }
    for (const char* bad : {"ftp://h/v1", "https:///v1", "not a url", "javascript:alert(1)"}) {
        SCOPED_TRACE(bad);
        const auto thrown = test::thrownBy([&] { (void)ModelListing::modelsEndpoint(bad); });
        EXPECT_EQ(thrown.kind, "ai.invalidResponse");
        EXPECT_EQ(thrown.text, invalidBase);
    }
}

// The tag list sits at the root of the server, so the /v1/models path is replaced as a whole; an
// address that cannot be parsed gives an empty result instead of an exception.
TEST(ModelListingTest, TagListDropsQueryAndFragment) {
    EXPECT_EQ(ModelListing::ollamaTagsURL("http://127.0.0.1:11434/v1/models?x=1#y")->string(),
              "http://127.0.0.1:11434/api/tags");
    EXPECT_FALSE(ModelListing::ollamaTagsURL("http://[bad/models"));
}

TEST(ModelListingTest, ModelIdentifiers) {
    using List = std::vector<std::string>;
    // Identifiers are trimmed, sorted without regard to case, and kept once where they differ in
    // case alone. The first one met wins: data is read before models, so z from data beats Z from
    // models. An id is preferred to a name, a numeric id is skipped, and a body of the wrong shape
    // gives an empty list, not an error.
    const struct {
        const char* body;
        List ids;
    } cases[] = {
        {R"({"data":[{"id":"b"},{"id":"a"}]})", {"a", "b"}},
        {R"({"models":[{"name":"llama3:8b"},{"name":"qwen2"}]})", {"llama3:8b", "qwen2"}},
        {R"({"data":[{"id":"the-id","name":"the-name"}]})", {"the-id"}},
        {R"({"data":[{"id":"GPT-4o"},{"id":"gpt-4o"}]})", {"GPT-4o"}},
        {R"({"data":[{"id":"  "},{},{"id":" x "}]})", {"x"}},
        {R"({"data":[{"id":"B-model"},{"id":"a-model"}]})", {"a-model", "B-model"}},
        {R"({"data":[{"id":"z"}],"models":[{"name":"Z"},{"name":"y"}]})", {"y", "z"}},
        {R"({"data":null,"object":"list"})", {}},
        {R"({"data":"nope"})", {}},
        {R"({"data":[{"id":5}]})", {}},
        {"not json", {}},
        {"[]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(ModelListing::modelIDs(c.body), c.ids);
    }
}

// The address carries the public host name, so it counts as remote although it resolves to the
// loopback server.
TEST(ModelListingTest, CloudListWithKeyAndNoFallBack) {
    test::AILoopback loop;
    loop.keys.store->save("sk-a", KeyAccount::aiAPIKey);
    AIModelConfig ai;
    ai.baseURL = loop.cloudBase();
    loop.server.enqueue(ScriptedAnswer::json(200, R"({"data":[{"id":"gpt-4o"},{"id":"gpt-4o-mini"}]})"));
    const auto listed = loop.client->fetchAvailableModels(ai, {});
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.models, (std::vector<std::string>{"gpt-4o", "gpt-4o-mini"}));
    auto requests = loop.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v1/models");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-a");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");

    // A remote endpoint with an empty list fails without asking for tags.
    loop.server.enqueue(ScriptedAnswer::json(200, R"({"data":[]})"));
    const auto empty = loop.client->fetchAvailableModels(ai, {});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(errorText(empty), noModels);
    // The server's log is cumulative: one request from the first listing and one from this, so no
    // third went out for tags.
    EXPECT_EQ(loop.server.requests().size(), 2u);
}

// The server's message is kept in the error text with the stored key replaced by dots. Both halves
// are checked: the rest of the wording survives and the key is gone.
TEST(ModelListingTest, ServerQuotingTheKeyBackNeverShowsIt) {
    test::AILoopback loop;
    loop.keys.store->save("sk-secret-42", KeyAccount::aiAPIKey);
    AIModelConfig ai;
    ai.baseURL = loop.cloudBase();
    loop.server.enqueue(ScriptedAnswer::json(401, R"({"error":{"message":"Bad key sk-secret-42"}})"));
    const auto listed = loop.client->fetchAvailableModels(ai, {});
    ASSERT_FALSE(listed.ok());
    EXPECT_NE(errorText(listed).find("Bad key ••••"), std::string::npos) << errorText(listed);
    EXPECT_EQ(errorText(listed).find("sk-secret-42"), std::string::npos);
}

TEST(ModelListingTest, FailuresBeforeAnyRequest) {
    test::AILoopback loop;
    AIModelConfig ai;  // the public API over https, no key anywhere
    const auto noKey = loop.client->fetchAvailableModels(ai, {});
    EXPECT_EQ(test::thrownBy([&] { std::rethrow_exception(noKey.error); }).kind, "ai.missingAPIKey");
    // A key is stored before the second attempt so that a missing key cannot be what fails, and
    // the bad scheme is reported instead.
    ai.baseURL = "ftp://example.org/v1";
    loop.keys.store->save("sk-a", KeyAccount::aiAPIKey);
    EXPECT_EQ(errorText(loop.client->fetchAvailableModels(ai, {})), invalidBase);
    EXPECT_TRUE(loop.server.requests().empty());
}

TEST(ModelListingTest, LocalServerFallsBackToItsTagList) {
    test::AILoopback loop;
    loop.keys.store->save("sk-local", KeyAccount::aiAPIKey);
    AIModelConfig ai;
    ai.baseURL = loop.localBase() + "?q=1";
    loop.server.enqueue(ScriptedAnswer::json(404, R"({"error":{"message":"no such route"}})"));
    loop.server.enqueue(ScriptedAnswer::json(200, R"({"models":[{"name":"qwen2:7b"},{"name":"Llama3"}]})"));
    const auto listed = loop.client->fetchAvailableModels(ai, {});
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.models, (std::vector<std::string>{"Llama3", "qwen2:7b"}));
    const auto requests = loop.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/v1/models?q=1");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-local");
    EXPECT_EQ(requests[0].header("Connection"), "keep-alive");
    // The second request goes without the key even though one is stored, and without the query of
    // the configured base.
    EXPECT_EQ(requests[1].target, "/api/tags");
    EXPECT_FALSE(requests[1].header("Authorization"));
    EXPECT_EQ(requests[1].header("Connection"), "keep-alive");
}

TEST(ModelListingTest, LocalFallBackFailureReportsTheFirstError) {
    const struct {
        const char* name;
        ScriptedAnswer tags;
    } cases[] = {
        {"tags 500", ScriptedAnswer::json(500, "{}")},
        {"tags empty", ScriptedAnswer::json(200, R"({"models":[]})")},
        {"tags garbage", ScriptedAnswer::json(200, "<html>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case keeps the request count at two and leaves no unused answer for
        // the next case.
        test::AILoopback loop;
        AIModelConfig ai;
        ai.baseURL = loop.localBase();
        const std::string body = R"({"error":{"message":"no such route"}})";
        loop.server.enqueue(ScriptedAnswer::json(404, body));
        loop.server.enqueue(c.tags);
        const auto listed = loop.client->fetchAvailableModels(ai, {});
        ASSERT_FALSE(listed.ok());
        EXPECT_EQ(errorText(listed),
                  httpErrorMessage(ChatClientProfile::aiClient, 404, body, false).description());
        EXPECT_EQ(loop.server.requests().size(), 2u);
    }
    // An empty local list also asks for tags; with none the first error stays.
    test::AILoopback loop;
    AIModelConfig ai;
    ai.baseURL = loop.localBase();
    loop.server.enqueue(ScriptedAnswer::json(200, R"({"data":[]})"));
    loop.server.enqueue(ScriptedAnswer::json(404, "{}"));
    EXPECT_EQ(errorText(loop.client->fetchAvailableModels(ai, {})), noModels);
}

TEST(ModelListingTest, UnreachableLocalServerReportsTheTransportFailure) {
    test::AILoopback loop;
    int closedPort = 0;
    {
        // The server exists just for this block, which yields a port number that nothing should be
        // listening on once it is gone.
        testsupport::ScriptedHttpServer gone;
        closedPort = gone.port();
    }
    AIModelConfig ai;
    ai.baseURL = "http://127.0.0.1:" + std::to_string(closedPort) + "/v1";
    const auto listed = loop.client->fetchAvailableModels(ai, {});
    ASSERT_FALSE(listed.ok());
    const auto thrown = test::thrownBy([&] { std::rethrow_exception(listed.error); });
    EXPECT_EQ(thrown.kind, "ai.networkError");
    EXPECT_NE(thrown.text.find("127.0.0.1:" + std::to_string(closedPort)), std::string::npos) << thrown.text;
}

}  // namespace
}  // namespace glimmet
