#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace glimmet::testing_support {

// A user interface font as Debian installs it: its files are the folder's files starting with
// `filePrefix`.
struct CommonFont {
    const char* family;
    const char* package;
    const char* folder;
    const char* filePrefix;
};

inline void PrintTo(const CommonFont& font, std::ostream* out) {
    *out << font.family;
}

inline constexpr CommonFont dejaVuSans{"DejaVu Sans", "fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu",
                                       "DejaVuSans"};
// The sans-serif fonts of the common desktops; the test programs start in the first.
inline constexpr CommonFont commonUIFonts[] = {
    dejaVuSans,
    {"Noto Sans", "fonts-noto-core", "/usr/share/fonts/truetype/noto", "NotoSans-"},
    {"Cantarell", "fonts-cantarell", "/usr/share/fonts/opentype/cantarell", "Cantarell-"},
    {"Liberation Sans", "fonts-liberation2", "/usr/share/fonts/truetype/liberation2", "LiberationSans-"},
};
// Chinese text, and the fixed-width font, in every run.
inline constexpr CommonFont chineseFont{"Noto Sans CJK SC", "fonts-noto-cjk",
                                        "/usr/share/fonts/opentype/noto", "NotoSansCJK-"};
inline constexpr CommonFont fixedFont{"DejaVu Sans Mono", "fonts-dejavu-core",
                                      "/usr/share/fonts/truetype/dejavu", "DejaVuSansMono"};

// Names the sans-serif font a test program runs in; its child runs get it from their parent.
inline constexpr char sansSerifVariable[] = "GLIMMET_TEST_SANS_SERIF";

inline QString chosenSansSerif() {
    const char* chosen = std::getenv(sansSerifVariable);
    return chosen != nullptr && *chosen != '\0' ? QString::fromUtf8(chosen)
                                                : QString::fromUtf8(dejaVuSans.family);
}

inline const CommonFont* commonFont(const QString& family) {
    for (const CommonFont& font : commonUIFonts) {
        if (family == QString::fromUtf8(font.family)) {
            return &font;
        }
    }
    return nullptr;
}

inline bool isInstalled(const CommonFont& font) {
    return !QDir(QString::fromUtf8(font.folder))
                .entryList({QString::fromUtf8(font.filePrefix) + QLatin1Char('*')}, QDir::Files)
                .isEmpty();
}

inline QString missingFontMessage(const CommonFont& font) {
    return QStringLiteral("%1 is not installed: the Debian package %2 brings it (scripts/deps)")
        .arg(QString::fromUtf8(font.family), QString::fromUtf8(font.package));
}

// The fontconfig configuration of a run: only the chosen font's files, the Chinese font and the
// fixed-width one, whatever else the machine has; the chosen font is the sans-serif default.
inline QString fontConfiguration(const CommonFont& sans, const QString& cacheFolder) {
    QString folders;
    QString selection;
    for (const CommonFont* font : {&sans, &chineseFont, &fixedFont}) {
        const QString folder = QString::fromUtf8(font->folder);
        if (!folders.contains(QStringLiteral("<dir>%1</dir>").arg(folder))) {
            folders += QStringLiteral("  <dir>%1</dir>\n").arg(folder);
            selection += QStringLiteral("    <rejectfont><glob>%1/*</glob></rejectfont>\n").arg(folder);
        }
        selection += QStringLiteral("    <acceptfont><glob>%1/%2*</glob></acceptfont>\n")
                         .arg(folder, font->filePrefix);
    }
    const QString sansFamilies =
        QStringLiteral("<family>%1</family><family>%2</family>").arg(sans.family, chineseFont.family);
    return QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
%1  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir>%2</cachedir>
  <selectfont>
%3  </selectfont>
  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <alias binding="same"><family>sans-serif</family><prefer>%4</prefer></alias>
  <alias binding="same"><family>Sans Serif</family><prefer>%4</prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>%5</family><family>Noto Sans Mono CJK SC</family></prefer></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
)")
        .arg(folders, cacheFolder, selection, sansFamilies, QString::fromUtf8(fixedFont.family));
}

// Before the application starts: fontconfig reads the configuration once, at its first use.
inline void chooseFontsBeforeTheApplication() {
    const CommonFont* sans = commonFont(chosenSansSerif());
    if (sans == nullptr) {
        return;  // an unknown name: the run that asked for it fails in runsInFont
    }
    static const auto folder = std::make_unique<QTemporaryDir>();
    const QString path = folder->filePath(QStringLiteral("fonts.conf"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(fontConfiguration(*sans, folder->filePath(QStringLiteral("cache"))).toUtf8());
    }
    file.close();
    setenv("FONTCONFIG_FILE", QFile::encodeName(path).constData(), 1);
}

// True where the test runs in `font`; elsewhere runs this one test again in a program of its own
// that starts in that font, reports its failures, and returns false.
inline bool runsInFont(const CommonFont& font) {
    bool installed = true;
    for (const CommonFont* needed : {&font, &chineseFont}) {
        if (!isInstalled(*needed)) {
            ADD_FAILURE() << missingFontMessage(*needed).toStdString();
            installed = false;
        }
    }
    if (!installed) {
        return false;
    }
    if (chosenSansSerif() == QString::fromUtf8(font.family)) {
        EXPECT_EQ(QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family().toStdString(),
                  font.family)
            << "the run's sans-serif font";
        return true;
    }
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(sansSerifVariable), QString::fromUtf8(font.family));
    // The one test, whole, and its report only in this program's.
    for (const char* name : {"FONTCONFIG_FILE", "GTEST_OUTPUT", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"}) {
        environment.remove(QString::fromLatin1(name));
    }
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(test.test_suite_name(), test.name())});
    const bool ended = run.waitForFinished(240'000);
    const QByteArray output = run.readAll();
    EXPECT_TRUE(ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0)
        << "in " << font.family << ":\n"
        << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << "the run in " << font.family << " ran the test";
    return false;
}

// For INSTANTIATE_TEST_SUITE_P: a font's name as a test's name.
inline std::string fontTestName(const ::testing::TestParamInfo<CommonFont>& info) {
    std::string name;
    for (const char* c = info.param.family; *c != '\0'; ++c) {
        if (*c != ' ') {
            name += *c;
        }
    }
    return name;
}

}  // namespace glimmet::testing_support
