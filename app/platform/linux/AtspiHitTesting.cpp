/*
 * Finds the element under a point of an application and, on request, reads its attributes. Points
 * are scaled to device pixels on entry, and the private methods work in those. The element that
 * focus_ remembers is tried first, with focusedAnswer judging its replies; when that gives
 * nothing, walkToPoint goes through the application's windows and descends with deepestAtPoint.
 * describeElementAt sends the attribute calls along with the hit test, so those replies count only
 * when the hit is the focused element itself.
 */
#include "app/platform/linux/AtspiHitTesting.h"

#include <QDBusArgument>

#include "app/platform/linux/AtspiAttributeReader.h"
#include "app/platform/linux/AtspiWire.h"

namespace glimmet {

// The bus and the focus tracking are held by reference, so both must outlive this object.
AtspiHitTesting::AtspiHitTesting(AtspiTransport& bus, AtspiFocusTracking& focus, double devicePixelRatio)
    : bus_(bus), focus_(focus), devicePixelRatio_(devicePixelRatio) {}

std::optional<AtSpiElement> AtspiHitTesting::elementAt(const AtSpiElement& application, double x, double y,
                                                       AtSpiTimeout timeout) {
    // The cast drops the fraction: with a ratio of 2, x = 100.4 becomes 200.8 and then 200.
    const int px = static_cast<int>(x * devicePixelRatio_);
    const int py = static_cast<int>(y * devicePixelRatio_);
    if (const auto focused = focusedElementAt(application, px, py, timeout)) {
        return focused;
    }
    return walkToPoint(application, px, py, timeout);
}

std::optional<AtSpiElement> AtspiHitTesting::walkToPoint(const AtSpiElement& application, int px, int py,
                                                         AtSpiTimeout timeout) {
    const auto windows = bus_.first(AtSpiElement{application.service, kRootPath.toStdString()}, kAccessible,
                                    QStringLiteral("GetChildren"), {}, timeout);
    if (!windows) {
        return std::nullopt;
    }
    // The first window in the application's order that names a child at the point wins; a window
    // that names none is passed over, and the window itself is not returned in its place.
    for (const auto& ref : atspiRefList(*windows)) {
        const auto window = atspiElement(ref);
        const auto states = bus_.first(window, kAccessible, QStringLiteral("GetState"), {}, timeout);
        // A window whose state could not be read is still tried; only a state that was read and
        // lacks showing rules it out.
        if (states) {
            const auto bits = qdbus_cast<QList<uint>>(*states);
            if (!atspiHasState(std::vector<unsigned>(bits.begin(), bits.end()), kStateShowing)) {
                continue;
            }
        }
        if (const auto found = childAtPoint(window, px, py, timeout)) {
            return deepestAtPoint(*found, px, py, timeout);
        }
    }
    return std::nullopt;
}

std::optional<AccessibilityPort::ElementAndAttributes> AtspiHitTesting::describeElementAt(
    const AtSpiElement& application, double x, double y, const std::vector<std::string>& names,
    AtSpiTimeout timeout) {
    const int px = static_cast<int>(x * devicePixelRatio_);
    const int py = static_cast<int>(y * devicePixelRatio_);
    // This is a remembered focus and may be out of date, so the replies below have to confirm it
    // before it is used.
    const auto focused = focus_.knownFocused(application);
    std::optional<AtSpiElement> found;
    std::optional<AccessibilityPort::ElementAndAttributes> described;
    // The order of the requests fixes the order of the replies: state, extents and child at 0 to
    // 2, the attribute calls from 3, then the toolkit if asked, then the parent's role if asked.
    // With four attribute calls and both extras, the toolkit is reply 7 and the parent's role
    // reply 8. Anything added here must move the indexes below.
    if (focused) {
        // Nothing here gives words away: offsets, states, roles and references.
        std::vector<AtspiTransport::Request> requests{
            AtspiTransport::Request{kAccessible, QStringLiteral("GetState"), {}},
            AtspiTransport::Request{kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}},
            AtspiTransport::Request{
                kComponent, QStringLiteral("GetAccessibleAtPoint"), {px, py, kScreenCoordinates}}};
        std::optional<std::set<std::string>> interfaces;
        {
            // The set is copied out so that the lock is released before the exchange on the bus,
            // and other threads do not wait for the cache that long.
            const std::lock_guard lock(bus_.cacheLock);
            if (const auto known = bus_.interfacesByElement.find(*focused);
                known != bus_.interfacesByElement.end()) {
                interfaces = known->second;
            }
        }
        // The interfaces may still be unknown here, in which case an empty optional goes to
        // callsAhead.
        const auto attributeCalls =
            AtspiAttributeReader::requestsAhead(AtspiAttributeReader::callsAhead(names, interfaces));
        requests.insert(requests.end(), attributeCalls.begin(), attributeCalls.end());
        const auto service = QString::fromStdString(focused->service);
        const auto toolkit =
            atspiWants(names, "selectedTextBounds") ? bus_.toolkitAhead(service) : std::nullopt;
        if (toolkit) {
            requests.push_back(*toolkit);
        }
        const auto parentPath = atspiWants(names, "parentRole") ? focus_.knownParent(*focused) : std::nullopt;
        // The parent's role is asked of the parent's own path, not of the focused element that the
        // other calls go to. It has to stay the last request, since its reply is taken with
        // back().
        if (parentPath) {
            requests.push_back(
                AtspiTransport::Request{kAccessible, QStringLiteral("GetRole"), {}, *parentPath});
        }
        auto replies = bus_.callTogether(service, AtspiTransport::objectPath(*focused), requests, timeout);
        // Noted before the hit is judged, so the toolkit's answer is kept even when the point
        // turns out to lie elsewhere.
        if (toolkit) {
            bus_.noteToolkit(service, replies[3 + attributeCalls.size()]);
        }
        // This reads the first three replies before any reply is moved from.
        found = focusedAnswer(*focused, replies[0], replies[1], replies[2], px, py, timeout);
        // A hit on a descendant fails this test: the attribute replies describe the focused
        // element, so they are dropped and the descendant is read afresh at the end.
        if (found && *found == *focused) {
            // The element's extents, of now, for the bounds of words over several lines.
            AtspiAttributeReader::Answers answered{
                {atspiCallKey(requests[1].interface, requests[1].method, requests[1].arguments), replies[1]}};
            // Each reply is filed under the interface, method and arguments it was asked with,
            // which must match the key the reader looks up. The offset 3 skips the hit test's own
            // replies.
            for (std::size_t index = 0; index < attributeCalls.size(); ++index) {
                const auto& request = attributeCalls[index];
                answered[atspiCallKey(request.interface, request.method, request.arguments)] =
                    std::move(replies[3 + index]);
            }
            std::optional<AtspiAttributeReader::ParentRoleAhead> parentAhead;
            // The path goes along with the role so that the role can be matched to the parent it
            // was asked of.
            if (parentPath) {
                parentAhead = AtspiAttributeReader::ParentRoleAhead{*parentPath, std::move(replies.back())};
            }
            return AccessibilityPort::ElementAndAttributes{
                *found, AtspiAttributeReader(bus_, focus_, devicePixelRatio_)
                            .read(*found, names, timeout, std::move(answered), parentAhead)};
        }
    }
    // Reached with nothing found when no focus is known, or when the focused element did not
    // confirm its focus or does not cover the point.
    if (!found) {
        found = walkToPoint(application, px, py, timeout);
    }
    if (!found) {
        return std::nullopt;
    }
    // The walk can end in an element of another bus name. It is returned without attributes, which
    // differs from attributes that were read.
    if (found->service != application.service) {
        return AccessibilityPort::ElementAndAttributes{*found, std::nullopt};
    }
    return AccessibilityPort::ElementAndAttributes{
        *found,
        AtspiAttributeReader(bus_, focus_, devicePixelRatio_).read(*found, names, timeout, {}, std::nullopt)};
}

// A failed call and a reply without a usable reference both give none, so callers cannot tell them
// apart and treat both as the end of the descent.
std::optional<AtSpiElement> AtspiHitTesting::childAtPoint(const AtSpiElement& of, int px, int py,
                                                          AtSpiTimeout timeout) {
    const auto value = bus_.first(of, kComponent, QStringLiteral("GetAccessibleAtPoint"),
                                  {px, py, kScreenCoordinates}, timeout);
    const auto ref = value ? atspiRefFromVariant(*value) : std::nullopt;
    return ref ? std::optional<AtSpiElement>(atspiElement(*ref)) : std::nullopt;
}

AtSpiElement AtspiHitTesting::deepestAtPoint(AtSpiElement found, int px, int py, AtSpiTimeout timeout) {
    // Toolkits answer one level at a time.
    for (int depth = 0; depth < 24; ++depth) {
        const auto deeper = childAtPoint(found, px, py, timeout);
        // An element that names itself has nothing deeper at the point. The limit on the loop also
        // ends a descent in which elements name each other in a circle.
        if (!deeper || *deeper == found) {
            break;
        }
        found = *deeper;
    }
    return found;
}

std::optional<AtSpiElement> AtspiHitTesting::focusedElementAt(const AtSpiElement& application, int px, int py,
                                                              AtSpiTimeout timeout) {
    const auto focused = focus_.knownFocused(application);
    if (!focused) {
        return std::nullopt;
    }
    // One wait where the walk from the window down waits once per level (five in a GTK text view);
    // the answers are those of now, after the press that gave the focus.
    const auto replies = bus_.callTogether(
        QString::fromStdString(focused->service), AtspiTransport::objectPath(*focused),
        {AtspiTransport::Request{kAccessible, QStringLiteral("GetState"), {}},
         AtspiTransport::Request{kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}},
         AtspiTransport::Request{
             kComponent, QStringLiteral("GetAccessibleAtPoint"), {px, py, kScreenCoordinates}}},
        timeout);
    return focusedAnswer(*focused, replies[0], replies[1], replies[2], px, py, timeout);
}

std::optional<AtSpiElement> AtspiHitTesting::focusedAnswer(const AtSpiElement& focused,
                                                           const std::optional<QList<QVariant>>& stateReply,
                                                           const std::optional<QList<QVariant>>& extentsReply,
                                                           const std::optional<QList<QVariant>>& insideReply,
                                                           int px, int py, AtSpiTimeout timeout) {
    const auto states = AtspiTransport::firstOf(stateReply);
    const auto extents = AtspiTransport::firstOf(extentsReply);
    // Without state and extents the focus cannot be confirmed, so the caller falls back to the
    // walk. A missing child reply is not fatal: the focused element itself is then the answer.
    if (!states || !extents) {
        return std::nullopt;
    }
    const auto bits = qdbus_cast<QList<uint>>(*states);
    const std::vector<unsigned> state(bits.begin(), bits.end());
    // GTK 4 marks nothing as showing: visible stands in for it there.
    if (!atspiHasState(state, kStateFocused) ||
        (!atspiHasState(state, kStateShowing) && !atspiHasState(state, kStateVisible))) {
        return std::nullopt;
    }
    const auto [x, y, w, h] = atspiExtents(*extents);
    // The right and bottom edges are outside: x = 10 with w = 100 covers 10 to 109. An element of
    // zero width or height covers no point.
    if (px < x || py < y || px >= x + w || py >= y + h) {
        return std::nullopt;
    }
    const auto inside = AtspiTransport::firstOf(insideReply);
    const auto ref = inside ? atspiRefFromVariant(*inside) : std::nullopt;
    if (!ref || atspiElement(*ref) == focused) {
        return focused;
    }
    // Going below the child that was named costs further calls, one per level.
    return deepestAtPoint(atspiElement(*ref), px, py, timeout);
}

}  // namespace glimmet
