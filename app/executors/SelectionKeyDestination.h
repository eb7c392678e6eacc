#pragma once

#include "app/capture/SyntheticKeyRule.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

// The program a selection was read in, as the destination of a key typed into it: its process
// where the capture knew it, else the identity it goes by.
inline KeyDestination keyDestinationOf(const SelectionContext& context) {
    KeyDestination destination;
    if (context.sourcePID) {
        destination.pids.push_back(*context.sourcePID);
    } else if (context.sourceBundleID && !context.sourceBundleID->empty()) {
        destination.identities.push_back(*context.sourceBundleID);
    }
    return destination;
}

}  // namespace glimmet
