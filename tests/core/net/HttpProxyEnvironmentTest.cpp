/*
 * Feeds sets of environment variables to HttpProxyEnvironment::fromEnvironment and checks which
 * proxy each URL scheme ends up with. The variables sit in a std::map read through a look-up
 * callback, so the test neither reads nor changes those of the process. Rows do not affect one
 * another, because the settings are built anew for each and then asked for http, https and the
 * no-proxy list.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/net/HttpSession.h"

namespace glimmet {
namespace {

TEST(HttpProxyEnvironmentTest, ReadsTheConventionalVariablesAndPicksOnePerScheme) {
    const struct {
        const char* name;
        std::map<std::string, std::string> variables;
        std::string forHttp;
        std::string forHttps;
        std::string noProxy;
    } cases[] = {
        {"nothing set", {}, "", "", ""},
        {"lower-case http_proxy only", {{"http_proxy", "http://p:1"}}, "http://p:1", "", ""},
        {"upper-case HTTP_PROXY is ignored", {{"HTTP_PROXY", "http://evil:1"}}, "", "", ""},
        {"HTTPS_PROXY in capitals", {{"HTTPS_PROXY", "http://s:2"}}, "", "http://s:2", ""},
        {"lower case wins",
         {{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}},
         "",
         "http://a:1",
         ""},
        {"all_proxy fills the gaps",
         {{"ALL_PROXY", "socks5://all:3"}, {"http_proxy", "http://h:4"}},
         "http://h:4",
         "socks5://all:3",
         ""},
        {"empty values count as unset",
         {{"http_proxy", ""}, {"all_proxy", "http://all:5"}},
         "http://all:5",
         "http://all:5",
         ""},
        {"no_proxy list", {{"NO_PROXY", "localhost,.lan"}}, "", "", "localhost,.lan"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto environment =
            HttpProxyEnvironment::fromEnvironment([&](const char* name) -> std::optional<std::string> {
                const auto found = entry.variables.find(name);
                return found == entry.variables.end() ? std::nullopt
                                                      : std::optional<std::string>(found->second);
            });
        EXPECT_EQ(environment.proxyFor("http"), entry.forHttp);
        EXPECT_EQ(environment.proxyFor("https"), entry.forHttps);
        EXPECT_EQ(environment.noProxy, entry.noProxy);
    }
}

}  // namespace
}  // namespace glimmet
