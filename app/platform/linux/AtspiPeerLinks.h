#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>
#include <optional>

namespace glimmet {

// Connections straight to the programs on the accessibility bus, one per program (its unique name
// on the bus), for the calls of a read: a call then wakes the program and this process, without
// the bus daemon in between. A program's connection is made on a pool thread once the program is
// offered: its bridge is asked over the bus for its server's address, the address must name a Unix
// socket of this user that the program's own process listens on, and only then is it connected to.
// Until it is ready, and once it failed or dropped, the program is asked over the bus. A program
// is tried once while its name lives: one that offered no address, or one that failed the checks,
// is never asked again. Every member may be used from any thread and none waits for a program.
class AtspiPeerLinks {
  public:
    explicit AtspiPeerLinks(QDBusConnection bus);
    ~AtspiPeerLinks();
    AtspiPeerLinks(const AtspiPeerLinks&) = delete;
    AtspiPeerLinks& operator=(const AtspiPeerLinks&) = delete;

    // Starts making the program's connection unless it was tried already.
    void offer(const QString& service);
    // The program's connection where it is made and still connected.
    std::optional<QDBusConnection> ready(const QString& service);
    // The connection failed under a call: closed, and not made again.
    void lost(const QString& service);
    // The program left the bus: its connection closed and its name forgotten.
    void left(const QString& service);
    // Whether the program's connection is made (and not known to be lost).
    bool isReady(const QString& service) const;

  private:
    struct State;
    const std::shared_ptr<State> state_;
};

}  // namespace glimmet
