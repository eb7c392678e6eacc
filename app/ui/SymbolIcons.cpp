/*
 * Turns a symbol name into a drawn pixmap or icon in a given colour and size. A name is trimmed,
 * stripped of its ".fill" suffix and looked up in two fixed tables, which lead to an SVG resource
 * whose folder depends on the fill and the weight. pixmap() draws that SVG, or for a name outside
 * the tables the desktop theme's icon, or failing that the fallback symbol. SVG sources are kept
 * in a static, unlocked cache shared by all calls, which ties drawing to one thread.
 */
#include "app/ui/SymbolIcons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace glimmet::SymbolIcons {
namespace {

// Symbol names (without a ".fill" suffix) and the file of the bundled set that draws each.
constexpr std::pair<std::string_view, std::string_view> symbolFiles[] = {
    {"antenna.radiowaves.left.and.right", "broadcast"},
    {"app", "app-window"},
    {"app.badge", "app-window"},
    {"app.badge.plus", "plus-square"},
    {"app.dashed", "selection"},
    {"arrow.clockwise", "arrow-clockwise"},
    {"arrow.counterclockwise", "arrow-counter-clockwise"},
    {"arrow.down.circle", "arrow-circle-down"},
    {"arrow.triangle.2.circlepath", "arrows-clockwise"},
    {"arrow.triangle.2.circlepath.circle", "arrows-clockwise"},
    {"arrow.up.arrow.down", "arrows-down-up"},
    {"arrow.up.right", "arrow-up-right"},
    {"bolt", "lightning"},
    {"bolt.badge.automatic", "lightning-a"},
    {"bolt.horizontal", "lightning"},
    {"book.closed", "book"},
    {"bookmark", "bookmark-simple"},
    {"briefcase", "briefcase"},
    {"capsule", "stack"},
    {"character.textbox", "textbox"},
    {"checklist", "list-checks"},
    {"checklist.unchecked", "list-dashes"},
    {"checkmark", "check"},
    {"checkmark.circle", "check-circle"},
    {"checkmark.seal", "seal-check"},
    {"checkmark.shield", "shield-check"},
    {"chevron.down", "caret-down"},
    {"chevron.left", "caret-left"},
    {"chevron.left.forwardslash.chevron.right", "code"},
    {"chevron.right", "caret-right"},
    {"circle.dotted", "circle-dashed"},
    {"chevron.up", "caret-up"},
    {"clock.arrow.circlepath", "clock-counter-clockwise"},
    {"clock.badge.checkmark", "clock"},
    {"clock.badge.exclamationmark", "clock-countdown"},
    // Stored actions may name the Command-key symbol; Linux has no such key, so a keyboard draws it.
    {"command", "keyboard"},
    {"cpu", "cpu"},
    {"curlybraces", "brackets-curly"},
    {"doc.on.clipboard", "clipboard-text"},
    {"doc.on.doc", "copy"},
    {"ellipsis", "dots-three"},
    {"equal.circle", "equals-circle"},
    {"exclamationmark.octagon", "warning-octagon"},
    {"exclamationmark.shield", "shield-warning"},
    {"exclamationmark.triangle", "warning"},
    {"externaldrive", "hard-drive"},
    {"film", "film-strip"},
    {"folder", "folder"},
    {"folder.badge.gearshape", "folder-simple"},
    {"gauge.with.dots.needle.33percent", "compass"},
    {"gearshape", "gear-six"},
    {"globe", "globe"},
    {"graduationcap", "graduation-cap"},
    {"hammer", "hammer"},
    {"hand.raised", "hand"},
    {"info.circle", "info"},
    {"key.horizontal", "key"},
    {"keyboard", "keyboard"},
    {"line.3.horizontal", "list"},
    {"line.3.horizontal.decrease", "funnel-simple"},
    {"line.3.horizontal.decrease.circle", "funnel-simple"},
    {"link", "link"},
    {"lock.shield", "shield"},
    {"macwindow", "app-window"},
    {"magnifyingglass", "magnifying-glass"},
    {"magnifyingglass.circle", "magnifying-glass"},
    {"minus.circle", "minus-circle"},
    {"network", "network"},
    {"network.slash", "network-slash"},
    {"note.text", "note"},
    {"number.square", "hash"},
    {"paintpalette", "palette"},
    {"paperplane", "paper-plane-right"},
    {"pencil", "pencil-simple"},
    {"photo.on.rectangle", "images"},
    {"plus", "plus"},
    {"plus.circle", "plus-circle"},
    {"qrcode", "qr-code"},
    {"safari", "compass"},
    {"sailboat", "sailboat"},
    {"scissors", "scissors"},
    {"shield.lefthalf.filled", "shield"},
    {"slider.horizontal.3", "sliders-horizontal"},
    {"sparkle", "star-four"},
    {"sparkles", "sparkle"},
    {"sparkles.rectangle.stack", "stack"},
    {"speaker.wave.2", "speaker-high"},
    {"square.and.arrow.down", "download-simple"},
    {"star", "star"},
    {"stop", "stop"},
    {"tag", "tag"},
    {"terminal", "terminal-window"},
    {"text.alignleft", "list"},
    {"text.bubble", "chat-text"},
    {"text.cursor", "cursor-text"},
    {"textformat", "text-aa"},
    {"textformat.abc.dottedunderline", "text-a-underline"},
    {"timer", "timer"},
    {"timer.circle", "timer"},
    {"translate", "translate"},
    {"trash", "trash"},
    {"tray.and.arrow.down", "tray-arrow-down"},
    {"wand.and.stars", "magic-wand"},
    {"wind", "wind"},
    {"xmark", "x"},
    {"xmark.circle", "x-circle"},
};

// Names of the freedesktop icon naming scheme that custom actions are offered on Linux, drawn from
// the same set so that they look like the rest of the program.
constexpr std::pair<std::string_view, std::string_view> iconThemeFiles[] = {
    {"accessories-calculator", "hash"},
    {"accessories-dictionary", "book"},
    {"accessories-text-editor", "note"},
    {"applications-development", "brackets-curly"},
    {"applications-internet", "globe"},
    {"applications-utilities", "hammer"},
    {"bookmark-new", "bookmark-simple"},
    {"document-open-recent", "clock-counter-clockwise"},
    {"document-save", "download-simple"},
    {"edit-copy", "copy"},
    {"edit-cut", "scissors"},
    {"edit-paste", "clipboard-text"},
    {"emblem-favorite", "star"},
    {"folder", "folder"},
    {"insert-link", "link"},
    {"mail-send", "paper-plane-right"},
    {"network-workgroup", "network"},
    {"preferences-system", "gear-six"},
    {"system-run", "lightning"},
    {"system-search", "magnifying-glass"},
    {"text-x-script", "code"},
    {"tools-check-spelling", "text-a-underline"},
    {"utilities-terminal", "terminal-window"},
    {"web-browser", "compass"},
};

// A file name, not a symbol name: it goes straight to symbolResource() without a table lookup.
constexpr std::string_view symbolFallbackFile = "circle-dashed";
constexpr std::string_view filledSuffix = ".fill";

// Returns a view into the caller's characters, so the result is valid just as long as the name
// passed in. A name of nothing but blanks comes back empty.
std::string_view trimmedSymbolName(std::string_view name) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!name.empty() && isSpace(name.front())) {
        name.remove_prefix(1);
    }
    while (!name.empty() && isSpace(name.back())) {
        name.remove_suffix(1);
    }
    return name;
}

// Matches the whole name, case included, by walking the tables in order, so symbolFiles wins for a
// name that stands in both, such as "folder". The returned view points at a string literal and
// outlives any caller.
std::optional<std::string_view> symbolFile(std::string_view base) {
    for (const auto& [name, file] : symbolFiles) {
        if (name == base) {
            return file;
        }
    }
    for (const auto& [name, file] : iconThemeFiles) {
        if (name == base) {
            return file;
        }
    }
    return std::nullopt;
}

// A name the desktop's icon theme may hold: letters, digits, "-", "_" and "." only, so that it
// never reads as a path.
bool isIconThemeName(std::string_view name) {
    // The empty check comes first because front() needs a character and all_of accepts an empty
    // range. "edit-copy" passes; "../logo" fails on its leading dot and "icons/logo" on the slash.
    return !name.empty() && name.front() != '.' && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    });
}

QString symbolResource(std::string_view file, bool filled, SymbolWeight weight) {
    // The filled shape comes in a single weight, so fill is tested first and the weight then has
    // no effect. Otherwise semibold and bold share the bold drawings, and regular and medium share
    // the regular ones. For example "doc.on.doc" in medium gives
    // ":/glimmet/icons/phosphor/regular/copy.svg".
    const char* folder = filled                                                               ? "fill"
                         : (weight == SymbolWeight::semibold || weight == SymbolWeight::bold) ? "bold"
                                                                                              : "regular";
    return QStringLiteral(":/glimmet/icons/phosphor/%1/%2.svg")
        .arg(QLatin1String(folder), QString::fromLatin1(file.data(), static_cast<qsizetype>(file.size())));
}

// The SVG text of a resource, read once; the files draw in "currentColor".
const QByteArray& symbolSource(const QString& path) {
    // The returned reference points into this hash, and a later insertion may move its entries, so
    // callers should copy the bytes rather than hold on to the reference.
    static QHash<QString, QByteArray> sources;
    auto it = sources.find(path);
    if (it == sources.end()) {
        QFile file(path);
        // A resource that can't be opened is stored as an empty array, so it is not tried again
        // and its symbol stays blank.
        it = sources.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return it.value();
}

}  // namespace

std::optional<QString> resourcePath(std::string_view name, SymbolWeight weight) {
    std::string_view base = trimmedSymbolName(name);
    bool filled = false;
    // The strict comparison leaves the bare name ".fill" alone instead of cutting it down to an
    // empty base. "xmark.circle.fill" loses its last 5 characters, and "xmark.circle" then leads
    // to "x-circle" in the fill folder.
    if (base.size() > filledSuffix.size() && base.ends_with(filledSuffix)) {
        base.remove_suffix(filledSuffix.size());
        filled = true;
    }
    const std::optional<std::string_view> file = symbolFile(base);
    if (!file) {
        // The fallback is not substituted here, so that isKnown() can tell an unknown name and
        // pixmap() can try the desktop theme first.
        return std::nullopt;
    }
    return symbolResource(*file, filled, weight);
}

QString fallbackResourcePath(SymbolWeight weight) {
    return symbolResource(symbolFallbackFile, false, weight);
}

bool isKnown(std::string_view name) {
    // Follows the same path as drawing, so surrounding blanks and a ".fill" suffix are accepted: "
    // star.fill " is known. It checks the tables, not whether the resource exists.
    return resourcePath(name).has_value();
}

// Gives the names as the tables hold them, without ".fill" variants, in table order; a name listed
// in both tables comes twice. The views refer to constants and stay valid.
std::vector<std::string_view> knownNames() {
    std::vector<std::string_view> names;
    for (const auto& entry : symbolFiles) {
        names.push_back(entry.first);
    }
    for (const auto& entry : iconThemeFiles) {
        names.push_back(entry.first);
    }
    return names;
}

QPixmap pixmap(std::string_view name, SymbolWeight weight, double size, const QColor& color,
               double devicePixelRatio) {
    // A ratio of zero or less is taken as 1, which also keeps the divisions by scale below valid.
    const double scale = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Counted in device pixels and rounded up: 13 points at a ratio of 1.5 make 19.5, so 20
    // pixels. The minimum of 1 keeps a size of 0 from giving a null pixmap that can't be painted
    // on.
    const int side = std::max(1, static_cast<int>(std::ceil(size * scale)));
    QPixmap result(side, side);
    // A new QPixmap holds undefined pixels, so it has to be cleared before anything is drawn over
    // it.
    result.fill(Qt::transparent);
    // From here a painter on the pixmap works in points, which is why the target rectangles below
    // are side / scale rather than side.
    result.setDevicePixelRatio(scale);

    const std::optional<QString> bundled = resourcePath(name, weight);
    // Any other icon name a user typed is looked up in the desktop's icon theme, drawn as it is.
    if (const std::string_view typed = trimmedSymbolName(name); !bundled && isIconThemeName(typed)) {
        const QIcon themed =
            QIcon::fromTheme(QString::fromLatin1(typed.data(), static_cast<qsizetype>(typed.size())));
        // A null icon means the theme has nothing under this name, and control goes on to the
        // fallback symbol.
        if (!themed.isNull()) {
            QPainter painter(&result);
            themed.paint(&painter,
                         QRect(0, 0, static_cast<int>(side / scale), static_cast<int>(side / scale)));
            return result;
        }
    }
    // This copy is what replace() changes; the cached source keeps its "currentColor" and can be
    // tinted differently next time.
    QByteArray source = symbolSource(bundled.value_or(fallbackResourcePath(weight)));
    // HexRgb writes "#rrggbb" without the alpha, so the painter's opacity below brings the
    // transparency back.
    source.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(source);
    // An empty or unreadable source leaves the pixmap fully transparent but at its proper size, so
    // layouts are not disturbed.
    if (renderer.isValid()) {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter, QRectF(0, 0, side / scale, side / scale));
    }
    return result;
}

QIcon icon(std::string_view name, SymbolWeight weight, double size, const QColor& color) {
    QIcon result;
    // Both pixmaps cover the same area in points: at size 16 they are 16 and 32 pixels wide, and
    // QIcon picks between them by the screen's pixel ratio.
    result.addPixmap(pixmap(name, weight, size, color, 1.0));
    result.addPixmap(pixmap(name, weight, size, color, 2.0));
    return result;
}

}  // namespace glimmet::SymbolIcons
