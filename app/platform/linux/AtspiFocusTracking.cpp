/*
 * Remembers which element of each application took the focus, which descendant is current and what
 * an element's parent is, and works out which application holds the keyboard focus. Event handlers
 * and readers fill tables keyed by bus name or element, and the lookups answer from them without a
 * bus call, so an answer is as old as the last note. The tables share one lock, held just for the
 * table access. Parents arrive asynchronously through learnParent, while focusedApplication asks
 * the bus and waits for its answers.
 */
#include "app/platform/linux/AtspiFocusTracking.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include "app/platform/linux/AtspiWire.h"

namespace glimmet {

void AtspiFocusTracking::focusMoved(const QString& service, const QString& path) {
    const std::lock_guard lock(lock_);
    focusedByApplication_[service] = path;
    lastFocusedApplication_ = service;
}

// Kept apart from the focused element, so the container's own entry survives. It leaves
// lastFocusedApplication_ alone.
void AtspiFocusTracking::descendantMoved(const QString& service, const QString& path) {
    const std::lock_guard lock(lock_);
    descendantByApplication_[service] = path;
}

// Looks up by bus name; the path in `application` plays no part.
std::optional<AtSpiElement> AtspiFocusTracking::knownActiveDescendant(const AtSpiElement& application) {
    const std::lock_guard lock(lock_);
    const auto known = descendantByApplication_.find(QString::fromStdString(application.service));
    if (known == descendantByApplication_.end()) {
        return std::nullopt;
    }
    return AtSpiElement{application.service, known->second.toStdString()};
}

// Unlike focusMoved, this does not make the application the last focused one, so
// focusedApplication still starts from the last focus event.
void AtspiFocusTracking::noteFocused(const AtSpiElement& element) {
    const std::lock_guard lock(lock_);
    focusedByApplication_[QString::fromStdString(element.service)] = QString::fromStdString(element.path);
}

std::optional<AtSpiElement> AtspiFocusTracking::knownFocused(const AtSpiElement& application) {
    const std::lock_guard lock(lock_);
    const auto known = focusedByApplication_.find(QString::fromStdString(application.service));
    if (known == focusedByApplication_.end()) {
        return std::nullopt;
    }
    return AtSpiElement{application.service, known->second.toStdString()};
}

std::optional<QString> AtspiFocusTracking::knownParent(const AtSpiElement& element) {
    const std::lock_guard lock(lock_);
    const auto known = parentByElement_.find(element);
    if (known == parentByElement_.end()) {
        return std::nullopt;
    }
    return known->second;
}

void AtspiFocusTracking::noteParent(const AtSpiElement& element, const QString& parentPath) {
    const std::lock_guard lock(lock_);
    // Bounds the memory: the note that finds 4096 entries empties the table and leaves its own
    // entry alone in it. Callers must therefore expect knownParent to forget.
    if (parentByElement_.size() >= 4096) {
        parentByElement_.clear();
    }
    parentByElement_[element] = parentPath;
}

void AtspiFocusTracking::learnParent(const QDBusConnection& connection, const QString& service,
                                     const QString& path) {
    auto message = QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"));
    message.setArguments({kAccessible, QStringLiteral("Parent")});
    // An earlier focus's question is dropped with its watcher: its answer no longer matters.
    parentRead_ = std::make_unique<QDBusPendingCallWatcher>(connection.asyncCall(message, 1000));
    // Copied, because the answer arrives after this call has returned and its reference parameters
    // may be gone.
    const AtSpiElement element{service.toStdString(), path.toStdString()};
    // The watcher is the context: the answer is taken only while the question is the latest.
    QObject::connect(parentRead_.get(), &QDBusPendingCallWatcher::finished, parentRead_.get(),
                     [this, element, watcher = parentRead_.get()] {
                         const QDBusMessage reply = watcher->reply();
                         // An error or a time-out leaves the table as it was; the check for
                         // arguments also guards front() below.
                         if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                             return;
                         }
                         const auto value = reply.arguments().front().value<QDBusVariant>().variant();
                         // The table holds a path without a bus name, so a parent that lives in
                         // another service is not noted.
                         if (const auto ref = atspiRefFromVariant(value);
                             ref && ref->service.toStdString() == element.service) {
                             noteParent(element, ref->path);
                         }
                     });
}

// The time-out applies to each call, not to the whole search: one application can take nine calls,
// one for its windows and eight for their states.
std::optional<AtSpiElement> AtspiFocusTracking::focusedApplication(AtspiTransport& transport,
                                                                   AtSpiTimeout timeout) {
    // Only an application with an active window holds the keyboard focus: the one that sent the
    // last focus event keeps its focused element when the user moves on to a program that is not
    // on the bus (xterm), and would otherwise still be named.
    const auto hasActiveWindow = [&](const AtSpiElement& app) {
        const auto windows = transport.first(app, kAccessible, QStringLiteral("GetChildren"), {}, timeout);
        if (!windows) {
            return false;
        }
        const auto list = atspiRefList(*windows);
        for (std::size_t w = 0; w < list.size() && w < 8; ++w) {
            const auto states =
                transport.first(atspiElement(list[w]), kAccessible, QStringLiteral("GetState"), {}, timeout);
            // A window that gives no answer is passed over, and the next is still tried.
            if (states) {
                const auto bits = qdbus_cast<QList<uint>>(*states);
                if (atspiHasState(std::vector<unsigned>(bits.begin(), bits.end()), kStateActive)) {
                    return true;
                }
            }
        }
        return false;
    };
    QString service;
    {
        // Copied out so that the lock is free during the bus calls below; focus events can be
        // noted meanwhile.
        const std::lock_guard lock(lock_);
        service = lastFocusedApplication_;
    }
    if (!service.isEmpty()) {
        const AtSpiElement last{service.toStdString(), kRootPath.toStdString()};
        if (hasActiveWindow(last)) {
            return last;
        }
    }
    // No focus event yet, or its application is no longer in front.
    const auto children = transport.first(AtSpiElement{"org.a11y.atspi.Registry", kRootPath.toStdString()},
                                          kAccessible, QStringLiteral("GetChildren"), {}, timeout);
    if (!children) {
        return std::nullopt;
    }
    const auto apps = atspiRefList(*children);
    for (std::size_t a = 0; a < apps.size() && a < 32; ++a) {
        const auto app = atspiElement(apps[a]);
        // The last focused application has just failed the test, so the name is compared first to
        // spare asking it again.
        if (QString::fromStdString(app.service) != service && hasActiveWindow(app)) {
            return AtSpiElement{app.service, kRootPath.toStdString()};
        }
    }
    return std::nullopt;
}

}  // namespace glimmet
