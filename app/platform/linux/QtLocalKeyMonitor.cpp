/*
 * Hands the application's key presses to one handler while a token from install() lives, and keeps
 * them from the windows. The event filter turns each press into a key code (keyCodeOf) and
 * modifier flags (flagsOf), using the native X values when the event has them and Qt's own
 * otherwise. active_ and handler_ hold the current installation and are cleared by its token. With
 * no handler installed, events pass through untouched. The application object must exist before
 * the monitor is built, as only the constructor attaches the filter.
 */
#include "app/platform/linux/QtLocalKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/platform/linux/KeyCodeKeysyms.h"

namespace glimmet {
namespace {

constexpr std::uint64_t qtShiftFlag = 0x20000;
constexpr std::uint64_t qtControlFlag = 0x40000;
constexpr std::uint64_t qtOptionFlag = 0x80000;
constexpr std::uint64_t qtCommandFlag = 0x100000;

// The keysym of a Qt key, for events that carry no native key (synthetic and offscreen ones).
std::optional<std::uint32_t> keysymOfQtKey(int key) {
    // Letters give the lower-case keysym: Key_A is 0x41 and becomes 0x61. This has to come before
    // the printable range below, which would pass 0x41 on unchanged.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<std::uint32_t>('a' + (key - Qt::Key_A));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<std::uint32_t>('0' + (key - Qt::Key_0));
    }
    // Printable ASCII keys ("!", "@", "[") share their code with the Latin-1 keysym.
    if (key > Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        return static_cast<std::uint32_t>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        // Function keys run on without gaps in both numberings: Key_F3 gives 0xffbe + 2 = 0xffc0.
        return static_cast<std::uint32_t>(0xffbe + (key - Qt::Key_F1));
    }
    switch (key) {
        case Qt::Key_Escape:
            return 0xff1b;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_Return:
            return 0xff0d;
        case Qt::Key_Enter:
            return 0xff8d;
        case Qt::Key_Tab:
            return 0xff09;
        case Qt::Key_Backtab:
            return 0xfe20;
        case Qt::Key_Backspace:
            return 0xff08;
        case Qt::Key_Delete:
            return 0xffff;
        case Qt::Key_Left:
            return 0xff51;
        case Qt::Key_Up:
            return 0xff52;
        case Qt::Key_Right:
            return 0xff53;
        case Qt::Key_Down:
            return 0xff54;
        case Qt::Key_Control:
            return KeyCodeKeysyms::controlKeysym;
        case Qt::Key_Alt:
            return KeyCodeKeysyms::altKeysym;
        case Qt::Key_Shift:
            return KeyCodeKeysyms::shiftKeysym;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
            return KeyCodeKeysyms::superKeysym;
        case Qt::Key_CapsLock:
            return 0xffe5;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Ends the monitoring when it is destroyed. It refers to the monitor, so it must not outlive it.
class QtLocalKeyMonitor::InstalledToken final : public Token {
  public:
    explicit InstalledToken(QtLocalKeyMonitor& owner) : owner_(owner) {}
    ~InstalledToken() override {
        // A later install() may have put its own token here; an older token destroyed after that
        // must leave the new handler in place.
        if (owner_.active_ == this) {
            owner_.active_ = nullptr;
            owner_.handler_ = nullptr;
        }
    }

  private:
    QtLocalKeyMonitor& owner_;
};

QtLocalKeyMonitor::QtLocalKeyMonitor() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

QtLocalKeyMonitor::~QtLocalKeyMonitor() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

std::unique_ptr<LocalKeyMonitor::Token> QtLocalKeyMonitor::install(Handler handler) {
    if (QCoreApplication::instance() == nullptr) {
        return nullptr;
    }
    auto token = std::make_unique<InstalledToken>(*this);
    // A second install() simply replaces the first handler; the earlier token stays valid but no
    // longer controls anything.
    handler_ = std::move(handler);
    active_ = token.get();
    return token;
}

std::optional<std::uint32_t> QtLocalKeyMonitor::keyCodeOf(const QKeyEvent& event) {
    std::optional<std::uint32_t> keysym;
    // Zero means the event carries no native keysym.
    if (event.nativeVirtualKey() != 0) {
        keysym = event.nativeVirtualKey();
    } else {
        keysym = keysymOfQtKey(event.key());
    }
    if (!keysym) {
        return std::nullopt;
    }
    if (const auto code = KeyCodeKeysyms::keyCodeForKeysym(*keysym)) {
        return *code;
    }
    // A shifted keysym ("exclam") the table lacks: the key's Qt name may still be known.
    if (const auto plain = keysymOfQtKey(event.key()); plain && plain != keysym) {
        // Shift+A may arrive as 0x41; if the table has no code for that, the plain 0x61 is tried.
        // An equal keysym is not looked up again.
        if (const auto code = KeyCodeKeysyms::keyCodeForKeysym(*plain)) {
            return *code;
        }
    }
    return std::nullopt;
}

std::uint64_t QtLocalKeyMonitor::flagsOf(const QKeyEvent& event) {
    if (event.nativeScanCode() != 0) {
        // A key from the X server: its state, so Caps Lock and Num Lock stay out of it.
        return KeyCodeKeysyms::inputFlagsForXState(event.nativeModifiers());
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    std::uint64_t flags = 0;
    // Ctrl sets the command flag and Meta the control flag, so Ctrl+Shift gives 0x100000 | 0x20000
    // = 0x120000.
    if (modifiers.testFlag(Qt::ControlModifier)) {
        flags |= qtCommandFlag;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        flags |= qtOptionFlag;
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        flags |= qtShiftFlag;
    }
    if (modifiers.testFlag(Qt::MetaModifier)) {
        flags |= qtControlFlag;
    }
    return flags;
}

bool QtLocalKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (active_ == nullptr || !handler_) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken as a key press, so no shortcut of the window fires while recording.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress) {
        // Key releases, among others, still reach their receiver.
        return QObject::eventFilter(watched, event);
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.isAutoRepeat()) {
        // Repeats are swallowed, so a held key reaches the handler once and does not type into the
        // window.
        return true;
    }
    const auto code = keyCodeOf(key);
    if (!code) {
        // A key without a code is swallowed as well, and the handler is not told.
        return true;
    }
    // The handler may remove itself.
    const Handler handler = handler_;
    // The call goes through the copy because destroying the token in the handler clears handler_,
    // which would destroy the function while it runs.
    handler(*code, flagsOf(key));
    return true;
}

}  // namespace glimmet
