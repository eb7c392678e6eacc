/*
 * Answers what a self-install asks about the running process, and carries out its process-level
 * steps: starting a program that outlives this one, and ending this one. A launch prepares
 * descriptor actions, signal attributes and the argument array, then hands the spawn to
 * ChildSpawner; it returns an error text, or nothing on success. The methods share no state, so
 * the order of calls is the caller's.
 */
#include "app/platform/linux/LinuxSelfInstallHost.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "app/platform/linux/ChildSpawner.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace glimmet {
namespace {

// Frees the spawn actions on every way out of the launch. Copying is deleted because two
// destructors would otherwise destroy the same object.
struct SpawnActions {
    posix_spawn_file_actions_t actions{};
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

struct SpawnAttributes {
    posix_spawnattr_t attributes{};
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace

// Gives an empty path when the link cannot be read. Once the running file is unlinked, the
// kernel's link text ends in " (deleted)" and no longer names it.
std::filesystem::path LinuxSelfInstallHost::executablePath() const {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

int LinuxSelfInstallHost::processID() const {
    return static_cast<int>(::getpid());
}

bool LinuxSelfInstallHost::isWritableFolder(const std::filesystem::path& folder) const {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::optional<std::string> LinuxSelfInstallHost::launchDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return "nothing to start";
    }
    SpawnActions actions;
    for (int stream = 0; stream < 3; ++stream) {
        posix_spawn_file_actions_addopen(&actions.actions, stream, "/dev/null",
                                         stream == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // File actions run in the order added: 0 to 2 are already on /dev/null, and this closes
    // whatever else the child inherited.
    posix_spawn_file_actions_addclosefrom_np(&actions.actions, 3);
    SpawnAttributes attributes;
    // Blocked and ignored signals survive an exec, so both are reset. The mask and default sets
    // filled in below count only because of these flags.
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes.attributes, &all);

    // These pointers borrow from `arguments`, which outlives the spawn call; the array must end in
    // a null pointer.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // The new copy runs at the priority of the person's request, not the update queue's.
    const int status = ChildSpawner::run([&] {
        // The first argument is also the path of the program; posix_spawn does not search PATH.
        // Errors come back as the result, not in errno.
        return posix_spawn(&child, arguments.front().c_str(), &actions.actions, &attributes.attributes,
                           argv.data(), environ);
    });
    if (status != 0) {
        return std::string(std::strerror(status));
    }
    return std::nullopt;
}

// The number of attempts is bounded because a dialog may refuse to close, which would otherwise
// loop forever.
void LinuxSelfInstallHost::quitApplication() {
    // A modal dialog runs its own loop; end it so the quit is not held up behind it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            break;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
    QApplication::quit();
}

// Ends the process at once, without destructors or atexit handlers.
void LinuxSelfInstallHost::forceExit() {
    std::_Exit(0);
}

}  // namespace glimmet
