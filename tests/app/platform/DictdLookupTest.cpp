/*
 * Checks a dictionary lookup against a small server speaking the DICT protocol on the loopback
 * interface. Each server serves one connection on a thread of its own: it greets, reads one
 * command line, stores it in `received` and lets the test's script answer. The tests then look at
 * both sides, the result of the lookup and the command it sent. Timing tests let the script stall
 * longer than the lookup may wait.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <thread>

#include "app/platform/linux/DictdLookup.h"

namespace glimmet {
namespace {

// A dictd stand-in on 127.0.0.1 that answers one connection from a script.
class ScriptedDictd {
  public:
    using Script = std::function<void(int fd, const std::string& request)>;

    // The socket is already listening when the constructor returns, so a lookup can connect at
    // once, even before the thread reaches accept.
    explicit ScriptedDictd(Script script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays 0, which lets the kernel pick a free one; getsockname then tells which.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        ::listen(listener_, 1);
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            // The destructor shut the listener before anyone connected.
            if (fd < 0) {
                return;
            }
            // In DICT the server speaks first, so the greeting goes out before any command is
            // read.
            send(fd, "220 dictd ready <auth.mime> <1.2@localhost>\r\n");
            std::string request;
            char c = 0;
            // Reads byte by byte up to the line's end, so nothing after the command is taken; a
            // client that hangs up early ends the loop too.
            while (::recv(fd, &c, 1, 0) == 1) {
                request.push_back(c);
                if (request.ends_with("\r\n")) {
                    break;
                }
            }
            // Stored before the script answers, so it is there once a lookup returns with that
            // answer.
            received = request;
            script(fd, request);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        });
    }
    // The shutdown wakes a thread still waiting in accept, which the join would otherwise wait for
    // without end. The join also waits out a script that is still sleeping.
    ~ScriptedDictd() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    // With MSG_NOSIGNAL a client that has already hung up gives an error here instead of a SIGPIPE
    // that ends the test program.
    static void send(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

    std::uint16_t port = 0;
    std::string received;

  private:
    int listener_ = -1;
    std::thread thread_;
};

TEST(DictdLookupTest, ADefinitionCountsAndNoMatchDoesNot) {
    {
        ScriptedDictd server([](int fd, const std::string&) {
            ScriptedDictd::send(fd,
                                "150 1 definitions retrieved\r\n151 \"word\" wn \"WordNet\"\r\nword\r\n"
                                "  n 1: a unit of language\r\n.\r\n250 ok\r\n");
        });
        EXPECT_TRUE(DictdLookup(server.port).hasDefinition("say \"hi\""));
        // `*` asks every database, and quotes inside the word are escaped with a backslash, so
        // they can't end the quoted argument early.
        EXPECT_EQ(server.received, "DEFINE * \"say \\\"hi\\\"\"\r\n");
    }
    {
        ScriptedDictd server([](int fd, const std::string&) { ScriptedDictd::send(fd, "552 no match\r\n"); });
        EXPECT_FALSE(DictdLookup(server.port).hasDefinition("qwzx"));
    }
    {
        ScriptedDictd server([](int fd, const std::string&) {
            ScriptedDictd::send(fd, "150 1 definitions retrieved\r\n151 \"x\" db\r\n   \r\n.\r\n250 ok\r\n");
        });
        EXPECT_FALSE(DictdLookup(server.port).hasDefinition("x")) << "an empty definition is none";
    }
}

TEST(DictdLookupTest, TheDefinitionTextOfEveryDatabase) {
    struct Case {
        const char* name;
        std::string answer;
        std::optional<std::string> expected;
    };
    // In each answer 151 opens an entry, a line with a single dot closes it and 250 ends the
    // whole. The expected text has plain newlines. In the first case "Run" goes because it is the
    // word asked for in another case, while the indent of the next line stays; in the second "..5
    // km" loses the dot added for sending.
    const Case cases[] = {
        {"one entry, its headword line dropped",
         "150 1 definitions retrieved\r\n151 \"run\" wn \"WordNet\"\r\nRun\r\n  v 1: move "
         "fast\r\n\r\n.\r\n250 ok\r\n",
         "  v 1: move fast"},
        {"two databases, a blank line apart; a stuffed dot unstuffed",
         "150 2 definitions retrieved\r\n151 \"run\" a \"A\"\r\nto move fast\r\n..5 km\r\n.\r\n"
         "151 \"run\" b \"B\"\r\na series\r\n.\r\n250 ok\r\n",
         "to move fast\n.5 km\n\na series"},
        {"no match", "552 no match\r\n", std::nullopt},
        {"only blank entries", "150 1\r\n151 \"run\" a\r\nrun\r\n  \r\n.\r\n250 ok\r\n", std::nullopt},
        {"cut off mid-entry keeps the whole entries before it",
         "150 2\r\n151 \"run\" a\r\nfirst\r\n.\r\n151 \"run\" b\r\nsecond, unfinished\r\n", "first"},
        {"cut off in the only entry", "150 1\r\n151 \"run\" a\r\nunfinished\r\n", std::nullopt},
        {"ill-formed bytes repaired", "150 1\r\n151 \"run\" a\r\nbad \xff byte\r\n.\r\n250 ok\r\n",
         "bad \uFFFD byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDictd server([&](int fd, const std::string&) { ScriptedDictd::send(fd, c.answer); });
        EXPECT_EQ(DictdLookup(server.port).definition("run"), c.expected);
        EXPECT_EQ(server.received, "DEFINE * \"run\"\r\n");
    }
}

TEST(DictdLookupTest, TheDefinitionIsBoundedAndAHeadwordAloneIsNoDefinition) {
    {
        // The server sends the first line and then stalls past the bound.
        ScriptedDictd server([](int fd, const std::string&) {
            ScriptedDictd::send(fd, "150 1\r\n151 \"run\" a\r\nslow\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        });
        // Both bounds, 100 and 150 ms, run out well before the 500 ms stall, so a time under 450
        // ms shows that the lookup gave up by itself and did not wait for the server to close. It
        // is measured before the server's destructor waits for the script.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(DictdLookup(server.port, std::chrono::milliseconds(100), std::chrono::milliseconds(150))
                      .definition("run"),
                  std::nullopt);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    }
    EXPECT_EQ(DictdLookup::defaultDefinitionTimeout, std::chrono::milliseconds(1500));
    {
        ScriptedDictd server([](int fd, const std::string&) {
            // Trimmed and with case ignored, the only line is the word itself, so no definition is
            // left.
            ScriptedDictd::send(fd, "150 1\r\n151 \"run\" a\r\n  RUN \r\n.\r\n250 ok\r\n");
        });
        EXPECT_FALSE(DictdLookup(server.port).hasDefinition("run"));
    }
}

TEST(DictdLookupTest, ASilentServerTimesOutAndNoServerIsFalse) {
    {
        // The greeting is sent and the command read; only the answer never comes.
        ScriptedDictd server(
            [](int, const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DictdLookup(server.port, std::chrono::milliseconds(100)).hasDefinition("word"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
    }
    std::uint16_t freePort = 0;
    {
        // Borrows a port from a server that is gone by the end of this block, so nothing listens
        // there when the lookup tries it. The bare connection lets the server's accept return and
        // its thread finish.
        ScriptedDictd server([](int, const std::string&) {});
        freePort = server.port;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(freePort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(fd);
    }
    EXPECT_FALSE(DictdLookup(freePort).hasDefinition("word"));
}

TEST(DictdLookupTest, TextThatCannotBeALineIsNeverSent) {
    // A line break would end the command and turn the rest into a second one, here QUIT. Control
    // characters, ill-formed UTF-8, empty text and text too long for a line are turned down as
    // well.
    const std::pair<std::string, bool> cases[] = {
        {"word", true}, {"two words", true}, {"line\r\nQUIT", false},         {"tab\there", false},
        {"", false},    {"\xff", false},     {std::string(1100, 'a'), false},
    };
    for (const auto& [text, sendable] : cases) {
        // An empty command means the text can't be sent. The message gives the size, as the text
        // itself may not be printable.
        EXPECT_EQ(!DictdLookup::defineCommand(text).empty(), sendable) << text.size();
    }
}

}  // namespace
}  // namespace glimmet
