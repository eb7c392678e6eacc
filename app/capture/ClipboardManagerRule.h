#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/ClipboardManagerProbe.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

// Whether a clipboard manager runs, known by what it is: the bus names and processes of CopyQ,
// Klipper, GPaste, Diodon, Parcellite, ClipIt and xfce4-clipman, and whoever owns
// CLIPBOARD_MANAGER. A manager keeps in its history whatever passes through CLIPBOARD, also what
// this program puts there for a moment and takes back: while one runs, no road writes CLIPBOARD for
// the program's own ends (a synthetic copy, a paste through the clipboard). What the person asks
// to have on the clipboard (Copy) is theirs and goes there. Main thread; the desktop is read on
// `queue`.
class ClipboardManagerRule {
  public:
    using Answer = std::function<void(std::optional<std::string> manager)>;

    ClipboardManagerRule(ClipboardManagerProbe& probe, SerialQueue& queue, Scheduler& scheduler);
    ClipboardManagerRule(const ClipboardManagerRule&) = delete;
    ClipboardManagerRule& operator=(const ClipboardManagerRule&) = delete;

    // The manager these show, by name; none where they show none.
    static std::optional<std::string> identify(const std::vector<std::string>& busNames,
                                               const std::vector<std::string>& processes,
                                               bool selectionManagerOwned);
    // The process names of the managers known by name.
    static const std::vector<std::string>& processNames();

    // Reads the desktop afresh and answers once on the main thread, never from inside this call:
    // the manager that runs, none where none does. Asks made while a read is out share its answer.
    void ask(Answer answer);
    // True only the first time in the session: a road left out for a manager tells the person once.
    bool takeNotice();

  private:
    void deliver(const std::optional<std::string>& manager);

    ClipboardManagerProbe& probe_;
    SerialQueue& queue_;
    Scheduler& scheduler_;
    std::vector<Answer> waiting_;
    // The bus's last list, for a read where it did not answer in time; touched only on the queue.
    std::shared_ptr<std::vector<std::string>> lastBusNames_ = std::make_shared<std::vector<std::string>>();
    bool noticeTaken_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
