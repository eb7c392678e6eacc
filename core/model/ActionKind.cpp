#include "core/actions/ActionKind.h"

namespace glimmet {

std::string_view rawValue(ActionKind kind) {
    switch (kind) {
        case ActionKind::spelling:
            return "spelling";
        case ActionKind::math:
            return "math";
        case ActionKind::colorPreview:
            return "colorPreview";
        case ActionKind::openLink:
            return "openLink";
        case ActionKind::revealInFinder:
            return "revealInFinder";
        case ActionKind::cut:
            return "cut";
        case ActionKind::copy:
            return "copy";
        case ActionKind::paste:
            return "paste";
        case ActionKind::translate:
            return "translate";
        case ActionKind::askAI:
            return "askAI";
        case ActionKind::polish:
            return "polish";
        case ActionKind::search:
            return "search";
        case ActionKind::terminal:
            return "terminal";
        case ActionKind::reminders:
            return "reminders";
        case ActionKind::dictionary:
            return "dictionary";
        case ActionKind::qrCode:
            return "qrCode";
        case ActionKind::textTransform:
            return "textTransform";
        case ActionKind::ruvoRule:
            return "ruvoRule";
        case ActionKind::pallidoSearch:
            return "pallidoSearch";
        case ActionKind::custom:
            return "custom";
    }
    return "";
}

std::string_view defaultSystemImage(ActionKind kind) {
    switch (kind) {
        case ActionKind::spelling:
            return "textformat.abc.dottedunderline";
        case ActionKind::math:
            return "equal.circle";
        case ActionKind::colorPreview:
            return "paintpalette";
        case ActionKind::openLink:
            return "link";
        case ActionKind::revealInFinder:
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
    return "";
}

bool isBuiltInConfigurable(ActionKind kind) {
    return kind != ActionKind::custom;
}

}  // namespace glimmet
