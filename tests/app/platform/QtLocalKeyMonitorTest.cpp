/*
 * Checks how Qt key events become the key codes and modifier flags the program uses, and how an
 * installed monitor takes keys away from a focused control. The translation is tested on events
 * alone, through static functions. The other tests send events to a line edit: the handler runs
 * while the token returned by install is held, and destroying the token ends that.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <vector>

#include "app/platform/linux/QtLocalKeyMonitor.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

struct Seen {
    std::uint32_t keyCode;
    std::uint64_t flags;
    bool operator==(const Seen&) const = default;
};

// The rows show the modifier mapping: Control gives 0x100000, Alt 0x80000, Meta 0x40000 and Shift
// 0x20000. Keypad, Caps Lock and Num Lock add nothing.
TEST(QtLocalKeyMonitorTest, TranslatesKeysAndModifiersThroughTheKeyCodeTable) {
    struct Case {
        const char* name;
        QKeyEvent event;
        // Empty for a key without a code. Zero cannot stand for that, because it is the code of
        // the letter A.
        std::optional<std::uint32_t> keyCode;
        std::uint64_t flags;
    };
    // With Shift held, Qt names the symbol and not the key: Shift+1 arrives as Key_Exclam with
    // native scan code 10 and must still give 18, the code of the 1 key. The synthetic rows carry
    // no scan code, so there the symbol alone has to lead back to its key.
    const Case cases[] = {
        {"Ctrl+Alt+K is Command Option K",
         QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier), 40,
         0x100000 | 0x80000},
        {"Super+Shift+F5", QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::MetaModifier | Qt::ShiftModifier), 96,
         0x40000 | 0x20000},
        {"Escape", QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier), 53, 0},
        {"Space with the keypad flag", QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::KeypadModifier), 49, 0},
        {"X11 key with Caps Lock and Num Lock in its state",
         QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, 45, 0x6b, 0x4 | 0x2 | 0x10), 40,
         0x100000},
        {"X11 Shift+1 reports exclam",
         QKeyEvent(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, 10, 0x21, 0x1), 18, 0x20000},
        {"X11 Ctrl+Shift+/ reports question",
         QKeyEvent(QEvent::KeyPress, Qt::Key_Question, Qt::ShiftModifier | Qt::ControlModifier, 61, 0x3f,
                   0x5),
         44, 0x20000 | 0x100000},
        {"X11 Shift+Tab reports ISO_Left_Tab",
         QKeyEvent(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, 23, 0xfe20, 0x1), 48, 0x20000},
        {"synthetic Shift+2 without a native key", QKeyEvent(QEvent::KeyPress, Qt::Key_At, Qt::ShiftModifier),
         19, 0x20000},
        {"synthetic Shift+[", QKeyEvent(QEvent::KeyPress, Qt::Key_BraceLeft, Qt::ShiftModifier), 33, 0x20000},
        {"an unknown key", QKeyEvent(QEvent::KeyPress, Qt::Key_Launch0, Qt::NoModifier), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QtLocalKeyMonitor::keyCodeOf(c.event), c.keyCode) << c.name;
        EXPECT_EQ(QtLocalKeyMonitor::flagsOf(c.event), c.flags) << c.name;
    }
}

TEST(QtLocalKeyMonitorTest, WhileInstalledEveryKeyPressIsSwallowedBeforeAControlSeesIt) {
    QtLocalKeyMonitor monitor;
    QLineEdit field;
    std::vector<Seen> seen;
    // Returning true claims the key. The lambda writes to seen by reference, so seen is declared
    // before the token and outlives it.
    auto token = monitor.install([&](std::uint32_t keyCode, std::uint64_t flags) {
        seen.push_back({keyCode, flags});
        return true;
    });
    ASSERT_NE(token, nullptr);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&field, &letter);
    QKeyEvent unknown(QEvent::KeyPress, Qt::Key_Launch0, Qt::NoModifier);
    QApplication::sendEvent(&field, &unknown);
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
    // Cleared first, so that isAccepted() below can be true only if the event was accepted during
    // delivery.
    override.ignore();
    QApplication::sendEvent(&field, &override);
    EXPECT_TRUE(override.isAccepted()) << "no shortcut fires while recording";
    EXPECT_EQ(field.text(), QString());
    // One entry means that neither the unknown key nor the Ctrl+Q override was passed to the
    // handler.
    EXPECT_EQ(seen, (std::vector<Seen>{{0, 0}}))
        << "the letter reaches the handler, the unknown key only dies";

    token.reset();
    QKeyEvent later(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(&field, &later);
    EXPECT_EQ(field.text(), QStringLiteral("b")) << "removed: keys reach the field again";
    EXPECT_EQ(seen.size(), 1U);
}

TEST(QtLocalKeyMonitorTest, AHandlerMayRemoveItselfWhileItRuns) {
    QtLocalKeyMonitor monitor;
    QLineEdit field;
    // Declared ahead of install because the handler captures it by reference and resets it.
    std::unique_ptr<LocalKeyMonitor::Token> token;
    int calls = 0;
    token = monitor.install([&](std::uint32_t, std::uint64_t) {
        ++calls;
        // This may destroy the running handler's own registration, so the lambda uses no captured
        // variable after it.
        token.reset();
        return true;
    });
    QKeyEvent first(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    QApplication::sendEvent(&field, &first);
    // Sent after the removal, so calls must stay at 1.
    QKeyEvent second(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    QApplication::sendEvent(&field, &second);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace glimmet
