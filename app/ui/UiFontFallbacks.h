#pragma once

#include <QFont>
#include <QMap>
#include <QString>
#include <QStringList>

namespace glimmet {

// The families that draw what the program's windows show beyond their own font (CJK, symbols),
// found once off the main thread and then named in the windows' fonts ahead of the system's
// fallbacks. Without them each new font's first CJK or symbol glyph walks fontconfig's sorted
// list of every installed family, one match per family, on the main thread: with a desktop's
// thousands of fonts that cost the session's first capsule hundreds of milliseconds.
class UiFontFallbacks {
  public:
    // Every character of the interface texts in both languages, with the symbols the windows draw
    // as text.
    static QString interfaceSample();

    // Any thread: the families, in the order they first drew a character, that `font` falls back
    // to for `sample` (its own family left out). Only this thread's font caches grow.
    static QStringList resolve(const QFont& font, const QString& sample);

    // Main thread: names `families` as the fallbacks of the windows' fonts, the application's own
    // included (its widgets take them from it). `matched` gives for a font's first family the one
    // it was found to match (an alias such as "Sans Serif" names none of the database's own): that
    // one goes first among the fallbacks, so a font whose name the database does not know keeps
    // the family it had instead of taking the first fallback.
    static void use(const QStringList& families, const QMap<QString, QString>& matched = {});
    static bool resolved() { return resolved_; }

    // `font` with the fallbacks in use after its own families.
    static QFont withFallbacks(QFont font);

  private:
    static inline QStringList families_;
    static inline QMap<QString, QString> matched_;
    static inline bool resolved_ = false;
};

}  // namespace glimmet
