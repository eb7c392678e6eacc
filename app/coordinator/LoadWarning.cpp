/*
 * Turns what the store recorded about its last load into one notice for the person and one line
 * for the log. Three outcomes are tried in order: single keys had trouble, the whole file was
 * moved aside, or the unreadable file was left in place. The first that applies wins, and none of
 * them gives no warning.
 */
#include "app/coordinator/LoadWarning.h"

#include <filesystem>
#include <vector>

#include "app/localization/Localization.h"
#include "core/support/ReplaceAll.h"

namespace glimmet {

std::optional<LoadWarning> LoadWarning::read(const ConfigStoring& store, const std::string& language) {
    LoadWarning warning;

    const std::vector<std::string> reset = store.lastLoadResetKeys();
    const std::vector<std::string> twice = store.lastLoadDuplicateKeys();
    const std::vector<std::string> leftOut = store.lastLoadLeftOutKeys();
    const std::optional<std::filesystem::path> copy = store.lastLoadBackup();
    // Joins keys for display: "a" and "b" become "a, b", and an empty list becomes an empty
    // string.
    const auto listed = [](const std::vector<std::string>& keys) {
        std::string names;
        for (const std::string& key : keys) {
            names += (names.empty() ? "" : ", ") + key;
        }
        return names;
    };
    // Must come before the backup test below: with troubled keys a backup is a copy of a file
    // still in use, without them it is the whole file moved aside.
    if (!reset.empty() || !twice.empty() || !leftOut.empty()) {
        const bool chinese = isChineseLanguage(language);
        std::string notice;
        std::string logLine;
        if (!reset.empty()) {
            const std::string names = listed(reset);
            const std::string count = std::to_string(reset.size());
            notice = chinese
                         ? "设置文件中有 " + count + " 项无法读取，已恢复为默认值：" + names + "。"
                         : count + (reset.size() == 1 ? " setting" : " settings") +
                               " of the settings file could not be read and took the default: " + names + ".";
            logLine = "Settings that could not be read took their defaults: " + names;
        }
        // Adds one sentence to the notice and one clause to the log line, or nothing for an empty
        // list. English sentences are parted by a space, Chinese ones by nothing, log clauses by
        // "; ".
        const auto say = [&](std::string_view key, const std::vector<std::string>& keys,
                             std::string_view logText) {
            if (keys.empty()) {
                return;
            }
            std::string text = L(key, chinese ? "zh-Hans" : "en");
            replaceAll(text, "%1", listed(keys));
            notice += (notice.empty() || chinese ? "" : " ") + text;
            logLine += (logLine.empty() ? "" : "; ") + std::string(logText) + listed(keys);
        };
        say("设置文件中有键出现了不止一次，已按最后一处读取：%1。", twice,
            "Keys given twice were read from their last place: ");
        say("设置文件中有本版本不认识的键无法读取，已略去：%1。", leftOut,
            "Unknown keys whose values could not be read were left out: ");
        // With only "theme" reset and no backup, the English notice reads "1 setting of the
        // settings file could not be read and took the default: theme. Every other setting is
        // kept."
        warning.notice =
            notice +
            (chinese ? "其余设置均已保留" + (copy ? "，原文件已另存为：" + copy->string() : std::string("。"))
                     : " Every other setting is kept" +
                           (copy ? "; the file as written is kept at " + copy->string() : std::string(".")));
        warning.logLine =
            logLine + (copy ? "; the file as written was copied to " + copy->string() : std::string());
    } else if (const auto backup = copy) {
        warning.notice =
            L("设置文件无法读取，所有设置已恢复为默认值。原文件已移至：", language) + backup->string();
        warning.logLine =
            "The settings file could not be read; every setting is back to its default and "
            "the file was moved to " +
            backup->string();
    } else if (const auto kept = store.keptFileError()) {
        warning.notice = L("设置文件无法读取，已原样保留；在它能被读取之前，设置不会被保存。", language);
        // The store's own error goes to the log alone; the notice stays general.
        warning.logLine = *kept;
    }
    if (warning.notice.empty()) {
        return std::nullopt;
    }
    return warning;
}

}  // namespace glimmet
