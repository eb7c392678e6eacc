/*
 * Wraps one element's calls, given as two functions, and keeps the answers so that attributes
 * built on the same facts share them. States, interfaces, role and selection are fetched on first
 * use; editable and the selection build on the interfaces. Nothing here is locked or refreshed, so
 * a node fits one read of an element and should not be kept as its state changes.
 */
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/linux/AtspiRoleTable.h"
#include "app/platform/linux/AtspiWire.h"

namespace glimmet {

// The calls one element answers, each asked once, bundled so that the attribute reader stays readable.
class AtspiNode {
  public:
    AtspiNode(
        std::function<std::optional<QVariant>(const QString&, const QString&, const QList<QVariant>&)> call,
        std::function<std::optional<QVariant>(const QString&, const QString&)> property)
        : call_(std::move(call)), property_(std::move(property)) {}

    std::vector<unsigned> states() {
        if (!states_) {
            // Filled before the call, so a failed call is remembered as no states and is not
            // repeated.
            states_.emplace();
            if (const auto value = call_(kAccessible, QStringLiteral("GetState"), {})) {
                const auto list = qdbus_cast<QList<uint>>(*value);
                states_->assign(list.begin(), list.end());
            }
        }
        return *states_;
    }
    bool has(int state) { return atspiHasState(states(), state); }

    const std::set<std::string>& interfaces() {
        // The shared cache is asked before the bus. It has no effect once interfaces_ is set, so
        // shareInterfaces has to come before the first use of interfaces(), implements(),
        // editable() or selection().
        if (!interfaces_ && lookup_) {
            interfaces_ = lookup_();
        }
        if (!interfaces_) {
            interfaces_.emplace();
            if (const auto value = call_(kAccessible, QStringLiteral("GetInterfaces"), {})) {
                for (const auto& name : value->toStringList()) {
                    interfaces_->insert(name.toStdString());
                }
                // Only a set that was really answered is shared. A failed call leaves this node
                // with an empty set but does not spread it to later reads.
                if (remember_) {
                    remember_(*interfaces_);
                }
            }
        }
        return *interfaces_;
    }

    // An element's interfaces never change: a cache shared across calls.
    void shareInterfaces(std::function<std::optional<std::set<std::string>>()> lookup,
                         std::function<void(const std::set<std::string>&)> remember) {
        lookup_ = std::move(lookup);
        remember_ = std::move(remember);
    }
    bool implements(const QString& interface) { return interfaces().contains(interface.toStdString()); }

    std::optional<std::string> roleName() {
        if (!roleName_) {
            roleName_ = atspiRoleName(call_(kAccessible, QStringLiteral("GetRole"), {}));
            // Unlike states and interfaces, a failed role is not kept, and the next call asks
            // again.
            if (!roleName_) {
                return std::nullopt;
            }
        }
        return roleName_;
    }

    // Both are needed: the interface says the element can take edits, the state that it does so
    // now.
    bool editable() { return implements(kEditableText) && has(kStateEditable); }

    // Selection 0 as start and end, else the caret as an empty range.
    // Read once per element and call: several attributes derive from it.
    template <typename CallAll>
    std::optional<std::pair<int, int>> selection(const CallAll& callAll) {
        // The outer optional tells whether the selection was read, the inner one whether there was
        // any, so "no selection and no caret" is also remembered.
        if (!selection_) {
            selection_ = readSelection(callAll);
        }
        return *selection_;
    }

    // Does the reading for selection() and keeps nothing but the count; calling it directly asks
    // the bus again.
    std::optional<std::pair<int, int>> readSelection(
        const std::function<std::optional<QList<QVariant>>(const QString&, const QString&,
                                                           const QList<QVariant>&)>& callAll) {
        if (!implements(kText)) {
            return std::nullopt;
        }
        const auto count = call_(kText, QStringLiteral("GetNSelections"), {});
        // Set here only, so selectionCount() is 0 until the selection has been read.
        selectionCount_ = count ? count->toInt() : 0;
        if (count && count->toInt() > 0) {
            const auto reply = callAll(kText, QStringLiteral("GetSelection"), {0});
            if (reply && reply->size() >= 2) {
                const int start = reply->at(0).toInt();
                const int end = reply->at(1).toInt();
                // The ends are put in order: a reply of 7 and 3 gives the range 3 to 7.
                return std::pair{std::min(start, end), std::max(start, end)};
            }
        }
        // Also reached when selections were counted but the first could not be read; the count
        // then stays above 0 beside an empty range.
        const auto caret = property_(kText, QStringLiteral("CaretOffset"));
        if (caret && caret->toInt() >= 0) {
            return std::pair{caret->toInt(), caret->toInt()};
        }
        return std::nullopt;
    }

    // How many selections the element reported when its selection was read.
    int selectionCount() const { return selectionCount_; }

    // Not cached, since the answer depends on the range. None means the call failed, while an
    // empty string is a real answer.
    std::optional<QString> text(int start, int end) {
        const auto value = call_(kText, QStringLiteral("GetText"), {start, end});
        if (!value) {
            return std::nullopt;
        }
        return value->toString();
    }

  private:
    std::function<std::optional<QVariant>(const QString&, const QString&, const QList<QVariant>&)> call_;
    std::function<std::optional<QVariant>(const QString&, const QString&)> property_;
    std::optional<std::vector<unsigned>> states_;
    std::optional<std::set<std::string>> interfaces_;
    std::function<std::optional<std::set<std::string>>()> lookup_;
    std::function<void(const std::set<std::string>&)> remember_;
    std::optional<std::string> roleName_;
    std::optional<std::optional<std::pair<int, int>>> selection_;
    int selectionCount_ = 0;
};

}  // namespace glimmet
