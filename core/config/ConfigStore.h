#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/AppConfig.h"
#include "core/config/ConfigStoreSystem.h"
#include "core/support/Date.h"
#include "core/support/JsonFields.h"
#include "core/support/UserFacingError.h"

namespace glimmet {

// Everything that can go wrong when settings are read, imported or saved.
class ConfigStoreError : public UserFacingError {
  public:
    enum class Kind {
        // The data names a schema version this program does not read.
        unsupportedSchemaVersion,
        // The data is not JSON or a present value does not read as its setting.
        invalidData,
        // The settings file exists but could not be read, so saving over it would lose it.
        unreadableFileKept,
        // Creating the folder or writing, flushing or replacing the file failed.
        fileSystem,
        // A number setting is not finite; JSON cannot hold it.
        unencodableValue,
    };

    static ConfigStoreError unsupportedSchemaVersion(std::int64_t version);
    static ConfigStoreError invalidData(const std::string& reason);
    static ConfigStoreError unreadableFileKept(const std::filesystem::path& file, int errorNumber);
    // The same with a reason of its own in place of the system's text for the error number.
    static ConfigStoreError unreadableFileKept(const std::filesystem::path& file, int errorNumber,
                                               std::string_view reason);
    static ConfigStoreError fileSystem(std::string_view operation, const std::filesystem::path& path,
                                       int errorNumber);
    static ConfigStoreError unencodableValue(std::string_view key);

    Kind kind() const { return kind_; }
    // The version found, for `unsupportedSchemaVersion`.
    std::int64_t version() const { return version_; }
    // The system's error number, for `unreadableFileKept` and `fileSystem`.
    int errorNumber() const { return errorNumber_; }

    bool operator==(const ConfigStoreError& other) const {
        return kind_ == other.kind_ && version_ == other.version_ && errorNumber_ == other.errorNumber_;
    }

  private:
    ConfigStoreError(Kind kind, const std::string& description, std::int64_t version, int errorNumber)
        : UserFacingError(description), kind_(kind), version_(version), errorNumber_(errorNumber) {}

    Kind kind_;
    std::int64_t version_ = 0;
    int errorNumber_ = 0;
};

// Reads and writes the settings file. Loading never fails and falls back to the defaults: a value
// that does not read (of the wrong type, or bytes that are no JSON value: text that is no UTF-8, a
// number out of range, nesting past the limit) takes its default alone, a key given twice is read
// from its last place, a key this program does not know whose value does not read is left out, and
// the file as written is then kept beside (once for each content: a file repaired at every start is
// copied once); a file that is not a settings object at all (or names another schema) is moved
// aside and every setting takes its default; a file that cannot be read (or is no regular file, or
// too large) is left alone and protected from being saved over until a load reads it. Keys this
// program does not know are written back by every save. Saving is atomic and durable, goes through a
// symbolic link to the file it names, and touches no file beside it but its own. Safe to use from
// any thread.
class ConfigStore {
  public:
    // A settings object read with repairs.
    struct Reading {
        AppConfig config;
        // The values that did not read and took their default, as key paths ("translate.engine").
        std::vector<std::string> resetKeys;
        // Keys given twice in one object, read from their last place.
        std::vector<std::string> duplicateKeys;
        // Keys this program does not know whose value did not read; left out.
        std::vector<std::string> leftOutKeys;
        std::vector<json::DecodeRepairs::UnknownMember> unknownMembers;
    };

    // A larger file, or one nested deeper, is not read: it would cost far more memory than settings need.
    static constexpr std::size_t maxFileSize = 16 * 1024 * 1024;
    static constexpr std::size_t maxNestingDepth = 512;

    explicit ConfigStore(std::filesystem::path fileURL, ConfigStoreSystem system = {});

    // $XDG_CONFIG_HOME/Glimmet/config.json, else $HOME/.config/Glimmet/config.json. `environment`
    // looks up a variable; by default the process environment (with the password database for a
    // missing home).
    using Environment = std::function<std::optional<std::string>(const char* name)>;
    static std::filesystem::path defaultFileURL(const Environment& environment = processEnvironment());
    static Environment processEnvironment();

    const std::filesystem::path& fileURL() const { return fileURL_; }

    AppConfig load();
    // Where the last load moved a file that did not decode, or copied one whose values it reset;
    // absent when it kept none aside.
    std::optional<std::filesystem::path> lastLoadBackup() const;
    // The settings the last load reset to their default; empty after a clean load and after one that
    // could not read the file at all.
    std::vector<std::string> lastLoadResetKeys() const;
    // The keys the last load found twice, and the unknown ones it left out; empty after a clean load.
    std::vector<std::string> lastLoadDuplicateKeys() const;
    std::vector<std::string> lastLoadLeftOutKeys() const;
    // Why the last load kept the file unread (and refuses to save over it); absent when it read it.
    std::optional<ConfigStoreError> keptFileError() const;
    // The record the bytes hold, validated and normalised. Throws ConfigStoreError.
    AppConfig importJSON(std::string_view bytes) const;
    // The same, with every value that does not read repaired to its default and named. Throws
    // ConfigStoreError only for bytes that are no settings object or name another schema.
    Reading read(std::string_view bytes) const;
    // Throws ConfigStoreError; the previous file is left whole.
    void save(const AppConfig& config);
    // Exactly the bytes `save` writes. Throws ConfigStoreError for a number that is not finite.
    std::string exportJSON(const AppConfig& config) const;

  private:
    static AppConfig normalize(AppConfig config);
    static json::Json parsedObject(std::string_view bytes);
    std::string encodedBytes(const AppConfig& config) const;
    void createFolder(const std::filesystem::path& folder) const;
    // The file a save replaces: the settings file, or the file it links to.
    std::filesystem::path saveTarget() const;
    void writeAtomically(const std::filesystem::path& target, std::string_view bytes) const;

    const std::filesystem::path fileURL_;
    const ConfigStoreSystem system_;
    mutable std::mutex lock_;
    // Set by a load that found the file but could not read it; cleared by a load that reads it or
    // finds it gone.
    std::optional<ConfigStoreError> keptFileError_;
    std::optional<std::filesystem::path> lastLoadBackup_;
    std::vector<std::string> lastLoadResetKeys_;
    std::vector<std::string> lastLoadDuplicateKeys_;
    std::vector<std::string> lastLoadLeftOutKeys_;
    // What the loaded file held that this program does not know; written back with every save.
    std::vector<json::DecodeRepairs::UnknownMember> unknownMembers_;
};

}  // namespace glimmet
