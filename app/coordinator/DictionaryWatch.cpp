/*
 * Keeps the last known state of the dictionary server current. check() gives the asker a callback
 * that maps the answer to a DictionaryServiceState and reports it only when it differs from the
 * one held. The callback reaches the watch through a weak pointer to alive_, whose content the
 * destructor sets to null.
 */
#include "app/coordinator/DictionaryWatch.h"

#include <utility>

namespace glimmet {

DictionaryWatch::DictionaryWatch(Ask ask, std::function<void(DictionaryServiceState)> changed)
    : ask_(std::move(ask)), changed_(std::move(changed)), alive_(std::make_shared<DictionaryWatch*>(this)) {}

DictionaryWatch::~DictionaryWatch() {
    *alive_ = nullptr;
}

void DictionaryWatch::check() {
    if (!ask_) {
        state_ = DictionaryServiceState::running;
        return;
    }
    if (asking_) {
        return;
    }
    // Set before the ask, because an asker that answers at once clears it inside this very call.
    asking_ = true;
    ask_([weak = std::weak_ptr<DictionaryWatch*>(alive_)](DictionaryLookup::ServerState server) {
        const auto alive = weak.lock();
        DictionaryWatch* watch = alive ? *alive : nullptr;
        if (watch == nullptr) {
            return;
        }
        watch->asking_ = false;
        const DictionaryServiceState state =
            server == DictionaryLookup::ServerState::running   ? DictionaryServiceState::running
            : server == DictionaryLookup::ServerState::stopped ? DictionaryServiceState::stopped
                                                               : DictionaryServiceState::notInstalled;
        if (state != watch->state_) {
            watch->state_ = state;
            watch->changed_(state);
        }
    });
}

}  // namespace glimmet
