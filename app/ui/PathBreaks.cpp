#include "app/ui/PathBreaks.h"

namespace glimmet {
namespace {

constexpr QChar zeroWidthSpace(0x200B);
constexpr QChar wordJoiner(0x2060);

// Where a path may begin: at the start, after a space or after the punctuation that introduces it
// (not inside an address's "://").
bool opensPath(const QString& text, qsizetype at) {
    if (at == 0) {
        return true;
    }
    const QChar before = text.at(at - 1);
    return before.isSpace() || (before.isPunct() && before != QLatin1Char(':') && before != QLatin1Char('/'));
}

}  // namespace

QString withPathBreaks(const QString& text) {
    QString shown;
    shown.reserve(text.size() + 16);
    qsizetype at = 0;
    while (at < text.size()) {
        const bool home =
            text.at(at) == QLatin1Char('~') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('/');
        if ((text.at(at) != QLatin1Char('/') && !home) || !opensPath(text, at)) {
            shown += text.at(at++);
            continue;
        }
        // The whole path may go to the next line, never a part of its leading "/" or "~/".
        if (at > 0 && !text.at(at - 1).isSpace()) {
            shown += zeroWidthSpace;
        }
        if (home) {
            shown += text.at(at++);
            shown += wordJoiner;
        }
        shown += text.at(at++);
        shown += wordJoiner;
        while (at < text.size() && !text.at(at).isSpace()) {
            const QChar c = text.at(at++);
            shown += c;
            // No break inside a name (after a hyphen), one after an inner separator, where the next
            // name follows.
            if (c == QLatin1Char('-')) {
                shown += wordJoiner;
            }
            if (c == QLatin1Char('/') && at < text.size() && !text.at(at).isSpace()) {
                shown += zeroWidthSpace;
            }
        }
    }
    return shown;
}

}  // namespace glimmet
