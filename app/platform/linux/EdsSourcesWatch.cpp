#include "app/platform/linux/EdsSourcesWatch.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

namespace glimmet {
namespace {

// Where the registry keeps its sources, and the interface each source is read through.
const QString sourceManagerPath = QStringLiteral("/org/gnome/evolution/dataserver/SourceManager");
const QString sourceInterface = QStringLiteral("org.gnome.evolution.dataserver.Source");
const QString objectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");

}  // namespace

EdsSourcesWatch::EdsSourcesWatch(std::function<void()> changed) : changed_(std::move(changed)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // Matched by path and interface, never by the registry's bus name: naming it would have the
    // bus asked (and waited for) who owns it. A source switched on or off changes its data.
    bus.connect(QString(), QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), QStringList{sourceInterface}, QString(), this,
                SLOT(sourcesChanged()));
    for (const QString& member : {QStringLiteral("InterfacesAdded"), QStringLiteral("InterfacesRemoved")}) {
        bus.connect(QString(), sourceManagerPath, objectManager, member, this, SLOT(sourcesChanged()));
    }
}

EdsSourcesWatch::~EdsSourcesWatch() = default;

void EdsSourcesWatch::sourcesChanged() {
    if (changed_) {
        changed_();
    }
}

}  // namespace glimmet
