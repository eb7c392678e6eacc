/*
 * Reads an offered D-Bus address down to one unix socket, writes it back in a plain form, and
 * finds out which process listens there. parse() builds the object and settles the name's form and
 * length, which listener() relies on when it copies the name into a socket address.
 */
#include "app/platform/linux/AtspiPeerAddress.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QStringList>
#include <cstring>

#include "core/support/UniqueFd.h"

namespace glimmet {

namespace {

// A value of a D-Bus address with its %XX escapes undone; none for a broken escape.
std::optional<QByteArray> unescaped(const QString& value) {
    const QByteArray bytes = value.toUtf8();
    QByteArray out;
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        if (bytes[index] != '%') {
            out.append(bytes[index]);
            continue;
        }
        // Two digits must follow the percent sign: "%4" at the end of a value is refused.
        if (index + 2 >= bytes.size()) {
            return std::nullopt;
        }
        bool ok = false;
        const int code = bytes.mid(index + 1, 2).toInt(&ok, 16);
        if (!ok) {
            return std::nullopt;
        }
        out.append(static_cast<char>(code));
        index += 2;
    }
    return out;
}

// The reverse of unescaped(): bytes outside the listed set become a percent sign and two hex
// digits, so a space is written "%20".
QString escaped(const QByteArray& value) {
    QString out;
    for (const char byte : value) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            std::strchr("-_/.\\*", c) != nullptr) {
            out.append(QLatin1Char(static_cast<char>(c)));
        } else {
            out.append(QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')));
        }
    }
    return out;
}

}  // namespace

std::optional<AtspiPeerAddress> AtspiPeerAddress::parse(const QString& offered) {
    // One address ("a;b" would be tried in turn), of the unix transport.
    if (offered.contains(QLatin1Char(';')) || !offered.startsWith(QStringLiteral("unix:"))) {
        return std::nullopt;
    }
    std::optional<std::pair<bool, QByteArray>> socket;
    for (const auto& pair : offered.mid(5).split(QLatin1Char(','))) {
        const auto equals = pair.indexOf(QLatin1Char('='));
        // Refuses a part without "=" or with an empty key. This covers a bare "unix:", whose split
        // gives one empty part.
        if (equals <= 0) {
            return std::nullopt;
        }
        const auto key = pair.left(equals);
        const auto value = unescaped(pair.mid(equals + 1));
        // A zero byte would cut the name short where listener() passes it on as a C string.
        if (!value || value->isEmpty() || value->contains('\0')) {
            return std::nullopt;
        }
        // Checked like the other values but not kept, so address() writes the address without it.
        if (key == QStringLiteral("guid")) {
            continue;
        }
        // Any other key is refused, and so is a second socket name, which would leave open which
        // one is meant.
        if ((key != QStringLiteral("path") && key != QStringLiteral("abstract")) || socket) {
            return std::nullopt;
        }
        socket = std::pair{key == QStringLiteral("abstract"), *value};
    }
    // A socket file by its full path; no name longer than a socket address holds.
    if (!socket || (!socket->first && !socket->second.startsWith('/')) ||
        static_cast<std::size_t>(socket->second.size()) >= sizeof(sockaddr_un::sun_path)) {
        return std::nullopt;
    }
    return AtspiPeerAddress(socket->first, socket->second);
}

QString AtspiPeerAddress::address() const {
    return (abstract_ ? QStringLiteral("unix:abstract=") : QStringLiteral("unix:path=")) + escaped(name_);
}

std::optional<AtspiPeerAddress::Listener> AtspiPeerAddress::listener() const {
    if (!abstract_) {
        struct stat file {};
        // lstat does not follow links, so a symbolic link to a socket is refused, as is a socket
        // file owned by another user.
        if (::lstat(name_.constData(), &file) != 0 || !S_ISSOCK(file.st_mode) || file.st_uid != ::geteuid()) {
            return std::nullopt;
        }
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract names begin with a zero byte; parse() bounded the length.
    const std::size_t offset = abstract_ ? 1 : 0;
    std::memcpy(address.sun_path + offset, name_.constData(), static_cast<std::size_t>(name_.size()));
    // The length must be exact for abstract names, where each counted byte is part of the name:
    // "abc" counts the offset of sun_path, 1 and 3.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               static_cast<std::size_t>(name_.size()));
    // Never waits: a listener whose queue is full is taken as unreachable.
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        return std::nullopt;
    }
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // On the connecting side, Linux reports the credentials taken when the peer called listen().
    // The uid is handed to the caller and not compared here.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.pid <= 0) {
        return std::nullopt;
    }
    return Listener{static_cast<std::int32_t>(credentials.pid), static_cast<std::uint32_t>(credentials.uid)};
}

}  // namespace glimmet
