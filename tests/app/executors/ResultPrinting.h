/*
 * Prints results for GoogleTest, which finds PrintTo through the namespace of the argument's type;
 * the first accessor to return non-null picks the format, and anything else, such as a failure,
 * prints its log description and message.
 */
#pragma once

#include <ostream>

#include "app/executors/ActionExecutionResult.h"

namespace glimmet {

// Readable results in failed expectations.
inline void PrintTo(const ActionExecutionResult& result, std::ostream* out) {
    if (const auto* r = result.asReplaceSelection()) {
        *out << "replaceSelection(" << r->text << ", " << r->message << ")";
    } else if (const auto* b = result.asShowBubble()) {
        *out << "showBubble(" << rawValue(b->content.kind) << ", " << b->content.bodyText << ")";
    } else if (const auto* s = result.asSuccess()) {
        *out << "success(" << s->message << (s->dismissPanel ? "" : ", stays") << ")";
    } else {
        *out << result.logDescription() << " / " << result.message();
    }
}

}  // namespace glimmet
