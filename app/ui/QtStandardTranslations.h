#pragma once

#include <QString>
#include <QTranslator>
#include <memory>
#include <string>

namespace glimmet {

// Qt's own texts (the file dialogs, a text's context menu, "Cancel" and "OK") in the interface
// language, from the catalogues the system keeps for Qt (qt6-translations-l10n). English is Qt's
// own language: nothing is loaded for it, nor for any code the interface shows in English.
class QtStandardTranslations {
  public:
    // Where the catalogues are looked for; Qt's translations folder by default.
    explicit QtStandardTranslations(QString folder = defaultFolder());
    ~QtStandardTranslations();
    QtStandardTranslations(const QtStandardTranslations&) = delete;
    QtStandardTranslations& operator=(const QtStandardTranslations&) = delete;

    // Installs the catalogue for `language` (a code as the settings store it) in the application,
    // in place of the one before. True when one is installed now.
    bool apply(const std::string& language);

    static QString defaultFolder();
    // The locale of Qt's catalogue for a language code as the interface reads it: "zh_CN" for
    // every Chinese code (the interface's Chinese is Simplified), none for the rest (English).
    static QString catalogueLocale(const std::string& language);

  private:
    const QString folder_;
    std::string language_;
    std::unique_ptr<QTranslator> translator_;
};

}  // namespace glimmet
