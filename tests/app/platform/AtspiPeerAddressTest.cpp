/*
 * Checks which D-Bus addresses offered by a program are accepted for a direct connection, and who
 * is found listening behind them. An address is first parsed, which judges its form alone, and
 * then asked for its listener, which needs a real socket. For the second step the test process
 * listens on sockets of its own, so the expected process and user are its own ids.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cstring>

#include "app/platform/linux/AtspiPeerAddress.h"
#include "core/support/UniqueFd.h"

namespace glimmet {
namespace {

// What a program offers and the address connected to: only a Unix socket, rewritten from the
// accepted parts; none for everything that could send the connection elsewhere.
TEST(AtspiPeerAddressTest, OnlyOneUnixSocketIsAcceptedAndWrittenAnew) {
    // The offered text and the exact address to be written from it. A null accepted marks an offer
    // that must be refused as a whole.
    struct Case {
        const char* offered;
        const char* accepted;  // nullptr: refused
    };
    // Accepted addresses keep the path or abstract name and lose the guid, wherever it stands.
    // Escapes are kept as they came: in x%2cpath%3d/tmp/y the comma and equals sign stay escaped,
    // so they cannot turn into a second path key. Refused are other transports, lists of
    // addresses, two targets in one address, unknown keys, relative or empty paths, an escaped
    // zero byte and broken escapes.
    const Case cases[] = {
        {"unix:path=/run/user/1000/at-spi2-socket-42", "unix:path=/run/user/1000/at-spi2-socket-42"},
        {"unix:path=/tmp/a%20b,guid=0123abcd", "unix:path=/tmp/a%20b"},
        {"unix:guid=0123abcd,path=/tmp/x", "unix:path=/tmp/x"},
        {"unix:abstract=/tmp/dbus-XYZ", "unix:abstract=/tmp/dbus-XYZ"},
        {"unix:path=/tmp/x%2cpath%3d/tmp/y", "unix:path=/tmp/x%2cpath%3d/tmp/y"},
        {"", nullptr},
        {"tcp:host=127.0.0.1,port=4000", nullptr},
        {"nonce-tcp:host=localhost,port=4000", nullptr},
        {"unixexec:path=/bin/sh", nullptr},
        {"launchd:env=X", nullptr},
        {"autolaunch:", nullptr},
        {"unix:path=/tmp/x;tcp:host=127.0.0.1,port=1", nullptr},
        {"unix:path=/tmp/x,path=/tmp/y", nullptr},
        {"unix:path=/tmp/x,abstract=y", nullptr},
        {"unix:tmpdir=/tmp", nullptr},
        {"unix:dir=/tmp", nullptr},
        {"unix:runtime=yes", nullptr},
        {"unix:path=relative/socket", nullptr},
        {"unix:path=", nullptr},
        {"unix:path=/tmp/x%00y", nullptr},
        {"unix:path=/tmp/x%zz", nullptr},
        {"unix:path=/tmp/x%2", nullptr},
        {"unix:path", nullptr},
        {"unix:path=/tmp/x,listen=true", nullptr},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.offered);
        const auto address = AtspiPeerAddress::parse(QString::fromUtf8(entry.offered));
        if (entry.accepted == nullptr) {
            EXPECT_FALSE(address);
        } else {
            // Ends the test before address is dereferenced below.
            ASSERT_TRUE(address);
            EXPECT_EQ(address->address(), QString::fromUtf8(entry.accepted));
        }
    }
    // A name longer than a socket address holds.
    EXPECT_FALSE(AtspiPeerAddress::parse(QStringLiteral("unix:path=/") + QString(120, QLatin1Char('a'))));
}

// A socket this process listens on, by file or abstract name.
class Listening {
  public:
    // Binds and listens at once. The name must fit into sun_path, with one byte less for an
    // abstract name, as the copy below relies on it.
    Listening(const QByteArray& name, bool abstract) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract name is marked by a zero byte in front, which the zeroed structure already
        // holds; the name itself then starts at index 1.
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, name.constData(), static_cast<std::size_t>(name.size()));
        // Counts just the bytes in use. For an abstract name the length is part of the name, so
        // passing the size of the whole structure would add the trailing zeros to it and nobody
        // could reach the socket by the short name.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                   static_cast<std::size_t>(name.size()));
        // The steps run in this order and stop at the first failure. A constructor cannot report
        // it, so the caller asks listening().
        listening_ = fd_.valid() &&
                     ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                     ::listen(fd_.get(), 4) == 0;
    }
    bool listening() const { return listening_; }

  private:
    UniqueFd fd_;
    bool listening_ = false;
};

// The process behind a socket is the kernel's word for who listens on it; a file that is no socket,
// or a socket nobody listens on, names nobody.
TEST(AtspiPeerAddressTest, TheListenerIsTheProcessThatListensOnTheSocket) {
    // Declared before the sockets, so the folder and the socket file in it outlive them.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("socket")));
    // Abstract names are not tied to a folder, so a fresh id keeps parallel runs apart. With 13
    // characters of prefix and 32 hex digits it is short enough, and it needs no escaping in the
    // address.
    const QByteArray abstractName = "glimmet-test-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const Listening byFile(path, false);
    const Listening byName(abstractName, true);
    ASSERT_TRUE(byFile.listening() && byName.listening());
    for (const auto& offered : {QStringLiteral("unix:path=") + QString::fromLocal8Bit(path),
                                QStringLiteral("unix:abstract=") + QString::fromLatin1(abstractName)}) {
        SCOPED_TRACE(offered.toStdString());
        const auto address = AtspiPeerAddress::parse(offered);
        ASSERT_TRUE(address);
        const auto listener = address->listener();
        ASSERT_TRUE(listener);
        EXPECT_EQ(listener->pid, ::getpid());
        // The kernel records the effective user of the listening process, hence geteuid and not
        // getuid.
        EXPECT_EQ(listener->uid, ::geteuid());
    }

    // An ordinary file at an existing path, which is well formed as an address but has no socket
    // behind it.
    QFile plain(folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const auto& name : {QStringLiteral("unix:path=") + plain.fileName(),
                             QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("missing")),
                             QStringLiteral("unix:abstract=glimmet-test-nobody-") +
                                 QUuid::createUuid().toString(QUuid::Id128)}) {
        SCOPED_TRACE(name.toStdString());
        const auto address = AtspiPeerAddress::parse(name);
        // Parsing must succeed here, otherwise the missing listener would prove nothing about the
        // lookup.
        ASSERT_TRUE(address);
        EXPECT_FALSE(address->listener());
    }
}

}  // namespace
}  // namespace glimmet
