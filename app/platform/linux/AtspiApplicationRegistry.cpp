#include "app/platform/linux/AtspiApplicationRegistry.h"

#include <QDBusMessage>
#include <QThreadPool>

#include "app/platform/linux/AtspiWire.h"

namespace glimmet {

namespace {

// How long the registry's list of applications is trusted to hold every program on the bus. It
// changes when an application joins or leaves the bus, and the registry says so: a program that is
// not on the bus (a terminal) then costs no call at all. The bound covers a notice of a program
// joining that never came.
constexpr std::chrono::milliseconds kApplicationsKept{5000};

}  // namespace

AtspiApplicationRegistry::AtspiApplicationRegistry(std::shared_ptr<AtspiTransport> transport)
    : transport_(std::move(transport)) {}

std::optional<std::vector<AtSpiElement>> AtspiApplicationRegistry::read(AtSpiTimeout timeout) {
    const QString registry = QStringLiteral("org.a11y.atspi.Registry");
    if (transport_->isStalled(registry)) {
        return std::nullopt;
    }
    const auto changesBefore = applicationChanges_.load();
    const auto message =
        QDBusMessage::createMethodCall(registry, kRootPath, kAccessible, QStringLiteral("GetChildren"));
    const auto children = AtspiTransport::firstOf(
        transport_->settle(registry, transport_->connection.call(message, QDBus::Block, atspiMs(timeout))));
    if (!children) {
        return std::nullopt;
    }
    std::vector<AtSpiElement> list;
    for (const auto& ref : atspiRefList(*children)) {
        list.push_back(atspiElement(ref));
    }
    const std::lock_guard lock(lock_);
    if (applicationChanges_ == changesBefore) {
        applications_ = std::pair(std::chrono::steady_clock::now(), list);
    }
    return list;
}

AtSpiApplicationLookup AtspiApplicationRegistry::find(std::int32_t pid, AtSpiTimeout timeout) {
    using Presence = AtSpiApplicationLookup::Presence;
    // The registry's list is asked for once, and kept until the registry tells of a change. A
    // program found in it is taken at once however old the list is (one that left is dropped with
    // the notice of its going); one missing from it is looked for in a new list once the list is
    // older than the bound, for a notice of its coming that never arrived.
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::vector<AtSpiElement>>> kept;
    {
        const std::lock_guard lock(lock_);
        kept = applications_;
    }
    // Absent only when every application of the list named its process.
    const auto find = [&](const std::vector<AtSpiElement>& applications) -> AtSpiApplicationLookup {
        bool unnamed = false;
        for (const auto& element : applications) {
            const auto owner = transport_->owner(QString::fromStdString(element.service), timeout);
            if (owner.pid == pid) {
                return {Presence::found, AtSpiElement{element.service, kRootPath.toStdString()}};
            }
            unnamed = unnamed || owner.unknown;
        }
        return {unnamed ? Presence::unknown : Presence::absent, std::nullopt};
    };
    if (kept) {
        auto found = find(kept->second);
        if (found.presence != Presence::found &&
            std::chrono::steady_clock::now() - kept->first >= kApplicationsKept) {
            // Read again off the caller's thread: a program off the bus (xterm) is asked about at
            // every gesture in it, and the registry's answer would be waited for each time.
            readAside(timeout);
        }
        return found;
    }
    const auto applications = read(timeout);
    if (!applications) {
        return {Presence::unknown, std::nullopt};  // the registry ran out or failed
    }
    return find(*applications);
}

void AtspiApplicationRegistry::readAside(AtSpiTimeout timeout) {
    if (readingApplications_.exchange(true)) {
        return;
    }
    QThreadPool::globalInstance()->start([self = shared_from_this(), timeout] {
        // Until a list is read with no change told of meanwhile (a few tries: programs join in
        // bursts).
        for (int tries = 0; tries < 3 && !self->closing_; ++tries) {
            const auto changesBefore = self->applicationChanges_.load();
            // The processes of the programs, for the next lookup.
            if (const auto applications = self->read(timeout)) {
                for (const auto& application : *applications) {
                    if (self->closing_) {
                        break;
                    }
                    self->transport_->owner(QString::fromStdString(application.service), timeout);
                }
            }
            if (self->applicationChanges_ == changesBefore) {
                break;
            }
        }
        self->readingApplications_ = false;
    });
}

void AtspiApplicationRegistry::changed() {
    const std::lock_guard lock(lock_);
    applications_.reset();
    ++applicationChanges_;
}

void AtspiApplicationRegistry::close() {
    closing_ = true;
}

}  // namespace glimmet
