#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace glimmet {

// The address of the server a program's accessibility bridge offers for connections straight to
// it: a Unix socket, by file or by abstract name, as the GTK bridge makes it. Every other transport
// (tcp, launchd, a list of addresses) and every key but the server's guid is refused: the program
// under the pointer names the address, and nothing it names may send us elsewhere.
class AtspiPeerAddress {
  public:
    static std::optional<AtspiPeerAddress> parse(const QString& offered);

    bool isAbstract() const { return abstract_; }
    // The socket's name, unescaped.
    const QByteArray& name() const { return name_; }
    // The address to connect to, written anew from the parts that were accepted.
    QString address() const;

    // Who listens on the socket: the process that made it, and its user.
    struct Listener {
        std::int32_t pid = 0;
        std::uint32_t uid = 0;
    };
    // Asks the kernel by connecting once; none where the socket cannot be reached, or, for a
    // socket file, where the file is no socket or belongs to another user.
    std::optional<Listener> listener() const;

  private:
    AtspiPeerAddress(bool abstract, QByteArray name) : abstract_(abstract), name_(std::move(name)) {}

    bool abstract_ = false;
    QByteArray name_;
};

}  // namespace glimmet
