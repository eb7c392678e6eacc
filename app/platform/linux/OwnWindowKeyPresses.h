#pragma once

#include <QObject>
#include <cstdint>
#include <optional>

namespace glimmet {

// Remembers the display server's time of the latest key press the toolkit delivered to one of the
// program's windows, so that the global input watch can tell such a key from typing elsewhere.
class OwnWindowKeyPresses final : public QObject {
  public:
    // Watches every key press of the application (there must be one).
    OwnWindowKeyPresses();

    // The key pressed at `serverTime` went to one of our windows, or it was pressed before the
    // latest one that did.
    bool wentToOwnWindow(std::uint32_t serverTime) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::optional<std::uint32_t> latest_;
};

}  // namespace glimmet
