/*
 * Runs the actions a user has set up, along with the hand-offs to Ruvo and Pallido. A request is
 * sorted by its kind; a custom action is then looked up by id in the settings and becomes an
 * address to open, a script to run or a failure. The address builders return either a failure or a
 * hand-off, and completeHandOff takes it from there together with the opener. A script run passes
 * a fixed series of checks before a process starts, and its result comes back later through a
 * callback that reads the exit state and then delivers the output.
 */
#include "app/executors/CustomActionExecutor.h"

#include <unistd.h>

#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "app/executors/ShellTemplateProblemText.h"
#include "core/actions/SearchTemplate.h"
#include "core/actions/ShellScriptTemplate.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/URLComponents.h"
#include "core/support/Unicode.h"

// POSIX leaves the declaration of this variable to the program. It has to stand outside the
// namespace: inside, it would declare a different variable.
extern char** environ;

namespace glimmet {

namespace {

// The trimmed view is copied, so the result stays valid after the source string is gone.
std::string trimmedCopy(std::string_view text) {
    return std::string(unicode::trimWhitespaceAndNewlines(text));
}

// The added byte is the closing NUL, which counts towards the limit: 131071 bytes pass, 131072 do
// not.
bool fitsOneArgument(std::size_t bytes) {
    return bytes + 1 <= CustomActionExecutor::maxArgumentBytes;
}

}  // namespace

// The environment is kept as a function and not as a finished map, so each script run reads the
// variables as they are at that moment.
CustomActionExecutor::ScriptHost CustomActionExecutor::ScriptHost::current() {
    ScriptHost host;
    // Scripts are written for zsh; most Linux systems lack it, and bash reads the same quoting.
    host.shellPath = "/bin/bash";
    // The first path that can be executed wins; if neither can, the bash path set above stays.
    for (const char* zsh : {"/usr/bin/zsh", "/bin/zsh"}) {
        if (::access(zsh, X_OK) == 0) {
            host.shellPath = zsh;
            break;
        }
    }
    host.processEnvironment = [] {
        Environment environment;
        // The pointer itself can be null, for instance after clearenv, so it is tested before the
        // entry it points to.
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            const std::size_t equals = text.find('=');
            // Only the first equals sign separates: "A=b=c" gives the name A and the value "b=c".
            // An entry with no equals sign, or with nothing in front of it, is skipped.
            if (equals != std::string_view::npos && equals > 0) {
                // With two entries of the same name, emplace keeps the first and ignores the
                // second.
                environment.emplace(std::string(text.substr(0, equals)),
                                    std::string(text.substr(equals + 1)));
            }
        }
        return environment;
    };
    return host;
}

// The four services are held by reference and must outlive the executor. The script host is its
// own and stays fixed after construction.
CustomActionExecutor::CustomActionExecutor(ProcessRunner& runner, URLOpener& opener, Clipboard& clipboard,
                                           HapticPerformer& haptic, ScriptHost host)
    : runner_(runner), opener_(opener), clipboard_(clipboard), haptic_(haptic), host_(std::move(host)) {}

// The completion is moved into whichever branch is taken, so it must not be used after the switch.
// A kind outside the three supported ones is answered at once with a failure.
void CustomActionExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    switch (request.action.kind) {
        case ActionKind::custom:
            executeCustomAction(request, std::move(completion));
            return;
        case ActionKind::pallidoSearch:
            completeHandOff(opener_, searchPallido(request), std::move(completion));
            return;
        case ActionKind::ruvoRule:
            completeHandOff(opener_, sendRuvoRule(request), std::move(completion));
            return;
        default:
            completion(ActionExecutionResult::failure(
                ExecutorLanguage(request.config)
                    .pick("不支持的自定义动作", "This custom action is not supported")));
    }
}

// The payload carries the id of the action. A request without a payload and one whose id is no
// longer in the settings end in the same failure, because both leave the pointer null.
void CustomActionExecutor::executeCustomAction(const ActionExecutionRequest& request, Completion completion) {
    const std::optional<std::string>& payload = request.action.payload;
    const CustomActionConfig* found = nullptr;
    if (payload) {
        // The first action with the id wins. The pointer refers into the request's own config, so
        // it is good only as long as the request is.
        for (const CustomActionConfig& action : request.config.customActions) {
            if (action.id == *payload) {
                found = &action;
                break;
            }
        }
    }
    const ExecutorLanguage language(request.config);
    if (found == nullptr) {
        completion(ActionExecutionResult::failure(
            language.pick("未找到对应的自定义动作", "This custom action is no longer in the settings")));
        return;
    }
    switch (found->executionKind) {
        case CustomActionExecutionKind::urlScheme:
            completeHandOff(opener_, runURLSchemeAction(*found, request), std::move(completion));
            return;
        case CustomActionExecutionKind::shell:
            runShellAction(*found, request, std::move(completion));
            return;
        // The kind is still recognised, so settings that contain such an action get a message
        // naming it instead of silence; nothing is run.
        case CustomActionExecutionKind::appleScript:
            completion(ActionExecutionResult::failure(
                language.pick("AppleScript 动作", "The AppleScript action ") + language.quoted(found->name) +
                language.pick("在 Linux 上不可用", " is not available on Linux")));
            return;
        case CustomActionExecutionKind::shortcut:
            completion(ActionExecutionResult::failure(
                language.pick("快捷指令动作", "The shortcut action ") + language.quoted(found->name) +
                language.pick("在 Linux 上不可用", " is not available on Linux")));
            return;
    }
}

// The text is filled into the template URL-encoded, and only the finished address is trimmed and
// parsed. The address is a view into the rendered string, which therefore has to stay alive until
// parsing is done.
ResultOrHandOff CustomActionExecutor::runURLSchemeAction(const CustomActionConfig& action,
                                                         const ActionExecutionRequest& request) {
    const std::string rendered =
        SearchTemplate::renderCustomTemplate(action.template_, request.context.text, /*urlEncode=*/true);
    const std::string_view address = unicode::trimWhitespaceAndNewlines(rendered);
    std::optional<URLComponents> url = URLComponents::parse(address);
    if (!url) {
        // The second parser is a fallback: it sees the address only when the first one has
        // rejected it.
        url = URLComponents::parseEncodingInvalid(address);
    }
    const ExecutorLanguage language(request.config);
    // An address without a scheme names no program to open it with, so it counts as a broken
    // template even when it parses.
    if (!url || !url->scheme || url->scheme->empty()) {
        return ActionExecutionResult::failure(
            language.pick("自定义动作", "The address template of the custom action ") +
            language.quoted(action.name) + language.pick("URL 模板无效", " is not valid"));
    }
    // Both messages are prepared here because the outcome is known only when the opener has been
    // asked. The address comes from the parsed form, which may be the fallback's, and not from the
    // rendered text.
    return URLHandOff{
        url->string(),
        ActionExecutionResult::success(language.pick("已执行", "Ran ") + language.quoted(action.name)),
        ActionExecutionResult::failure(
            language.pick("无法打开目标应用或链接", "The program or address could not be opened")),
        HapticFeedback::later(haptic_, request.config.hapticFeedbackEnabled)};
}

// The order of the checks matters: the template must be usable, then the text, then their sizes,
// and only then is a process started. Each failed check completes the request and returns, so the
// completion is still unmoved when the next one needs it.
void CustomActionExecutor::runShellAction(const CustomActionConfig& action,
                                          const ActionExecutionRequest& request, Completion completion) {
    const std::string script = trimmedCopy(action.template_);
    const ExecutorLanguage language(request.config);
    if (script.empty()) {
        completion(ActionExecutionResult::failure(
            language.pick("Shell 脚本模板不能为空", "The shell script template is empty")));
        return;
    }
    const std::string& text = request.context.text;
    // An environment value ends at its first NUL, so the script would get a text cut short without
    // noticing.
    if (text.find('\0') != std::string::npos) {
        completion(ActionExecutionResult::failure(
            language.pick("选中的文本含有空字符，无法交给脚本",
                          "The selection holds a NUL character and cannot go to ") +
            language.quoted(action.name)));
        return;
    }
    // The lambda holds the language by reference and is used only inside this call; it must not be
    // stored or passed to the runner's callback.
    const auto describe = [&language](const ShellScriptTemplate::Problem& problem) {
        return language.pick("：", ": ") +
               ShellTemplateProblemText::describe(
                   problem, language.isChinese(),
                   [&language](std::string_view key) { return language.key(key); });
    };
    // The script refers to the text; the text itself reaches the shell only as a variable's value.
    const std::optional<std::string> rendered = ShellScriptTemplate::render(script);
    // Rendering only says that it did not work, so the script is checked a second time to learn
    // the reason. If that gives no problem, the message goes out without the detail.
    if (!rendered) {
        const std::optional<ShellScriptTemplate::Problem> problem = ShellScriptTemplate::check(script);
        std::string message = language.pick("脚本", "In the script ") + language.quoted(action.name) +
                              language.pick("中 {{text}} 所在的位置无法安全代入选中的文本",
                                            ", {{text}} stands where the selected text cannot go safely");
        if (problem) {
            message += describe(*problem);
        }
        completion(ActionExecutionResult::failure(message));
        return;
    }
    // This text, where the script leaves it to a program's options, may be one that runs a command.
    if (const auto problem = ShellScriptTemplate::checkText(script, text)) {
        completion(ActionExecutionResult::failure(language.pick("没有运行脚本", "The script ") +
                                                  language.quoted(action.name) +
                                                  language.pick("", " did not run") + describe(*problem)));
        return;
    }
    // The kernel refuses a longer argument or environment entry; a cut text would run wrongly.
    if (!fitsOneArgument(ShellScriptTemplate::textVariable.size() + 1 + text.size()) ||
        !fitsOneArgument(rendered->size())) {
        // The first size is that of the whole entry, meaning the variable's name, the equals sign
        // and the text, so the longest text allowed is shorter than 128 KiB by the name and two
        // bytes. The script is a single argument and is measured by itself.
        completion(
            ActionExecutionResult::failure(language.pick("选中的文本过长（超过 128 KiB），无法交给脚本",
                                                         "The selection is too long (over 128 KiB) for ") +
                                           language.quoted(action.name)));
        return;
    }
    ProcessRunRequest run;
    run.executablePath = host_.shellPath;
    // The rendered script is one argument after -c; the selected text is not part of the command
    // line.
    run.arguments = {"-c", *rendered};
    run.environment = scriptEnvironment(host_.processEnvironment(), request.context, /*includeText=*/true);
    run.timeout = shellTimeout;
    // The callback runs after this method may have returned, so the action and the request are
    // copied into it rather than referenced. The executor is captured as a plain pointer and must
    // still exist when the script ends.
    runner_.run(std::move(run),
                [this, action, request, completion = std::move(completion)](ProcessRunResult result) {
                    completion(mapShellResult(result, action, request));
                });
}

// The cases are tested from the most specific cause down: time-out, failed start, exit status. A
// script that timed out is thus reported as such whatever exit code the result carries.
ActionExecutionResult CustomActionExecutor::mapShellResult(const ProcessRunResult& result,
                                                           const CustomActionConfig& action,
                                                           const ActionExecutionRequest& request) {
    const ExecutorLanguage language(request.config);
    const std::string name = language.quoted(action.name);
    if (result.timedOut) {
        // The 15 seconds are written out in both texts and do not follow shellTimeout, so a change
        // of that constant has to be made here too.
        return ActionExecutionResult::failure(language.pick(
            "脚本" + name + "执行超时（超过 15 秒）", "The script " + name + " ran out of time (over 15 s)"));
    }
    if (result.launchError) {
        return ActionExecutionResult::failure(
            language.pick("无法启动 Shell 脚本：", "The shell script could not be started: ") +
            *result.launchError);
    }
    if (result.exitCode != 0) {
        const std::string code = std::to_string(result.exitCode);
        if (const std::optional<std::string> summary = outputSummary(result.standardError)) {
            // Error output often repeats the selected text: the log gets only its length.
            const std::string prefix =
                language.pick("脚本执行失败（" + code + "）：", "The script failed (" + code + "): ");
            // The first string is what the user sees, with the error line in it; the second is the
            // version for the log.
            return ActionExecutionResult::failure(
                prefix + *summary, prefix + "<standard error, " +
                                       std::to_string(unicode::graphemeCount(*summary)) + " characters>");
        }
        // Reached when the script failed but left standard error blank, so the exit status is all
        // there is to tell.
        return ActionExecutionResult::failure(
            language.pick("脚本" + name + "执行失败（退出码 " + code + "）",
                          "The script " + name + " failed (exit status " + code + ")"));
    }
    // Feedback is given only for exit status 0, and before the output is delivered, so a clipboard
    // write refused afterwards does not take it back.
    HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
    return deliverOutput(unicode::trimWhitespaceAndNewlines(result.standardOutput), action, request, "Shell",
                         language.pick("Shell 输出", "Shell Output"), language.pick("已执行", "Ran ") + name);
}

// Decides where the output goes. Empty output comes first, then the Option key, then the action's
// own mode; the order means that Option overrides every mode, silent included.
ActionExecutionResult CustomActionExecutor::deliverOutput(
    std::string_view output, const CustomActionConfig& action, const ActionExecutionRequest& request,
    const std::string& engineTag, const std::string& subtitle, const std::string& fallbackMessage) {
    // With nothing to deliver, neither the clipboard nor the selection is touched. A replace
    // action whose script prints nothing therefore does not delete the selected text.
    if (output.empty()) {
        return ActionExecutionResult::success(fallbackMessage);
    }
    const ExecutorLanguage language(request.config);
    const std::string name = language.quoted(action.name);
    const std::string copiedMessage = language.pick("已复制" + name + "输出", "Copied the output of " + name);
    // Built once up front because three of the paths below can end in a refused clipboard write.
    const ActionExecutionResult writeRefused =
        ActionExecutionResult::failure(clipboardWriteFailedMessage(language));
    if (request.modifiers.contains(ActionModifierState::option)) {
        if (!writePlainText(clipboard_, std::string(output))) {
            return writeRefused;
        }
        return ActionExecutionResult::success(copiedMessage);
    }
    switch (action.outputMode) {
        case CustomActionOutputMode::bubble: {
            BubbleContent content;
            content.kind = BubbleContentKind::info;
            content.title = action.name;
            content.subtitle = subtitle;
            content.engineTag = engineTag;
            content.sourceText = request.context.text;
            content.bodyText = std::string(output);
            // The bubble may offer to replace the selection only where the source can be edited.
            content.canReplaceOriginal = request.context.isEditable;
            return ActionExecutionResult::showBubble(std::move(content));
        }
        case CustomActionOutputMode::copy:
            if (!writePlainText(clipboard_, std::string(output))) {
                return writeRefused;
            }
            return ActionExecutionResult::success(copiedMessage);
        // Where the selection cannot be edited the output is copied instead, and the message says
        // so, since the user expected the text to change in place.
        case CustomActionOutputMode::replace:
            if (request.context.isEditable) {
                return ActionExecutionResult::replaceSelection(
                    std::string(output), language.pick("已用" + name + "输出替换选区",
                                                       "Replaced the selection with the output of " + name));
            }
            if (!writePlainText(clipboard_, std::string(output))) {
                return writeRefused;
            }
            return ActionExecutionResult::success(
                language.pick("当前区域不可编辑，已复制" + name + "输出",
                              "The selection cannot be edited: copied the output of " + name));
        // The output is dropped on purpose, and the action reports the same success as one that
        // printed nothing.
        case CustomActionOutputMode::silent:
            break;
    }
    return ActionExecutionResult::success(fallbackMessage);
}

// The host is taken from the first source that is not blank: the first detected domain or address,
// then the action's payload, then the whole selected text.
ResultOrHandOff CustomActionExecutor::sendRuvoRule(const ActionExecutionRequest& request) {
    std::string host;
    const std::vector<std::string>& detected = request.context.analysis.detectedDomainsOrIPs;
    // Only the first detected entry is looked at. If it is blank the payload is next, even if
    // further entries follow.
    if (!detected.empty() && !trimmedCopy(detected.front()).empty()) {
        host = trimmedCopy(detected.front());
    } else if (request.action.payload && !trimmedCopy(*request.action.payload).empty()) {
        host = trimmedCopy(*request.action.payload);
    } else {
        host = trimmedCopy(request.context.text);
    }
    const ExecutorLanguage language(request.config);
    if (host.empty()) {
        return ActionExecutionResult::failure(language.pick(
            "未检测到可添加规则的域名或 IP", "There is no domain or IP address to add a rule for"));
    }
    const std::string link =
        "ruvo://rule/add?host=" + SearchTemplate::encodeQueryComponent(host) + "&policy=PROXY";
    // The parsed form is not used further; this only tests that the link is well formed before it
    // is handed over.
    if (!URLComponents::parse(link)) {
        return ActionExecutionResult::failure(
            language.pick("无法生成 Ruvo 规则链接", "The Ruvo rule address could not be made"));
    }
    return URLHandOff{
        link,
        ActionExecutionResult::success(
            language.pick("已发送到 Ruvo 添加分流规则", "Sent to Ruvo to add a routing rule")),
        ActionExecutionResult::failure(language.pick("无法打开 Ruvo（请确认已安装 Ruvo）",
                                                     "Ruvo could not be opened (is it installed?)")),
        HapticFeedback::later(haptic_, request.config.hapticFeedbackEnabled)};
}

ResultOrHandOff CustomActionExecutor::searchPallido(const ActionExecutionRequest& request) {
    std::string_view base = unicode::trimWhitespaceAndNewlines(request.config.ecosystem.pallidoBaseURL);
    const ExecutorLanguage language(request.config);
    if (base.empty()) {
        return ActionExecutionResult::failure(language.pick(
            "请先在设置中配置 Pallido 服务地址", "Set the Pallido server address in the settings first"));
    }
    while (!base.empty() && base.front() == '/') {
        base.remove_prefix(1);
    }
    // The query part below brings its own slash, so a trailing one left here would be doubled.
    while (!base.empty() && base.back() == '/') {
        base.remove_suffix(1);
    }
    std::string root(base);
    // An address typed without a scheme is taken as plain http; one that has a scheme is left
    // alone and judged further down.
    if (root.find("://") == std::string::npos) {
        root = "http://" + root;
    }
    const std::string query = trimmedCopy(request.context.text);
    if (query.empty()) {
        return ActionExecutionResult::failure(
            language.pick("没有可搜索的内容", "There is nothing to search for"));
    }
    const std::string address = root + "/?q=" + SearchTemplate::encodeQueryComponent(query);
    const std::optional<URLComponents> url = URLComponents::parse(address);
    const std::string scheme = url && url->scheme ? unicode::toLower(*url->scheme) : std::string();
    if (scheme != "http" && scheme != "https") {
        return ActionExecutionResult::failure(
            language.pick("Pallido 服务地址格式无效", "The Pallido server address is not valid"));
    }
    return URLHandOff{
        address, ActionExecutionResult::success(language.pick("已在 Pallido 中搜索", "Searched in Pallido")),
        ActionExecutionResult::failure(language.pick("无法打开 Pallido", "Pallido could not be opened")),
        HapticFeedback::later(haptic_, request.config.hapticFeedbackEnabled)};
}

// The base is taken by value, so the changes stay in the copy that is returned. PATH
// "/home/u/bin:/usr/bin" becomes
// "/home/u/bin:/usr/bin:/opt/homebrew/bin:/usr/local/bin:/bin:/usr/sbin:/sbin".
CustomActionExecutor::Environment CustomActionExecutor::scriptEnvironment(Environment base,
                                                                          const SelectionContext& context,
                                                                          bool includeText) {
    std::vector<std::string> pieces;
    if (const auto path = base.find("PATH"); path != base.end()) {
        std::size_t start = 0;
        const std::string& value = path->second;
        // The last piece has no colon after it: end is then the size, start moves one past it and
        // the loop stops.
        while (start <= value.size()) {
            const std::size_t end = std::min(value.find(':', start), value.size());
            // Empty pieces are dropped, so "/a::/b" gives "/a" and "/b". In a PATH an empty piece
            // would stand for the current folder.
            if (end > start) {
                pieces.push_back(value.substr(start, end - start));
            }
            start = end + 1;
        }
    }
    // Missing folders go to the end, which keeps the user's own order and lets their programs win.
    // The comparison is by exact text.
    for (const char* folder :
         {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        if (std::find(pieces.begin(), pieces.end(), folder) == pieces.end()) {
            pieces.emplace_back(folder);
        }
    }
    std::string joined;
    for (const std::string& piece : pieces) {
        joined += (joined.empty() ? "" : ":") + piece;
    }
    base["PATH"] = joined;
    base.emplace("LANG", "en_US.UTF-8");  // only when unset
    if (includeText) {
        base[std::string(ShellScriptTemplate::textVariable)] = context.text;
    } else {
        // A value inherited from the program's own environment would otherwise look to the script
        // like the selected text.
        base.erase(std::string(ShellScriptTemplate::textVariable));
    }
    // The Chinese test comes first, so mixed text that is mostly Chinese stays "zh". After that
    // one ASCII letter is enough for "en", which also covers "été" through its t, while "123" is
    // "other".
    base["GLIMMET_TEXT_LANGUAGE"] = context.analysis.isPredominantlyChinese ? "zh"
                                    : containsASCIILetter(context.text)     ? "en"
                                                                            : "other";
    // An unknown source gives an empty value rather than none, which also overrides an inherited
    // one.
    base["GLIMMET_APP_BUNDLE_ID"] = context.sourceBundleID.value_or("");
    base["GLIMMET_IS_EDITABLE"] = context.isEditable ? "1" : "0";
    return base;
}

// Line breaks become spaces, so "a\r\nb\nc" gives "a b c". Blank output gives no value, which lets
// the caller fall back to the exit status.
std::optional<std::string> CustomActionExecutor::outputSummary(std::string_view output) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(output);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    std::string line;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        // The pair counts as one break and gives one space; a carriage return on its own is kept
        // as it is.
        if (trimmed[i] == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n') {
            line += ' ';
            ++i;
        } else if (trimmed[i] == '\n') {
            line += ' ';
        } else {
            line += trimmed[i];
        }
    }
    constexpr std::size_t limit = 160;
    // The length is measured in graphemes, not bytes, so the cut cannot fall inside a character
    // made of several bytes. The ellipsis comes on top of the limit.
    if (unicode::graphemeCountUpTo(line, limit) <= limit) {
        return line;
    }
    return std::string(unicode::graphemePrefix(line, limit)) + "…";
}

// The ranges are written out so that the answer does not depend on the locale. Bytes of multi-byte
// UTF-8 characters lie outside both ranges, and empty text gives false.
bool CustomActionExecutor::containsASCIILetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

}  // namespace glimmet
