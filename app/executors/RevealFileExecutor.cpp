/*
 * Turns the selected paths, or the action's payload when the selection gave none, into a list of
 * existing absolute paths and shows them to the user. All candidates pass through one filter, and
 * both routes work from its result: with Option the first path's folder goes to a terminal and the
 * completion runs at once, otherwise all paths go to the file manager as URIs and the completion
 * waits for its answer. When the file manager is unavailable, the first path's folder goes to the
 * URL opener instead. An empty list ends in a failure before either route starts.
 */
#include "app/executors/RevealFileExecutor.h"

#include <cstdlib>
#include <set>

#include "app/executors/ExecutorLanguage.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/TerminalPrograms.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

// The four services are kept as references, so they must outlive this object; only the home folder
// function is owned.
RevealFileExecutor::RevealFileExecutor(FileManagerService& fileManager, URLOpener& opener,
                                       ProgramLauncher& launcher, HapticPerformer& haptic,
                                       std::function<std::string()> homeFolder)
    : fileManager_(fileManager),
      opener_(opener),
      launcher_(launcher),
      haptic_(haptic),
      homeFolder_(std::move(homeFolder)) {}

std::string RevealFileExecutor::currentHomeFolder() {
    const char* home = std::getenv("HOME");
    // Building a std::string from a null pointer is undefined, so an unset HOME becomes an empty
    // string, which resolveExistingPaths takes as "no home known".
    return home != nullptr ? home : "";
}

void RevealFileExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    std::vector<std::string> candidates = request.context.analysis.filePaths;
    // The payload counts only when the analysis found no paths at all; paths that were found but
    // no longer exist do not bring it in.
    if (candidates.empty() && request.action.payload &&
        !unicode::trimWhitespaceAndNewlines(*request.action.payload).empty()) {
        candidates = {*request.action.payload};
    }
    const std::vector<std::filesystem::path> paths = resolveExistingPaths(candidates);
    const ExecutorLanguage language(request.config);
    if (paths.empty()) {
        completion(ActionExecutionResult::failure(
            language.pick("未找到对应的本地文件或目录", "No local file or folder by that path was found")));
        return;
    }
    // Only the first path matters here: a selection spread over several folders still opens one
    // terminal.
    if (request.modifiers.contains(ActionModifierState::option)) {
        completion(openInTerminal(directoryFor(paths.front()), request));
        return;
    }
    std::vector<std::string> uris;
    for (const std::filesystem::path& path : paths) {
        uris.push_back(fileURI(path));
    }
    const std::string count = std::to_string(paths.size());
    ActionExecutionResult shown = ActionExecutionResult::success(
        paths.size() == 1 ? language.pick("已在文件管理器中显示", "Shown in the file manager")
                          : language.pick("已在文件管理器中显示 " + count + " 个项目",
                                          "Shown " + count + " items in the file manager"));
    // Built before the request to the file manager, because the answer comes later and the
    // callback holds no reference to the request. The success result is copied here and then moved
    // into the callback, so both routes report the same text.
    URLHandOff folder{fileURI(directoryFor(paths.front())), shown,
                      ActionExecutionResult::failure(
                          language.pick("无法打开文件管理器", "The file manager could not be opened")),
                      HapticFeedback::later(haptic_, request.config.hapticFeedbackEnabled)};
    // Captures the opener by reference and everything else by value, and leaves out `this`, so the
    // callback does not depend on the executor still existing.
    fileManager_.showItems(uris,
                           [&opener = opener_, shown = std::move(shown), folder = std::move(folder),
                            completion = std::move(completion)](FileManagerService::Answer answer) mutable {
                               // A file manager that has not answered may still be starting: asking another
                               // way would show the items a second time.
                               if (answer == FileManagerService::Answer::unavailable) {
                                   // Without a file manager service the first item's folder opens with the
                                   // desktop's handler.
                                   completeHandOff(opener, std::move(folder), std::move(completion));
                                   return;
                               }
                               // The hand-off is not carried out on this route, so its callback is
                               // run here by hand; it may be empty and is tested first.
                               if (folder.whenOpened) {
                                   folder.whenOpened();
                               }
                               completion(std::move(shown));
                           });
}

ActionExecutionResult RevealFileExecutor::openInTerminal(const std::filesystem::path& folder,
                                                         const ActionExecutionRequest& request) {
    // The preferred terminal when installed, else the system terminal.
    TerminalApp app = request.config.terminal.app;
    std::optional<std::string> program = TerminalPrograms::find(launcher_, app);
    if (!program) {
        // The app changes together with the program, so that the name in the message and the kitty
        // test below describe the terminal that is really started.
        app = TerminalApp::terminal;
        program = TerminalPrograms::find(launcher_, app);
    }
    app = TerminalPrograms::effective(app);
    const ExecutorLanguage language(request.config);
    // A Latin name stands apart from the Chinese around it; "终端" joins it.
    const std::string name = !language.isChinese()          ? std::string(displayName(app, false))
                             : app == TerminalApp::terminal ? std::string(displayName(app, true))
                                                            : " " + std::string(displayName(app, true)) + " ";
    // Prepared once for both ways to fail: no terminal found, and a launch that did not succeed.
    const ActionExecutionResult refused = ActionExecutionResult::failure(
        language.pick("无法在" + name + "中打开目录", "The folder could not be opened in " + name));
    if (!program) {
        return refused;
    }
    std::vector<std::string> arguments;
    // Kitty gets the folder as an option too, e.g. "--directory" "/home/me/docs"; the other
    // terminals start without arguments and have just the folder handed to the launcher.
    if (app == TerminalApp::kitty) {
        arguments = {"--directory", folder.string()};
    }
    if (!launcher_.launch(*program, arguments, folder.string())) {
        return refused;
    }
    HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
    return ActionExecutionResult::success(
        language.pick("已在" + name + "中打开目录", "Opened the folder in " + name));
}

std::vector<std::filesystem::path> RevealFileExecutor::resolveExistingPaths(
    const std::vector<std::string>& candidates) const {
    std::vector<std::filesystem::path> kept;
    std::set<std::string> seen;
    for (const std::string& candidate : candidates) {
        std::string path(unicode::trimWhitespaceAndNewlines(candidate));
        if (path.empty()) {
            continue;
        }
        // "~name/docs" is not expanded: it stays relative and is dropped by the absolute path test
        // below.
        if (path == "~" || path.starts_with("~/")) {
            const std::string home = homeFolder_();
            // With an empty home "~/docs" would turn into "/docs", a different absolute path, so
            // the candidate is skipped.
            if (home.empty()) {
                continue;
            }
            // Drops just the tilde: with home "/home/me", "~/docs" gives "/home/me/docs" and "~"
            // gives "/home/me".
            path = home + path.substr(1);
        }
        // Works on the text alone, without following links: "/a/./b/../c/" becomes "/a/c/". Two
        // links to one folder therefore stay two entries.
        std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
        if (!normal.is_absolute()) {
            continue;  // relative to what the user saw, not to our working folder
        }
        std::string text = normal.string();
        // Makes "/a/c/" and "/a/c" the same entry and lets parent_path step up a real level later;
        // the size test keeps the root "/" whole.
        while (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        std::error_code error;
        // The error_code overload answers false instead of throwing, for example on a folder that
        // may not be read. Insertion fails for a path already kept, which drops repeats while the
        // vector holds the input order.
        if (!std::filesystem::exists(text, error) || !seen.insert(text).second) {
            continue;
        }
        kept.emplace_back(text);
    }
    return kept;
}

std::filesystem::path RevealFileExecutor::directoryFor(const std::filesystem::path& path) {
    std::error_code error;
    // An error also counts as "not a folder" and leads to the parent: "/a/b.txt" gives "/a".
    if (std::filesystem::is_directory(path, error)) {
        return path;
    }
    return path.parent_path();
}

std::string RevealFileExecutor::fileURI(const std::filesystem::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path.string()) {
        // Plain char may be signed; without the cast a byte above 0x7F could give a negative index
        // into the hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += c;
        } else {
            uri += '%';
            // High half first, then low: a blank, 0x20, gives "%20", and each byte of a multibyte
            // character gets its own triplet.
            uri += hex[byte >> 4];
            uri += hex[byte & 0x0F];
        }
    }
    return uri;
}

}  // namespace glimmet
