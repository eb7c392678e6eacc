/*
 * Gathers the characters the interface can show, lays them out once to learn which other families
 * draw them, and appends those families to fonts by name. interfaceSample supplies the text for
 * resolve, and the families found reach withFallbacks through use, which stores them and applies
 * them to the application font at once. The stored lists are static and have no lock, so use and
 * withFallbacks belong on one thread; resolve touches none of them.
 */
#include "app/ui/UiFontFallbacks.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>
#include <set>

#include "app/localization/Localization.h"

namespace glimmet {

QString UiFontFallbacks::interfaceSample() {
    // A sorted set: a repeated character is laid out once, and the sample comes out in code point
    // order.
    std::set<char32_t> characters;
    const auto add = [&characters](const std::string& text) {
        for (const char32_t c : QString::fromStdString(text).toStdU32String()) {
            if (c > 0x20) {
                characters.insert(c);
            }
        }
    };
    for (const char* language : {"zh-Hans", "en"}) {
        if (const auto table = Localization::shared().localizedTable(language)) {
            for (const auto& [key, text] : *table) {
                add(key);
                add(text);
            }
        }
    }
    // Keys, arrows and marks the windows draw as text.
    add("⌘⌥⇧⌃↩⏎⌫⎋←→↑↓…•·–—“”‘’«»©®™✓✕×÷±≈≠≤≥°");
    std::u32string all(characters.begin(), characters.end());
    return QString::fromStdU32String(all);
}

QStringList UiFontFallbacks::resolve(const QFont& font, const QString& sample) {
    const QString own = QFontInfo(font).family();
    QTextLayout layout(sample, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        if (!family.isEmpty() && family != own && !families.contains(family)) {
            families.append(family);
        }
    }
    return families;
}

void UiFontFallbacks::use(const QStringList& families, const QMap<QString, QString>& matched) {
    families_ = families;
    matched_ = matched;
    resolved_ = true;
    if (families.isEmpty()) {
        return;
    }
    QGuiApplication::setFont(withFallbacks(QGuiApplication::font()));
}

QFont UiFontFallbacks::withFallbacks(QFont font) {
    QStringList families = font.families();
    // A font without a family is the default one: it keeps its own matching.
    if (families.isEmpty()) {
        return font;
    }
    bool added = false;
    QStringList fallbacks = families_;
    // With "Sans Serif" matched to A and fallbacks B and C, the font ends up naming Sans Serif, A,
    // B, C.
    if (const auto found = matched_.constFind(families.first()); found != matched_.constEnd()) {
        fallbacks.prepend(*found);
    }
    for (const QString& family : fallbacks) {
        // Skipping names already present lets a font pass through here twice unchanged.
        if (!families.contains(family)) {
            families.append(family);
            added = true;
        }
    }
    if (added) {
        font.setFamilies(families);
    }
    return font;
}

}  // namespace glimmet
