/*
 * Maps each action kind to its default icon name and tells built-in kinds from custom ones. Both
 * functions depend on the kind alone and keep no state.
 */
#include "core/model/ActionKind.h"

namespace glimmet {

std::string_view defaultSystemImage(ActionKind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a newly added kind. The returned views refer to string literals and stay valid for the whole
    // run.
    switch (kind) {
        case ActionKind::spelling:
            return "textformat.abc.dottedunderline";
        case ActionKind::math:
            return "equal.circle";
        case ActionKind::colorPreview:
            return "paintpalette";
        case ActionKind::openLink:
            return "link";
        case ActionKind::revealInFileManager:
            return "folder";
        case ActionKind::cut:
            return "scissors";
        case ActionKind::copy:
            return "doc.on.doc";
        case ActionKind::paste:
            return "doc.on.clipboard";
        case ActionKind::translate:
            return "translate";
        case ActionKind::askAI:
            return "sparkles";
        case ActionKind::polish:
            return "wand.and.stars";
        case ActionKind::search:
            return "magnifyingglass";
        case ActionKind::terminal:
            return "terminal";
        case ActionKind::reminders:
            return "checklist";
        case ActionKind::dictionary:
            return "book.closed";
        case ActionKind::qrCode:
            return "qrcode";
        case ActionKind::textTransform:
            return "textformat";
        case ActionKind::ruvoRule:
            return "sailboat";
        case ActionKind::pallidoSearch:
            return "film";
        case ActionKind::custom:
            return "bolt";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "";
}

bool isBuiltInConfigurable(ActionKind kind) {
    // Tests for the one exception, so a kind added to the enum counts as built-in unless it is
    // excluded here.
    return kind != ActionKind::custom;
}

}  // namespace glimmet
