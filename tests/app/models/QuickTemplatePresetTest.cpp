#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <filesystem>

#include "app/models/CustomActionDraft.h"
#include "app/models/QuickTemplatePreset.h"
#include "core/actions/ShellScriptTemplate.h"

namespace glimmet {
namespace {

using Exec = CustomActionExecutionKind;

const QuickTemplatePreset& quickPreset(std::string_view id) {
    for (const auto& p : QuickTemplatePreset::defaultPresets()) {
        if (p.id == id) {
            return p;
        }
    }
    throw std::logic_error("no preset");
}

// The script as the executor runs it: rendered, with the text in its variable, under bash.
std::string runRendered(const QuickTemplatePreset& preset, const std::string& text,
                        const QString& home = {}) {
    const auto script = ShellScriptTemplate::render(preset.template_);
    EXPECT_TRUE(script);
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ShellScriptTemplate::textVariable), QString::fromStdString(text));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    if (!home.isEmpty()) {
        environment.insert(QStringLiteral("HOME"), home);
    }
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"), QString::fromStdString(script.value_or(""))});
    EXPECT_TRUE(shell.waitForFinished(10000));
    return shell.readAllStandardOutput().toStdString();
}

TEST(QuickTemplatePresetTest, SixCardsInOrderEachAValidDraft) {
    const auto& presets = QuickTemplatePreset::defaultPresets();
    std::vector<std::string> ids;
    for (const auto& p : presets) {
        ids.push_back(p.id);
        CustomActionDraft draft = CustomActionDraft::makeNew();
        draft.name = p.titleEN;
        draft.executionKind = p.executionKind;
        draft.template_ = p.template_;
        EXPECT_EQ(draft.validationMessage(false), std::nullopt) << p.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"github-code-search", "open-in-vscode", "copy-base64",
                                             "timestamp-to-date", "append-to-notes", "format-json-replace"}));
    EXPECT_EQ(quickPreset("github-code-search").template_, "https://github.com/search?type=code&q={{text}}");
    EXPECT_EQ(quickPreset("open-in-vscode").titleZH, "用 VS Code 打开");
}

// Every card adds an action Linux runs, drawn with an icon of the freedesktop naming scheme.
TEST(QuickTemplatePresetTest, EveryCardAddsAnActionLinuxRuns) {
    for (const auto& p : QuickTemplatePreset::defaultPresets()) {
        EXPECT_TRUE(p.executionKind == Exec::urlScheme || p.executionKind == Exec::shell) << p.id;
        EXPECT_EQ(p.iconName.find('.'), std::string::npos) << p.id << " names a symbol of another system";
    }
}

TEST(QuickTemplatePresetTest, ShellTemplatesKeepAHostileSelectionData) {
    for (const auto& p : QuickTemplatePreset::defaultPresets()) {
        if (p.executionKind == Exec::shell) {
            EXPECT_EQ(ShellScriptTemplate::check(p.template_), std::nullopt) << p.id;
        }
    }
    // A selection that starts with "-" stays a file name for the editor's command line.
    EXPECT_EQ(ShellScriptTemplate::render(quickPreset("open-in-vscode").template_),
              "code -- \"${GLIMMET_TEXT}\"");
    // The timestamp's digits are cut, never computed: a selection that would run in arithmetic
    // is only text.
    // No digit in the marker's path: the preset keeps the selection's digits.
    const std::string marker = (std::filesystem::temp_directory_path() / "glimmet-preset-marker").string();
    std::filesystem::remove(marker);
    EXPECT_EQ(runRendered(quickPreset("timestamp-to-date"), "b[$(touch " + marker + ")]1700000000"),
              "2023-11-14 22:13:20 UTC\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(QuickTemplatePresetTest, TheLinuxCommandsGiveTheResultsTheCardsPromise) {
    EXPECT_EQ(quickPreset("copy-base64").outputMode, CustomActionOutputMode::copy);
    EXPECT_EQ(runRendered(quickPreset("copy-base64"), "a'b $(x)\n"), "YSdiICQoeCkK");
    // Seconds and milliseconds, with stray characters dropped.
    const QuickTemplatePreset& timestamp = quickPreset("timestamp-to-date");
    EXPECT_EQ(runRendered(timestamp, "1700000000"), "2023-11-14 22:13:20 UTC\n");
    EXPECT_EQ(runRendered(timestamp, " ts=1700000000123;"), "2023-11-14 22:13:20 UTC\n");

    // Notes go at the end of the file in the home folder, each as it was selected.
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QuickTemplatePreset& notes = quickPreset("append-to-notes");
    EXPECT_EQ(notes.outputMode, CustomActionOutputMode::silent);
    EXPECT_EQ(runRendered(notes, "first $(id)", home.path()), "");
    EXPECT_EQ(runRendered(notes, "-n second", home.path()), "");
    QFile file(home.filePath(QStringLiteral("Notes.md")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "first $(id)\n\n-n second\n\n");
}

}  // namespace
}  // namespace glimmet
