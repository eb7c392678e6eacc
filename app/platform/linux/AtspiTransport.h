#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/AccessibilityPort.h"
#include "app/platform/linux/AtspiPeerLinks.h"
#include "app/platform/linux/StalledPeers.h"

namespace glimmet {

// The accessibility backend's calls over D-Bus: each with its own time-out, sent one at a time or
// together, on a program's own connection where it has one (else through the bus daemon), with a
// program that lets a call time out left alone for a while, and what never changes while a
// program lives (its process, its toolkit, an element's interfaces) kept.
class AtspiTransport {
  public:
    AtspiTransport(QDBusConnection bus, bool direct);

    std::optional<QList<QVariant>> call(const QString& service, const QString& path, const QString& interface,
                                        const QString& method, const QList<QVariant>& arguments,
                                        AtSpiTimeout timeout);
    // `call` without asking whether the program is being left alone.
    std::optional<QList<QVariant>> send(const QString& service, const QString& path, const QString& interface,
                                        const QString& method, const QList<QVariant>& arguments,
                                        AtSpiTimeout timeout);

    struct Request {
        Request(QString interface, QString method, QList<QVariant> arguments, QString path = {})
            : interface(std::move(interface)),
              method(std::move(method)),
              arguments(std::move(arguments)),
              path(std::move(path)) {}
        QString interface;
        QString method;
        QList<QVariant> arguments;
        // Another object of the same program; empty for the one all the others go to.
        QString path;
    };

    // Calls that do not hang on each other's answers, sent together: the program answers them all
    // on one turn of its loop, and this thread waits for the bus once, where one call after the
    // other costs a wake-up of both sides each, the most of a call's time on a busy machine. Each
    // answer is the one `call` would give.
    std::vector<std::optional<QList<QVariant>>> callTogether(const QString& service, const QString& path,
                                                             const std::vector<Request>& requests,
                                                             AtSpiTimeout timeout);

    // The program's own connection where it is ready, counted as an exchange on it; else none,
    // and the program is offered one for the reads to come.
    std::optional<QDBusConnection> road(const QString& service);

    void offer(const QString& service);

    // A program's own connection that went under a call (the program quit or closed it): the call
    // is sent again on the bus, in what is left of its time.
    static bool isLost(const QDBusMessage& reply);

    static AtSpiTimeout left(std::chrono::steady_clock::time_point deadline);

    // A reply's arguments; none for an error, and a program that let a call time out is left
    // alone for a while.
    std::optional<QList<QVariant>> settle(const QString& service, const QDBusMessage& reply);

    bool isStalled(const QString& service);

    // The process behind an element's connection; `unknown` when the bus did not say and the
    // connection is not known to be gone.
    struct ConnectionOwner {
        std::int32_t pid = 0;
        bool unknown = false;
    };
    // The process behind a connection to the bus, asked once per connection.
    ConnectionOwner owner(const QString& service, AtSpiTimeout timeout);

    // The toolkit behind an application ("GTK", "Qt", "Gecko", ...), asked once per application.
    QString toolkit(const std::string& service, AtSpiTimeout timeout);

    // The toolkit's name where a read asked for it; empty otherwise.
    QString knownToolkit(const QString& service);

    // GTK 3's bridge names a hidden entry "password text" (again whenever its text is hidden or
    // shown) and gives its words as the entry shows them, mask characters.
    bool masksHiddenFields(const QString& service);

    // Whether the program measures a range one character at a time, by its toolkit's name where a
    // read asked for it.
    bool measuresEachCharacter(const QString& service);

    // The toolkit's name, asked with a read's first calls where it is not known yet, so that the
    // words' bounds are asked for the way the program answers quickly.
    std::optional<Request> toolkitAhead(const QString& service);

    void noteToolkit(const QString& service, const std::optional<QList<QVariant>>& reply);

    // What gives a range's bounds: the range's extents, or where the program measures each
    // character, its first and last characters' and, unless known already, the element's.
    static std::vector<Request> boundsRequests(int start, int end, bool byEnds, bool elementKnown);

    // The words of a range, with what gives their bounds.
    static std::vector<Request> wordsWithBounds(int start, int end, bool byEnds, bool elementKnown);

    // The bounds the answers to `boundsRequests` give, in order, in logical pixels; `element`: the
    // element's extents where they were known already.
    static std::optional<AtSpiRect> boundsOf(std::span<const std::optional<QList<QVariant>>> replies,
                                             bool byEnds, const std::optional<QList<QVariant>>& element,
                                             double ratio);

    // The object an element names: a menu's entry point is its menu's own object.
    static QString objectPath(const AtSpiElement& element);

    // A reply's first value.
    static std::optional<QVariant> firstOf(const std::optional<QList<QVariant>>& reply);

    // The value a Properties.Get reply holds.
    static std::optional<QVariant> propertyOf(const std::optional<QVariant>& value);

    std::optional<QVariant> first(const AtSpiElement& element, const QString& interface,
                                  const QString& method, const QList<QVariant>& arguments,
                                  AtSpiTimeout timeout);
    // `first` for the one question that must reach a program which has just let a call run out (what
    // became of that call): asked even while the program is being left alone.
    std::optional<QVariant> firstAfterTimeout(const AtSpiElement& element, const QString& interface,
                                              const QString& method, const QList<QVariant>& arguments,
                                              AtSpiTimeout timeout);

    std::optional<QVariant> property(const AtSpiElement& element, const QString& interface,
                                     const QString& name, AtSpiTimeout timeout);

    QDBusConnection connection;
    const bool direct;
    // Each program's own connection, for its calls; the registry and the bus are asked on the bus.
    AtspiPeerLinks peers;
    std::mutex cacheLock;
    std::map<QString, std::int32_t> pidByService;
    std::map<AtSpiElement, std::set<std::string>> interfacesByElement;
    std::map<QString, QString> toolkitByService;
    StalledPeers stalled;
    std::int64_t timedOut = 0;
    std::atomic<std::int64_t> exchanges = 0;
    // Those of them on a program's own connection.
    std::atomic<std::int64_t> directExchanges = 0;
};

}  // namespace glimmet
