/*
 * Keeps direct D-Bus connections to programs in a map of links, which callers and pool tasks share
 * under one mutex. offer enters a link and starts a pool task that checks the program's address,
 * connects and settles the link as ready or refused. From then on ready hands the connection out,
 * lost turns the link to refused, and left erases it, so that the name could be offered anew. The
 * mutex is held just for work on the map: asking a program, connecting and closing happen outside
 * it.
 */
#include "app/platform/linux/AtspiPeerLinks.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusReply>
#include <QThreadPool>
#include <QUuid>
#include <map>
#include <mutex>
#include <utility>

#include "app/platform/linux/AtspiPeerAddress.h"

namespace glimmet {

namespace {

// The bridge's answer and the bus's are waited for on the pool thread only, never by a read.
constexpr int kAskMs = 1000;

// The checked address of the program's server, or none.
std::optional<AtspiPeerAddress> checkedAddress(const QDBusConnection& bus, const QString& service) {
    auto ask = QDBusMessage::createMethodCall(service, QStringLiteral("/org/a11y/atspi/accessible/root"),
                                              QStringLiteral("org.a11y.atspi.Application"),
                                              QStringLiteral("GetApplicationBusAddress"));
    const QDBusReply<QString> offered = bus.call(ask, QDBus::Block, kAskMs);
    if (!offered.isValid() || offered.value().isEmpty()) {
        return std::nullopt;  // no server (Qt, GTK 4), or no answer
    }
    auto address = AtspiPeerAddress::parse(offered.value());
    if (!address) {
        return std::nullopt;
    }
    auto owner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    owner.setArguments({service});
    const QDBusReply<uint> pid = bus.call(owner, QDBus::Block, kAskMs);
    // The socket must be the program's own: the process behind its name on the bus listens on it.
    const auto listener = address->listener();
    // A pid of 0 is refused by itself because it is also Listener's default, so two unset values
    // would otherwise count as a match.
    if (!pid.isValid() || pid.value() == 0 || !listener ||
        listener->pid != static_cast<std::int32_t>(pid.value()) || listener->uid != ::geteuid()) {
        return std::nullopt;
    }
    return address;
}

}  // namespace

// Held by shared_ptr from the owner and from each pool task, so a task that outlives the owner
// still has a valid state. The lock guards closed and links; bus is const and read without it.
struct AtspiPeerLinks::State {
    // A link starts as making and becomes ready or refused; lost turns it to refused for good,
    // until left erases it. Only a ready link holds a connection.
    enum class Stage { making, ready, refused };
    struct Link {
        Stage stage = Stage::making;
        std::optional<QDBusConnection> connection;
    };

    explicit State(QDBusConnection bus) : bus(std::move(bus)) {}

    std::mutex lock;
    const QDBusConnection bus;
    bool closed = false;
    std::map<QString, Link> links;
};

AtspiPeerLinks::AtspiPeerLinks(QDBusConnection bus) : state_(std::make_shared<State>(std::move(bus))) {}

// Does not wait for running tasks: they find closed set and close their own connection. The links
// are swapped out under the lock and closed after it is released.
AtspiPeerLinks::~AtspiPeerLinks() {
    std::map<QString, State::Link> links;
    {
        const std::lock_guard lock(state_->lock);
        state_->closed = true;
        links.swap(state_->links);
    }
    for (auto& [service, link] : links) {
        if (link.connection) {
            QDBusConnection::disconnectFromPeer(link.connection->name());
        }
    }
}

void AtspiPeerLinks::offer(const QString& service) {
    // Programs have unique names; the registry and the bus itself are asked on the bus.
    if (!service.startsWith(QLatin1Char(':'))) {
        return;
    }
    {
        const std::lock_guard lock(state_->lock);
        // The entry goes in before the task starts, so a second offer, at whatever stage the first
        // one is, fails to insert and starts nothing.
        if (state_->closed || !state_->links.try_emplace(service).second) {
            return;
        }
    }
    QThreadPool::globalInstance()->start([state = state_, service] {
        const auto address = checkedAddress(state->bus, service);
        std::optional<QDBusConnection> connection;
        if (address) {
            // QtDBus keeps connections by name, and a fresh UUID keeps a later attempt for the
            // same service apart from an older one.
            connection = QDBusConnection::connectToPeer(
                address->address(),
                QStringLiteral("glimmet-atspi-peer-") + QUuid::createUuid().toString(QUuid::Id128));
            if (!connection->isConnected()) {
                QDBusConnection::disconnectFromPeer(connection->name());
                connection.reset();
            }
        }
        {
            const std::lock_guard lock(state->lock);
            const auto found = state->links.find(service);
            // The link may have changed during the connecting: left erases it and lost refuses it.
            // The result is stored only in a link still being made; otherwise the new connection
            // is closed below.
            if (!state->closed && found != state->links.end() &&
                found->second.stage == State::Stage::making) {
                found->second.stage = connection ? State::Stage::ready : State::Stage::refused;
                found->second.connection = std::move(connection);
                return;
            }
        }
        // The program left, or its owner went, while the connection was being made.
        if (connection) {
            QDBusConnection::disconnectFromPeer(connection->name());
        }
    });
}

std::optional<QDBusConnection> AtspiPeerLinks::ready(const QString& service) {
    {
        const std::lock_guard lock(state_->lock);
        const auto found = state_->links.find(service);
        if (found == state_->links.end() || found->second.stage != State::Stage::ready) {
            return std::nullopt;
        }
        if (found->second.connection->isConnected()) {
            return found->second.connection;
        }
    }
    // lost takes the same mutex, which is not recursive, so it may be called only after the block
    // above has released it.
    lost(service);  // dropped by the program
    return std::nullopt;
}

void AtspiPeerLinks::lost(const QString& service) {
    std::optional<QDBusConnection> connection;
    {
        const std::lock_guard lock(state_->lock);
        const auto found = state_->links.find(service);
        if (found == state_->links.end()) {
            return;
        }
        found->second.stage = State::Stage::refused;
        // A moved-from optional still counts as filled; exchanging it for nullopt empties the
        // link, so a second lost finds nothing to close.
        connection = std::exchange(found->second.connection, std::nullopt);
    }
    if (connection) {
        QDBusConnection::disconnectFromPeer(connection->name());
    }
}

void AtspiPeerLinks::left(const QString& service) {
    std::optional<QDBusConnection> connection;
    {
        const std::lock_guard lock(state_->lock);
        const auto found = state_->links.find(service);
        if (found == state_->links.end()) {
            return;
        }
        connection = std::move(found->second.connection);
        state_->links.erase(found);
    }
    if (connection) {
        QDBusConnection::disconnectFromPeer(connection->name());
    }
}

// Goes by the stage alone, so a dropped connection still counts as ready until ready or lost
// notices it.
bool AtspiPeerLinks::isReady(const QString& service) const {
    const std::lock_guard lock(state_->lock);
    const auto found = state_->links.find(service);
    return found != state_->links.end() && found->second.stage == State::Stage::ready;
}

}  // namespace glimmet
