#pragma once

#include <functional>
#include <memory>

#include "app/models/DesktopServiceStates.h"
#include "app/platform/DictionaryLookup.h"

namespace glimmet {

// The local dictionary server as last asked: owns the answer (checking until the first comes) and
// whether an ask is under way, so that one ask runs at a time. AppCoordinator asks it at the start
// and when the pages want a fresh answer; a changed answer is handed to `changed`.
class DictionaryWatch final {
  public:
    // Asks the server off the main thread; the answer comes on the main thread. None: the
    // dictionary counts as running.
    using Ask = std::function<void(std::function<void(DictionaryLookup::ServerState)>)>;

    DictionaryWatch(Ask ask, std::function<void(DictionaryServiceState)> changed);
    ~DictionaryWatch();

    DictionaryWatch(const DictionaryWatch&) = delete;
    DictionaryWatch& operator=(const DictionaryWatch&) = delete;

    DictionaryServiceState state() const { return state_; }
    void check();

  private:
    const Ask ask_;
    const std::function<void(DictionaryServiceState)> changed_;
    DictionaryServiceState state_ = DictionaryServiceState::checking;
    bool asking_ = false;
    // A late answer finds the watch gone.
    std::shared_ptr<DictionaryWatch*> alive_;
};

}  // namespace glimmet
