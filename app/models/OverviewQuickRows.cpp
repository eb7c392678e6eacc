/*
 * Builds the overview page's capability rows from the configuration, the enabled action count and
 * the service states the caller passes in. The capsule row goes by the count; the others go by
 * their action switches. For translation, reminders and the dictionary, a row is active only when
 * its switch is on and the engine or service behind it is usable. The name helpers turn settings
 * values into display texts through SurfaceTexts, and the capsule row uses one of them for its
 * tag.
 */
#include "app/models/OverviewQuickRows.h"

#include "app/executors/TranslateExecutor.h"
#include "app/models/ActionsPageTexts.h"
#include "core/model/ActionKind.h"

namespace glimmet {

std::string capsuleDisplayModeName(CapsuleDisplayMode mode, const SurfaceTexts& texts) {
    switch (mode) {
        case CapsuleDisplayMode::iconAndText:
            return texts.pair("图标 + 文字", "Icon + Text");
        case CapsuleDisplayMode::iconOnly:
            return texts.pair("仅图标", "Icon Only");
        case CapsuleDisplayMode::textOnly:
            return texts.pair("仅文字", "Text Only");
    }
    // A value that matches no case gives an empty name; running off the end of the function would
    // be undefined behaviour.
    return {};
}

std::string capsuleSizeName(CapsuleSize size, const SurfaceTexts& texts) {
    switch (size) {
        case CapsuleSize::compact:
            return texts.pair("紧凑", "Compact");
        case CapsuleSize::standard:
            return texts.pair("标准", "Standard");
        case CapsuleSize::large:
            return texts.pair("大号", "Large");
    }
    return {};
}

// The literals here are keys handed to SurfaceTexts, not Chinese and English pairs as in the two
// functions above, so editing one changes the key that is looked up.
std::string capsuleSkinName(CapsuleSkin skin, const SurfaceTexts& texts) {
    switch (skin) {
        case CapsuleSkin::deepNavy:
            return texts.key("深海胶囊");
        case CapsuleSkin::porcelainLight:
            return texts.key("浅海雾白");
        case CapsuleSkin::liquidGlass:
            return texts.key("液态玻璃");
        case CapsuleSkin::autoFollowSystem:
            return texts.key("跟随系统");
        case CapsuleSkin::autoHighContrast:
            return texts.key("自动反色高对比");
    }
    return {};
}

// Goes by key like the skin names. The enumerator is spelled auto_ because auto is a C++ keyword.
std::string triggerModeName(TriggerMode mode, const SurfaceTexts& texts) {
    switch (mode) {
        case TriggerMode::auto_:
            return texts.key("自动");
        case TriggerMode::hotkeyOnly:
            return texts.key("快捷键");
        case TriggerMode::paused:
            return texts.key("暂停");
    }
    return {};
}

// The order of the push_back calls is the order of the returned rows. Each row is complete before
// it is added, and later rows do not look back at earlier ones.
std::vector<OverviewQuickRowContent> overviewQuickRows(const AppConfig& config,
                                                       std::int64_t enabledBuiltInActionCount,
                                                       RemindersServiceState reminderService,
                                                       DictionaryServiceState dictionaryService,
                                                       const SurfaceTexts& texts, bool translateRuns) {
    // Both language variants of a text are assembled before pair is called, so the numbers are
    // converted once here and reused in each.
    const std::string count = std::to_string(enabledBuiltInActionCount);
    const std::string maxActions = std::to_string(config.maxVisibleActions);
    const std::string mode = capsuleDisplayModeName(config.capsuleDisplayMode, texts);
    const std::string enabled = texts.key("已启用");
    const std::string disabled = texts.key("已禁用");

    std::vector<OverviewQuickRowContent> rows;
    // This row has no switch of its own: with a count of 0 it is inactive, yet its tag stays
    // unmuted and the trailing text says "0 Enabled". With 5 visible actions and icon-only mode
    // the English tag is "Up to 5 per row · Icon Only".
    rows.push_back({.symbol = "sparkles.rectangle.stack",
                    .title = texts.pair("悬浮动作胶囊", "Floating Action Capsule"),
                    .tag = texts.pair("单行最多 " + maxActions + " 项 · " + mode,
                                      "Up to " + maxActions + " per row · " + mode),
                    .tagMuted = false,
                    .trailingText = texts.pair(count + " 项已启用", count + " Enabled"),
                    .trailingColor = SurfaceColor::tealInk,
                    .isActive = enabledBuiltInActionCount > 0,
                    .target = MainPage::actions});

    // Two actions share one row, so their switches are read separately and both on, one on and
    // both off are told apart below.
    const bool askAI = config.isActionEnabled(ActionKind::askAI);
    const bool polish = config.isActionEnabled(ActionKind::polish);
    // One enabled action is enough to make the row active and its tag unmuted. The tag names the
    // AI target and the default polish style whichever of the two is on; the trailing text is left
    // for the branches below.
    OverviewQuickRowContent ai{
        .symbol = "wand.and.stars",
        .title = texts.pair("问 AI 与文本润色", "Ask AI & Text Polish"),
        .tag = config.ai.activeAskAITarget().displayName(texts.isChinese()) + " · " +
               std::string(displayName(config.ai.polish.defaultStyle, texts.isChinese())),
        .tagMuted = !askAI && !polish,
        .trailingText = {},
        .trailingColor = SurfaceColor::tealInk,
        .isActive = askAI || polish,
        .target = MainPage::ai};
    if (askAI && polish) {
        ai.trailingText = texts.pair("已启用", "Enabled");
        ai.trailingColor = SurfaceColor::tealInk;
    } else if (askAI || polish) {
        // Exactly one action is on here, because the case of both was taken above; the text does
        // not say which.
        ai.trailingText = "1/2";
        ai.trailingColor = SurfaceColor::tealInk;
    } else {
        ai.trailingText = disabled;
        ai.trailingColor = SurfaceColor::muted;
    }
    rows.push_back(std::move(ai));

    // The switch says whether translation is wanted, translateRuns whether it can work; the row
    // needs both apart to tell "disabled" from "not installed".
    const bool translate = config.isActionEnabled(ActionKind::translate);
    // Filled in as if the engine runs, except for isActive, which already takes translateRuns into
    // account. The block below then replaces just the tag, the trailing text and its colour.
    OverviewQuickRowContent translation{
        .symbol = "translate",
        .title = texts.key("划词即译"),
        .tag = TranslateExecutor::engineDisplayName(config.translate, texts.isChinese()) + " · " +
               config.translate.targetLanguage,
        .tagMuted = !translate,
        .trailingText = translate ? enabled : disabled,
        .trailingColor = translate ? SurfaceColor::tealInk : SurfaceColor::muted,
        .isActive = translate && translateRuns,
        .target = MainPage::translate};
    // Nothing offers a translation its engine cannot make: the row says what to install.
    if (translate && !translateRuns) {
        // A switched-off translation does not get here, so it keeps its usual tag and the disabled
        // text and asks for no installation.
        translation.tag =
            texts.pair("未安装 apertium · 本机翻译引擎", "apertium is not installed · on-device engine");
        translation.trailingText = texts.pair("未安装", "Not installed");
        translation.trailingColor = SurfaceColor::warning;
    }
    rows.push_back(std::move(translation));

    const bool terminal = config.isActionEnabled(ActionKind::terminal);
    const std::string runMode = ActionsPageTexts::runModeTitle(config.terminal.runMode, texts.isChinese());
    // No service state plays a part in this row: the switch alone decides muting, trailing text,
    // colour and activity.
    rows.push_back({.symbol = "terminal",
                    .title = texts.key("终端执行"),
                    .tag = std::string(displayName(config.terminal.app, texts.isChinese())) + " · " + runMode,
                    .tagMuted = !terminal,
                    .trailingText = terminal ? enabled : disabled,
                    .trailingColor = terminal ? SurfaceColor::tealInk : SurfaceColor::muted,
                    .isActive = terminal,
                    .target = MainPage::actions});

    // Reminders go into the desktop's task lists, which need no grant: the row says whether their
    // service answered, and with a list to write to.
    const bool reminders = config.isActionEnabled(ActionKind::reminders);
    // Every other state, checking included, counts as unusable, so the row becomes active only
    // once the service has answered with a list to write to.
    const bool tasks = reminderService == RemindersServiceState::available;
    // Warning is the starting colour, which the noLists and notFound cases keep; checking and
    // available set their own.
    OverviewQuickRowContent reminder{.symbol = "checklist",
                                     .title = texts.key("提醒事项"),
                                     .tag = {},
                                     .tagMuted = !reminders,
                                     .trailingText = {},
                                     .trailingColor = SurfaceColor::warning,
                                     .isActive = reminders && tasks,
                                     .target = MainPage::actions};
    switch (reminderService) {
        case RemindersServiceState::checking:
            reminder.tag = texts.pair("正在检查桌面任务列表", "Checking the desktop's task lists");
            reminder.trailingText = texts.pair("检查中", "Checking");
            reminder.trailingColor = SurfaceColor::muted;
            break;
        case RemindersServiceState::available:
            reminder.tag = texts.pair("桌面任务列表", "Desktop task lists");
            reminder.trailingText = texts.pair("可用", "Available");
            reminder.trailingColor = SurfaceColor::tealInk;
            break;
        case RemindersServiceState::noLists:
            reminder.tag = texts.pair("任务列表服务中没有任务列表", "No task list in the task list service");
            reminder.trailingText = texts.pair("没有列表", "No list");
            break;
        case RemindersServiceState::notFound:
            reminder.tag =
                texts.pair("未安装 evolution-data-server", "evolution-data-server is not installed");
            reminder.trailingText = texts.pair("未安装", "Not installed");
            break;
    }
    // This must follow the switch, so that a disabled action wins over whatever the service
    // reported. With reminders off and the service available, the tag still names the desktop task
    // lists, muted, while the trailing text says disabled.
    if (!reminders) {
        reminder.trailingText = disabled;
        reminder.trailingColor = SurfaceColor::muted;
    }
    rows.push_back(std::move(reminder));

    // The dictionary needs a running dictd; when it is not, the row says how to start it.
    const bool dictionary = config.isActionEnabled(ActionKind::dictionary);
    const bool running = dictionaryService == DictionaryServiceState::running;
    // The starting colour is muted here, not warning as for reminders, so the checking case sets
    // none while stopped and notInstalled have to set the warning themselves.
    OverviewQuickRowContent define{.symbol = std::string(defaultSystemImage(ActionKind::dictionary)),
                                   .title = texts.pair("词典", "Dictionary"),
                                   .tag = {},
                                   .tagMuted = !dictionary,
                                   .trailingText = {},
                                   .trailingColor = SurfaceColor::muted,
                                   .isActive = dictionary && running,
                                   .target = MainPage::actions};
    switch (dictionaryService) {
        case DictionaryServiceState::checking:
            define.tag = texts.pair("正在检查 dictd", "Checking dictd");
            define.trailingText = texts.pair("检查中", "Checking");
            break;
        case DictionaryServiceState::running:
            define.tag = texts.pair("本机 dictd 词典服务", "Local dictd server");
            define.trailingText = texts.pair("运行中", "Running");
            define.trailingColor = SurfaceColor::tealInk;
            break;
        case DictionaryServiceState::stopped:
            // The command is appended after pair has chosen the language, since it reads the same
            // in both.
            define.tag =
                texts.pair("dictd 未运行 · ", "dictd is not running · ") + std::string(dictdStartCommand);
            define.trailingText = texts.pair("未运行", "Not running");
            define.trailingColor = SurfaceColor::warning;
            break;
        case DictionaryServiceState::notInstalled:
            define.tag =
                texts.pair("未安装 dictd · ", "dictd is not installed · ") + std::string(dictdInstallCommand);
            define.trailingText = texts.pair("未安装", "Not installed");
            define.trailingColor = SurfaceColor::warning;
            break;
    }
    // The same override as for reminders: placed before the switch, it would be overwritten by the
    // service's own text.
    if (!dictionary) {
        define.trailingText = disabled;
        define.trailingColor = SurfaceColor::muted;
    }
    rows.push_back(std::move(define));
    return rows;
}

}  // namespace glimmet
