/*
 * Settles whether accessibility may be used through a chain of asynchronous session bus calls:
 * fetch the bus address, read IsEnabled and, where a remembered grant is renewed, write it and
 * read again. One check runs at a time, kept in order by checking_, waiting_ and queued_, while
 * prompt() does its own write and read beside it. Replies come back through later(), so an answer
 * is never given inside the call that asked for it.
 */
#include "app/platform/linux/AtSpiAccessibilityTrust.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <algorithm>

#include "app/platform/linux/AtSpiStatusListener.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/Xlib.h>

namespace glimmet {

namespace {

QDBusMessage atSpiBusCall(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                          interface, method);
}

QDBusMessage addressCall() {
    return atSpiBusCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
}

QDBusMessage isEnabledGet() {
    QDBusMessage get = atSpiBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    return get;
}

// Properties.Set takes its value as a variant, so the bool is wrapped in a QDBusVariant; a bare
// bool would go out with another signature.
QDBusMessage isEnabledSet() {
    QDBusMessage set = atSpiBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(QVariant(true)));
    return set;
}

// A timeout or a refusal arrives as an error message, and the empty message send() makes up
// without a bus is invalid; neither counts as an answer.
bool answered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool enabledIn(const QDBusMessage& reply) {
    return answered(reply) && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

}  // namespace

AtSpiAccessibilityTrust::AtSpiAccessibilityTrust(LinuxCapabilities::Session session,
                                                 std::shared_ptr<UserDefaults> defaults)
    : session_(std::move(session)), defaults_(std::move(defaults)) {}

// Defined here, where the types held by unique_ptr are complete. context_ is the last member and
// so is destroyed first, taking the queued steps and the watchers' connections with it before the
// lists they use.
AtSpiAccessibilityTrust::~AtSpiAccessibilityTrust() = default;

// Asks the X server once and keeps the result for the life of this object. A display that cannot
// be opened counts as having no extensions, and that is kept too.
bool AtSpiAccessibilityTrust::extensionsPresent() {
    if (!extensionsPresent_) {
        bool present = false;
        if (Display* display = XOpenDisplay(nullptr)) {
            int opcode = 0;
            int event = 0;
            int error = 0;
            present = XQueryExtension(display, "XInputExtension", &opcode, &event, &error) &&
                      XQueryExtension(display, "XTEST", &opcode, &event, &error) &&
                      XQueryExtension(display, "XFIXES", &opcode, &event, &error);
            XCloseDisplay(display);
        }
        extensionsPresent_ = present;
    }
    return *extensionsPresent_;
}

bool AtSpiAccessibilityTrust::blockedBySession() const {
    return LinuxCapabilities::isWaylandSession(session_);
}

bool AtSpiAccessibilityTrust::usable() {
    return !blockedBySession() && extensionsPresent();
}

void AtSpiAccessibilityTrust::later(std::function<void()> step) {
    QMetaObject::invokeMethod(&context_, std::move(step), Qt::QueuedConnection);
}

// Returns at once; then runs later with the reply, which may be an error or, without a session
// bus, an empty message. calls_ owns the watcher in the meantime.
void AtSpiAccessibilityTrust::send(const QDBusMessage& message, Reply then) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        later([then = std::move(then)] { then(QDBusMessage()); });
        return;
    }
    calls_.push_back(std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, callTimeoutMs)));
    QDBusPendingCallWatcher* call = calls_.back().get();
    QObject::connect(call, &QDBusPendingCallWatcher::finished, &context_,
                     [this, call, then = std::move(then)] {
                         const QDBusMessage reply = call->reply();
                         // The watcher goes only once its own signal has returned.
                         later([this, call, reply, then] {
                             std::erase_if(calls_, [call](const auto& owned) { return owned.get() == call; });
                             then(reply);
                         });
                     });
}

// If a second and a third caller come while a check runs, both go to queued_ and share the next
// check, so two runs answer all three.
void AtSpiAccessibilityTrust::checkTrusted(Answer done) {
    if (checking_) {
        // The running check may have read the bus before the change this one asks about.
        queued_.push_back(std::move(done));
        return;
    }
    waiting_.push_back(std::move(done));
    checking_ = true;
    if (!usable()) {
        later([this] { finishCheck(false); });
        return;
    }
    // The first check of a run renews a remembered grant; a user who switches accessibility off
    // later in the run is not overruled.
    const bool renew = !grantRenewed_ && defaults_ &&
                       defaults_->string(grantedDefaultsKey) == std::optional<std::string>("1");
    grantRenewed_ = true;
    // The address call starts the accessibility bus where it is started on demand.
    send(addressCall(), [this, renew](const QDBusMessage& address) {
        if (!answered(address) || address.arguments().isEmpty() ||
            address.arguments().constFirst().toString().isEmpty()) {
            finishCheck(false);
            return;
        }
        askEnabled(renew);
    });
}

// Writes at most once: with renew set and the flag read as false it goes read, write, read, and
// the second round has renew false, so it ends with whatever it reads. An unanswered read ends the
// check as false without a write.
void AtSpiAccessibilityTrust::askEnabled(bool renew) {
    send(isEnabledGet(), [this, renew](const QDBusMessage& enabled) {
        if (enabledIn(enabled) || !renew || !answered(enabled)) {
            finishCheck(enabledIn(enabled));
            return;
        }
        send(isEnabledSet(), [this](const QDBusMessage&) { askEnabled(false); });
    });
}

// Both lists are moved into locals before an answer runs, since an answer may call checkTrusted()
// again and add to them.
void AtSpiAccessibilityTrust::finishCheck(bool trusted) {
    checking_ = false;
    const auto waiting = std::move(waiting_);
    waiting_.clear();
    // Those that came meanwhile share one new check.
    auto queued = std::move(queued_);
    queued_.clear();
    if (!queued.empty()) {
        checkTrusted([queued = std::move(queued)](bool now) {
            for (const auto& done : queued) {
                done(now);
            }
        });
    }
    for (const auto& done : waiting) {
        done(trusted);
    }
}

void AtSpiAccessibilityTrust::prompt(Answer done) {
    if (!usable()) {
        later([done = std::move(done)] { done(false); });
        return;
    }
    grantRenewed_ = true;
    // The reply to the write is ignored; the read after it decides. An answer of false leaves an
    // earlier remembered grant in place.
    send(isEnabledSet(), [this, done = std::move(done)](const QDBusMessage&) {
        send(isEnabledGet(), [this, done](const QDBusMessage& enabled) {
            const bool trusted = enabledIn(enabled);
            if (trusted && defaults_) {
                defaults_->setString(grantedDefaultsKey, "1");
            }
            done(trusted);
        });
    });
}

// Replaces the previous callback. The subscription is made once, for the first callback that is
// not empty, and stays: after an empty one, changes still start checks, but their result goes
// nowhere.
void AtSpiAccessibilityTrust::watch(Answer changed) {
    listener_ = std::move(changed);
    if (!statusListener_ && listener_) {
        statusListener_ = std::make_unique<AtSpiStatusListener>([this] { checkForListener(); });
    }
}

void AtSpiAccessibilityTrust::checkForListener() {
    checkTrusted([this](bool trusted) {
        if (listener_) {
            listener_(trusted);
        }
    });
}

}  // namespace glimmet
