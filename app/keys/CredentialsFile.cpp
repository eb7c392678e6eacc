/*
 * Reads and replaces a small JSON file of names and texts in a private folder. read sorts what it
 * finds into four states, so a caller can tell a file that may be replaced from one that must be
 * left alone. write stores the whole map it is given, so a caller changing one entry passes the
 * others from read along with it. It fills a temporary file, syncs it and renames it into place,
 * which means a reader finds either the old content or the new.
 */
#include "app/keys/CredentialsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>

#include "core/support/SystemErrorText.h"
#include "core/support/UniqueFd.h"

namespace glimmet::CredentialsFile {

namespace {

BilingualText errnoText(int error) {
    return systemErrorText(error);
}

// 32 hex digits are 128 random bits, so two writers do not meet on one name in practice; O_EXCL in
// write turns a clash into an error.
std::string temporaryName() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string name = ".credentials.";
    for (int i = 0; i < 32; ++i) {
        name += "0123456789abcdef"[digit(device)];
    }
    return name + ".tmp";
}

std::optional<BilingualText> ensureFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat does not follow links, so a link to a folder is refused just as a plain file is.
    if (::lstat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::nullopt
                                     : std::optional<BilingualText>(BilingualText{
                                           "凭据文件夹不是文件夹。", "the key folder is not a folder."});
    }
    // An error here is not looked at, because mkdir then fails and gives the reason.
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return errnoText(errno);
    }
    ::chmod(folder.c_str(), 0700);
    return std::nullopt;
}

std::optional<BilingualText> writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    // A call may take less than it was offered: if it takes 60 of 100 bytes, the next round offers
    // the 40 from offset 60.
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.data() + done, data.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errnoText(errno);
        }
        done += static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

// Makes a rename or removal in the folder last through a power cut. It is best effort, so a
// failure is not reported.
void syncFolder(const std::filesystem::path& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

}  // namespace

std::filesystem::path pathIn(const std::filesystem::path& folder, std::string_view name) {
    return folder / name;
}

Contents read(const std::filesystem::path& folder, std::string_view name) {
    Contents contents;
    const auto unreadable = [&contents](BilingualText detail) {
        contents.state = Contents::State::unreadable;
        contents.detail = std::move(detail);
        return contents;
    };
    // Non-blocking: a named pipe in the file's place would otherwise hang the caller for good.
    const UniqueFd fd(
        ::open(pathIn(folder, name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return contents;
        }
        return unreadable(errnoText(errno));
    }
    // Asks about the open descriptor and not the path, so the file checked is the one read below.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return unreadable(errnoText(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return unreadable(S_ISDIR(status.st_mode) ? errnoText(EISDIR)
                                                  : BilingualText{"不是普通文件", "not a regular file"});
    }
    const auto tooLarge = [&] { return unreadable(BilingualText{"大于 1 MiB", "larger than 1 MiB"}); };
    // Exactly 1048576 bytes still pass; one more is too large.
    if (static_cast<std::uintmax_t>(status.st_size) > maxFileSize) {
        return tooLarge();
    }
    std::string data;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return unreadable(errnoText(errno));
        }
        if (got == 0) {
            break;
        }
        data.append(buffer.data(), static_cast<std::size_t>(got));
        // The file may grow while it is read.
        if (data.size() > maxFileSize) {
            return tooLarge();
        }
    }
    // With exceptions off, broken or empty text gives a discarded value, which is not an object
    // and so counts as undecodable.
    const nlohmann::json json = nlohmann::json::parse(data, nullptr, false);
    if (!json.is_object()) {
        contents.state = Contents::State::undecodable;
        return contents;
    }
    for (const auto& [name, value] : json.items()) {
        if (!value.is_string()) {
            contents.state = Contents::State::undecodable;
            contents.entries.clear();
            return contents;
        }
        contents.entries[name] = value.get<std::string>();
    }
    contents.state = Contents::State::ok;
    return contents;
}

std::optional<BilingualText> write(const std::filesystem::path& folder,
                                   const std::map<std::string, std::string>& entries, std::string_view name) {
    if (auto error = ensureFolder(folder)) {
        return error;
    }
    // std::map keeps the names sorted; dump() writes one compact line.
    const std::string data = nlohmann::json(entries).dump();
    // Must lie in the same folder, since rename replaces a file in one step only within one file
    // system.
    const std::filesystem::path temporary = folder / temporaryName();
    // Created private from the first byte: no window in which another user could open it.
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        return BilingualText{"无法创建临时凭据文件。", "the temporary key file cannot be created."};
    }
    // Callers build the error text before the call, so unlink cannot overwrite the errno it comes
    // from.
    const auto discard = [&](BilingualText error) {
        ::unlink(temporary.c_str());
        return std::optional<BilingualText>(std::move(error));
    };
    // The umask can take bits from the mode given to open; this sets exactly 0600.
    if (::fchmod(fd.get(), 0600) != 0) {
        return discard(errnoText(errno));
    }
    if (auto error = writeAll(fd.get(), data)) {
        return discard(*error);
    }
    // Synced before the rename; otherwise a crash could leave the final name on incomplete
    // content.
    if (::fsync(fd.get()) != 0 || fd.close() != 0) {
        return discard(errnoText(errno));
    }
    if (::rename(temporary.c_str(), pathIn(folder, name).c_str()) != 0) {
        return discard(errnoText(errno));
    }
    syncFolder(folder);
    return std::nullopt;
}

std::optional<BilingualText> remove(const std::filesystem::path& folder, std::string_view name) {
    // A file that is already gone counts as removed.
    if (::unlink(pathIn(folder, name).c_str()) != 0 && errno != ENOENT) {
        return errnoText(errno);
    }
    syncFolder(folder);
    return std::nullopt;
}

}  // namespace glimmet::CredentialsFile
