#pragma once

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "app/platform/AccessibilityPort.h"
#include "app/platform/linux/AtspiTransport.h"

namespace glimmet {

// Which element of each application holds the focus, from the focus events and from reads that
// found it, and the parent each element named, so that a read can send the parent's role with its
// first calls. Used from the owner's thread and the readers' threads alike.
class AtspiFocusTracking {
  public:
    // A focus event: the element at `path` of `service` holds the focus.
    void focusMoved(const QString& service, const QString& path);
    // Remembers `element` as the focused one of its application.
    void noteFocused(const AtSpiElement& element);
    // An active-descendant event: a container that keeps the focus itself (a spreadsheet, a tree)
    // names the child at `path` of `service` as the one the person is on. Kept across focus
    // events: the toolkit may name the container's window focused again (a key grab's focus
    // change) while the child stays focused.
    void descendantMoved(const QString& service, const QString& path);
    // The child the application's container last named.
    std::optional<AtSpiElement> knownActiveDescendant(const AtSpiElement& application);
    // The application's element that last held the focus, if any.
    std::optional<AtSpiElement> knownFocused(const AtSpiElement& application);
    // The parent an element named when last asked (a guess, checked against its answer of now).
    std::optional<QString> knownParent(const AtSpiElement& element);
    void noteParent(const AtSpiElement& element, const QString& parentPath);
    // Asks the newly focused element for its parent without waiting, so that a capture on it can
    // send the parent's role with its first exchange.
    void learnParent(const QDBusConnection& connection, const QString& service, const QString& path);
    // The application that holds the keyboard focus: the one of the last focus event while it has
    // an active window, else the first of the registry's with one.
    std::optional<AtSpiElement> focusedApplication(AtspiTransport& transport, AtSpiTimeout timeout);

  private:
    std::mutex lock_;
    // Application bus name -> object path of its last focused element.
    std::map<QString, QString> focusedByApplication_;
    // Application bus name -> object path of the child its container last made active.
    std::map<QString, QString> descendantByApplication_;
    // Element -> object path of the parent it named (same connection).
    std::map<AtSpiElement, QString> parentByElement_;
    // The parent asked of the last focused element; a newer focus drops it.
    std::unique_ptr<QDBusPendingCallWatcher> parentRead_;
    QString lastFocusedApplication_;
};

}  // namespace glimmet
