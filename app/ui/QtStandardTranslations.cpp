/*
 * Keeps at most one Qt catalogue installed in the application and swaps it when the language code
 * changes. apply() takes the old translator out, maps the code to a locale, then loads and
 * installs the new one. The object owns the translator, so it must live as long as the translated
 * texts are wanted.
 */
#include "app/ui/QtStandardTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include "app/localization/Localization.h"

namespace glimmet {

QtStandardTranslations::QtStandardTranslations(QString folder) : folder_(std::move(folder)) {}

QtStandardTranslations::~QtStandardTranslations() {
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
    }
}

QString QtStandardTranslations::defaultFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString QtStandardTranslations::catalogueLocale(const std::string& language) {
    // The interface speaks Simplified Chinese for every Chinese code and English otherwise.
    return isChineseLanguage(Localization::normalizedCode(language)) ? QStringLiteral("zh_CN") : QString();
}

bool QtStandardTranslations::apply(const std::string& language) {
    // Only an installed catalogue ends the call early: after English or a failed load translator_
    // is null, and the next call tries again.
    if (translator_ && language == language_) {
        return true;
    }
    language_ = language;
    // The old catalogue goes first, so a language without one falls back to Qt's English.
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    const QString locale = catalogueLocale(language);
    if (locale.isEmpty()) {
        return false;
    }
    auto translator = std::make_unique<QTranslator>();
    // "qt_" bundles qtbase with the smaller modules of the same locale.
    if (!translator->load(QStringLiteral("qt_") + locale, folder_)) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
    return true;
}

}  // namespace glimmet
