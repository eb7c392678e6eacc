// Reads another program's widgets over AT-SPI with plain D-Bus calls, as a screen reader would:
// its buttons and texts by name, and presses a button. The program must have started while the
// session's accessibility was on (AccessibilityBus.h).
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace glimmet::rig {

// One object of the tree: the bus name of its program and its path there.
struct AccessibleRef {
    QString service;
    QDBusObjectPath path;
};

// The two fields go into one D-Bus structure, a string followed by an object path. Without
// beginStructure and endStructure they would be written as two separate arguments.
inline QDBusArgument& operator<<(QDBusArgument& argument, const AccessibleRef& ref) {
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

// Takes the fields in the order in which the writer above puts them; the two operators must change
// together.
inline const QDBusArgument& operator>>(const QDBusArgument& argument, AccessibleRef& ref) {
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

}  // namespace glimmet::rig

// Qt wants this macro at global scope, so the namespace is closed before it and opened again
// after. It must also come before the registration in the constructor below.
Q_DECLARE_METATYPE(glimmet::rig::AccessibleRef)

namespace glimmet::rig {

class AccessibleTree {
  public:
    struct Element {
        AccessibleRef ref;
        QString name;
    };

    AccessibleTree() {
        // Ties the stream operators above to the type, once for a single reference and once for
        // the list that GetChildren returns.
        qDBusRegisterMetaType<AccessibleRef>();
        qDBusRegisterMetaType<QList<AccessibleRef>>();
        // The accessibility bus is separate from the session bus, which is asked here just for its
        // address. The call blocks until it is answered or fails.
        const QDBusMessage address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        if (!address.arguments().isEmpty()) {
            bus_ = QDBusConnection::connectToBus(address.arguments().first().toString(),
                                                 QStringLiteral("glimmet-test-a11y"));
        }
    }
    // The connection's name is fixed and shared by the whole process, so keep one tree alive at a
    // time: a second would get the same connection, and the first to go would take the name away.
    // The connection itself closes once bus_ and other references to it are gone.
    ~AccessibleTree() { QDBusConnection::disconnectFromBus(QStringLiteral("glimmet-test-a11y")); }
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // Both checks are needed: without an address bus_ stays empty, and with an address that cannot
    // be reached it holds a connection that never opened. The other methods that use the bus
    // dereference bus_ unchecked, so ask this first.
    bool isConnected() const { return bus_ && bus_->isConnected(); }

    // The root of the program with that process id.
    std::optional<AccessibleRef> application(qint64 pid) const {
        if (!isConnected()) {
            return std::nullopt;
        }
        // The registry's root has the running programs as its children, each given by the root
        // object of its own tree.
        const AccessibleRef desktop{QStringLiteral("org.a11y.atspi.Registry"),
                                    QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        for (const AccessibleRef& app : children(desktop)) {
            // The process id comes from the bus daemon, not from the program. A program that left
            // since the list was read gives an invalid reply and is passed over.
            const QDBusReply<uint> owner = bus_->interface()->servicePid(app.service);
            if (owner.isValid() && static_cast<qint64>(owner.value()) == pid) {
                return app;
            }
        }
        return std::nullopt;
    }

    // Every named element below `root`, depth first.
    std::vector<Element> named(const AccessibleRef& root) const {
        std::vector<Element> found;
        collect(root, found, 0);
        return found;
    }

    // The match is exact, case included. Where several elements share the name the first in the
    // list wins, which for a list from named() is the first in depth-first order.
    static std::optional<Element> find(const std::vector<Element>& elements, const QString& name) {
        for (const Element& element : elements) {
            if (element.name == name) {
                return element;
            }
        }
        return std::nullopt;
    }

    static QString allText(const std::vector<Element>& elements) {
        QStringList names;
        for (const Element& element : elements) {
            names << element.name;
        }
        return names.join(QLatin1Char('\n'));
    }

    // A plain call with a time-out of its own, for what a test compares a reader's answers with.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments, int timeoutMs) const {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        // Blocks without running this thread's event loop, so the object asked must not depend on
        // that loop to answer. A failure or a time-out comes back as an error message, not as an
        // empty one.
        return bus_->call(message, QDBus::Block, timeoutMs);
    }

    // The element's first action (a button's press).
    bool press(const AccessibleRef& element) const {
        QDBusMessage call = QDBusMessage::createMethodCall(element.service, element.path.path(),
                                                           QStringLiteral("org.a11y.atspi.Action"),
                                                           QStringLiteral("DoAction"));
        // The action's index, sent as a signed 32-bit integer.
        call << 0;
        const QDBusMessage reply = bus_->call(call);
        // The type is tested first because an error reply can carry its text as an argument, and a
        // non-empty string would read as true. The emptiness test guards first().
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               reply.arguments().first().toBool();
    }

    // Where the element lies on the screen; none where its toolkit does not tell.
    std::optional<QRect> extents(const AccessibleRef& element) const {
        QDBusMessage call = QDBusMessage::createMethodCall(element.service, element.path.path(),
                                                           QStringLiteral("org.a11y.atspi.Component"),
                                                           QStringLiteral("GetExtents"));
        // The type matters: a plain 0 would go out as a signed integer, and the method takes an
        // unsigned one here.
        call << quint32{0};
        const QDBusMessage reply = bus_->call(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        // QtDBus hands over a structure it has no type for as a QDBusArgument, to be unpacked by
        // hand in the order sent: x, y, width, height.
        const auto argument = reply.arguments().first().value<QDBusArgument>();
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        // Built from a size, not from two corners: 10, 20, 300, 40 gives a right edge of 309, as
        // QRect counts the last pixel inside.
        return QRect(x, y, width, height);
    }

  private:
    // A failed call looks the same as an element without children, so a program that quits during
    // a walk just cuts that branch short.
    std::vector<AccessibleRef> children(const AccessibleRef& parent) const {
        const QDBusMessage reply = bus_->call(QDBusMessage::createMethodCall(
            parent.service, parent.path.path(), QStringLiteral("org.a11y.atspi.Accessible"),
            QStringLiteral("GetChildren")));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        const auto list = qdbus_cast<QList<AccessibleRef>>(reply.arguments().first());
        return {list.begin(), list.end()};
    }

    QString nameOf(const AccessibleRef& element) const {
        QDBusMessage get = QDBusMessage::createMethodCall(element.service, element.path.path(),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
        const QDBusMessage reply = bus_->call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        // Properties.Get wraps its value in a variant, which has to be opened before the string
        // can be read. A failure above gives an empty name, so collect() treats that element as
        // unnamed.
        return qdbus_cast<QDBusVariant>(reply.arguments().first()).variant().toString();
    }

    void collect(const AccessibleRef& node, std::vector<Element>& found, int depth) const {
        // Bounds the recursion, also for a tree that leads back to itself. The root is depth 0 and
        // depth 40 still reads its children, so elements down to 41 levels below the root are
        // found.
        if (depth > 40) {
            return;
        }
        for (const AccessibleRef& child : children(node)) {
            const QString name = nameOf(child);
            if (!name.isEmpty()) {
                // Added before its own children are visited, so a parent stands ahead of its
                // descendants: a window A holding button B, then a sibling C, gives A, B, C.
                found.push_back({child, name});
            }
            // Done for unnamed elements too, since a container without a name can hold named
            // buttons and texts.
            collect(child, found, depth + 1);
        }
    }

    std::optional<QDBusConnection> bus_;
};

}  // namespace glimmet::rig
