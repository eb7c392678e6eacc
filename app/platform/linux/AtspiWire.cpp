/*
 * Unpacks the values that D-Bus replies carry into the plain structs the accessibility backend
 * works with. Single references and lists both go through atspiReadRef, so an empty or null
 * reference is dropped the same way in either. Boxes arrive as integers and are divided by the
 * caller's ratio, which must not be zero. The functions keep no state between calls.
 */
#include "app/platform/linux/AtspiWire.h"

#include <QDBusObjectPath>
#include <algorithm>

namespace glimmet {

std::optional<AtspiRef> atspiReadRef(const QDBusArgument& argument) {
    AtspiRef ref;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    if (ref.service.isEmpty() || ref.path.isEmpty() || ref.path == kNullPath) {
        return std::nullopt;
    }
    return ref;
}

std::optional<AtspiRef> atspiRefFromVariant(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    return atspiReadRef(value.value<QDBusArgument>());
}

std::vector<AtspiRef> atspiRefList(const QVariant& value) {
    std::vector<AtspiRef> refs;
    if (!value.canConvert<QDBusArgument>()) {
        return refs;
    }
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        // A dropped reference has still been read to the end of its structure, so the loop goes on
        // at the next element; the result can be shorter than the array.
        if (auto ref = atspiReadRef(argument)) {
            refs.push_back(*ref);
        }
    }
    argument.endArray();
    return refs;
}

AtSpiElement atspiElement(const AtspiRef& ref) {
    return AtSpiElement{ref.service.toStdString(), ref.path.toStdString()};
}

bool atspiHasState(const std::vector<unsigned>& states, int bit) {
    // Bit 25 is bit 25 of word 0; bit 33 would be bit 1 of word 1. A word the reply left out
    // counts as unset.
    const auto word = static_cast<std::size_t>(bit / 32);
    return word < states.size() && (states[word] & (1u << (bit % 32))) != 0;
}

int atspiMs(AtSpiTimeout timeout) {
    // A spent or negative time-out becomes 1, so callers never get zero or less.
    return static_cast<int>(std::max<std::int64_t>(1, timeout.count()));
}

std::optional<AtSpiRect> atspiRangeExtents(const std::optional<QList<QVariant>>& reply, double ratio) {
    if (!reply || reply->size() < 4) {
        return std::nullopt;
    }
    // The division is in double, so fractions stay: 301 at ratio 2 gives 150.5.
    return AtSpiRect{reply->at(0).toInt() / ratio, reply->at(1).toInt() / ratio, reply->at(2).toInt() / ratio,
                     reply->at(3).toInt() / ratio};
}

std::array<int, 4> atspiExtents(const QVariant& extents) {
    std::array<int, 4> box{};
    const auto structure = extents.value<QDBusArgument>();
    structure.beginStructure();
    structure >> box[0] >> box[1] >> box[2] >> box[3];
    structure.endStructure();
    return box;
}

std::optional<AtSpiRect> atspiExtentsBox(const std::optional<QVariant>& extents, double ratio) {
    if (!extents) {
        return std::nullopt;
    }
    const auto [x, y, w, h] = atspiExtents(*extents);
    return AtSpiRect{x / ratio, y / ratio, w / ratio, h / ratio};
}

QString atspiCallKey(const QString& interface, const QString& method, const QList<QVariant>& arguments) {
    QString key = interface + QLatin1Char('.') + method;
    for (const auto& argument : arguments) {
        // Arguments 3 and 0 give "interface.method 3 0", so their order matters.
        key += QLatin1Char(' ') + argument.toString();
    }
    return key;
}

bool atspiWants(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace glimmet
