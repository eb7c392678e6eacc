#pragma once

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/AccessibilityPort.h"

namespace glimmet {

// What AT-SPI's messages hold, shared by the files of the accessibility backend: the names of its
// interfaces and objects, its state bits, and readers of the references and boxes its replies give.

inline const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString kText = QStringLiteral("org.a11y.atspi.Text");
inline const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
inline const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
inline const QString kAction = QStringLiteral("org.a11y.atspi.Action");
inline const QString kDocument = QStringLiteral("org.a11y.atspi.Document");
inline const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
inline const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
inline constexpr unsigned kScreenCoordinates = 0;
// The role whose text is never read, counted or written.
inline constexpr const char* kPasswordRole = "password text";

// AT-SPI state bits.
inline constexpr int kStateActive = 1;
inline constexpr int kStateEditable = 7;
inline constexpr int kStateEnabled = 8;
inline constexpr int kStateFocused = 12;
inline constexpr int kStateSensitive = 24;
inline constexpr int kStateShowing = 25;
inline constexpr int kStateVisible = 30;

// U+FFFC, the placeholder a document puts where a child object holds the text.
inline const QString kObjectReplacement = QString(QChar(0xFFFC));

struct AtspiRef {
    QString service;
    QString path;
};

std::optional<AtspiRef> atspiReadRef(const QDBusArgument& argument);
std::optional<AtspiRef> atspiRefFromVariant(const QVariant& value);
std::vector<AtspiRef> atspiRefList(const QVariant& value);
AtSpiElement atspiElement(const AtspiRef& ref);
bool atspiHasState(const std::vector<unsigned>& states, int bit);
int atspiMs(AtSpiTimeout timeout);
// The bounds a GetRangeExtents reply gives, in logical pixels; none for a short reply.
std::optional<AtSpiRect> atspiRangeExtents(const std::optional<QList<QVariant>>& reply, double ratio);
// The x, y, width and height a GetExtents reply's structure gives, in device pixels.
std::array<int, 4> atspiExtents(const QVariant& extents);
// The same in logical pixels.
std::optional<AtSpiRect> atspiExtentsBox(const std::optional<QVariant>& extents, double ratio);
// A call's key among the answers of calls sent ahead.
QString atspiCallKey(const QString& interface, const QString& method, const QList<QVariant>& arguments);
bool atspiWants(const std::vector<std::string>& names, const char* name);

}  // namespace glimmet
