#pragma once

#include <QObject>
#include <cstdint>
#include <optional>

#include "app/platform/LocalKeyMonitor.h"

class QKeyEvent;

namespace glimmet {

// Key-downs of the program's windows through an application-wide event filter: while a handler is
// installed it sees every key press first, and a key it swallows never reaches a control or a
// shortcut. X11 keysyms and modifiers become stored key codes and flags through the key code
// table (Ctrl is Command, Alt is Option, Super is Control). Main thread.
class QtLocalKeyMonitor final : public QObject, public LocalKeyMonitor {
  public:
    QtLocalKeyMonitor();
    ~QtLocalKeyMonitor() override;

    std::unique_ptr<Token> install(Handler handler) override;

    // The stored key code of a key event; none for a key the table does not know.
    static std::optional<std::uint32_t> keyCodeOf(const QKeyEvent& event);
    // The input flags of a key event's modifiers.
    static std::uint64_t flagsOf(const QKeyEvent& event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class InstalledToken;
    Handler handler_;
    const void* active_ = nullptr;
};

}  // namespace glimmet
