/*
 * Relays the watch's change callback as a signal; the destructor empties it because it captures
 * `this`.
 */
#include "app/models/CompositorMonitor.h"

namespace glimmet {

CompositorMonitor::CompositorMonitor(CompositorWatch& source) : source_(source) {
    source_.setOnChange([this] { emit changed(); });
}

CompositorMonitor::~CompositorMonitor() {
    source_.setOnChange({});
}

}  // namespace glimmet
