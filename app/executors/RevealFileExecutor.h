#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/executors/ActionExecutor.h"
#include "app/executors/URLHandOff.h"
#include "app/platform/FileManagerService.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/ProgramLauncher.h"
#include "app/platform/URLOpener.h"

namespace glimmet {

// Shows the selected paths in the file manager, or with Option opens the first one's folder in
// a terminal.
class RevealFileExecutor final : public ActionExecutor {
  public:
    RevealFileExecutor(FileManagerService& fileManager, URLOpener& opener, ProgramLauncher& launcher,
                       HapticPerformer& haptic, std::function<std::string()> homeFolder = currentHomeFolder);

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::revealInFileManager}; }
    // The file manager's answer comes later, on the main thread; so does the completion.
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    // Existing paths, trimmed, "~" expanded, "." and ".." removed, each once, in input order.
    std::vector<std::filesystem::path> resolveExistingPaths(const std::vector<std::string>& candidates) const;
    // The path itself when it is a folder, else its parent.
    static std::filesystem::path directoryFor(const std::filesystem::path& path);
    // A file:// URI with every byte outside the unreserved set and "/" percent-encoded.
    static std::string fileURI(const std::filesystem::path& path);
    static std::string currentHomeFolder();

  private:
    ActionExecutionResult openInTerminal(const std::filesystem::path& folder,
                                         const ActionExecutionRequest& request);

    FileManagerService& fileManager_;
    URLOpener& opener_;
    ProgramLauncher& launcher_;
    HapticPerformer& haptic_;
    const std::function<std::string()> homeFolder_;
};

}  // namespace glimmet
