#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// What the updater needs of the running process to replace itself: where it runs from, who may
// write there, a helper that outlives it, and the way out.
class SelfInstallHost {
  public:
    virtual ~SelfInstallHost() = default;

    // The running executable with links resolved; empty when it cannot be told.
    virtual std::filesystem::path executablePath() const = 0;
    virtual int processID() const = 0;
    // Whether this user may create and rename entries in the folder.
    virtual bool isWritableFolder(const std::filesystem::path& folder) const = 0;
    // Starts arguments[0] with the rest in a session of its own, standard streams on /dev/null and
    // no descriptor of this process; not waited for. The reason when it could not start. Any thread.
    virtual std::optional<std::string> launchDetached(const std::vector<std::string>& arguments) = 0;
    // The normal way out (modal windows closed, settings saved, lock released). Main thread.
    virtual void quitApplication() = 0;
    // The last resort when the normal way out hangs.
    virtual void forceExit() = 0;
};

}  // namespace glimmet
