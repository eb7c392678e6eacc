/*
 * Turns a parsed JSON document into an UpdateManifest, answers questions about it and writes it
 * back as JSON. Reading goes through Reader objects, one per JSON object, which share a single
 * failure string owned by the caller: once it is filled, further reads yield nothing and the whole
 * manifest is rejected, so no half-read manifest gets out. Versions, dates and digests are kept as
 * text at that stage and interpreted when their accessor is called. Encoding uses one fixed
 * spelling per key, although reading accepts several aliases.
 */
#include "core/update/UpdateManifest.h"

#include "core/config/UpdateDateParser.h"
#include "core/support/JsonFields.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/update/UpdateURL.h"

namespace glimmet {
namespace {

using Json = nlohmann::json;

std::string lowerTrimmed(std::string_view text) {
    return unicode::toLower(unicode::trimWhitespaceAndNewlines(text));
}

// Reads one object's keys; the first failure sticks and names the path of the key.
class Reader {
  public:
    // The reader keeps references to both the JSON object and the failure string, so neither may
    // go away before it. A non-object fails here at once, which keeps value() from searching in
    // it. Handing the same string to a nested reader is what lets a failure deep inside stop the
    // outer one too.
    Reader(const Json& object, std::string path, std::string& failure)
        : object_(object), path_(std::move(path)), failure_(failure) {
        if (!object.is_object()) {
            fail("", "expected an object");
        }
    }

    bool ok() const { return failure_.empty(); }

    // Builds "path.key: reason". With path "release_notes" and key "en" the result is
    // "release_notes.en: expected a string"; at the root with no key it is the bare reason. Later
    // calls change nothing, so the message describes the first problem met in reading order.
    void fail(std::string_view key, std::string_view reason) {
        if (failure_.empty()) {
            std::string where = path_;
            if (!key.empty()) {
                where += where.empty() ? std::string(key) : "." + std::string(key);
            }
            failure_ = (where.empty() ? std::string() : where + ": ") + std::string(reason);
        }
    }

    // The value of a key that is present and not null.
    const Json* value(std::string_view key) const {
        // After a failure every key looks absent. Callers can therefore read on without checking
        // each step, but must test ok() before they trust an empty result or a default.
        if (!ok()) {
            return nullptr;
        }
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) {
            return nullptr;
        }
        // Points into the document itself, so it is valid only while that document lives
        // unchanged.
        return &*it;
    }

    // The first key, or the alias when the first key is missing or null.
    std::pair<std::string_view, const Json*> valueOrAlias(std::string_view key,
                                                          std::string_view alias) const {
        // The name comes back with the value so that an error blames the spelling the document
        // really used. Only a missing or null first key leads to the alias; a blank string counts
        // as present and hides it.
        if (const Json* first = value(key)) {
            return {key, first};
        }
        return {alias, value(alias)};
    }

    template <typename T>
    std::optional<T> typed(std::string_view key, const Json* found, std::string_view expected) {
        // Absence is not an error here. A caller that requires the key has to report it as missing
        // itself.
        if (found == nullptr) {
            return std::nullopt;
        }
        T out{};
        if (!json::decode(*found, out)) {
            fail(key, "expected " + std::string(expected));
            return std::nullopt;
        }
        return out;
    }

    std::optional<std::string> text(std::string_view key) {
        return typed<std::string>(key, value(key), "a string");
    }

    std::optional<std::int64_t> integer(std::string_view key) {
        return typed<std::int64_t>(key, value(key), "an integer");
    }

    std::optional<std::string> textOrAlias(std::string_view key, std::string_view alias) {
        const auto [name, found] = valueOrAlias(key, alias);
        return typed<std::string>(name, found, "a string");
    }

    // All three minimum-system keys must be strings when present; the first non-blank wins.
    std::optional<std::string> minimumOS() {
        std::optional<std::string> chosen;
        // The loop goes on after a match because reading each key is also its type check.
        for (const std::string_view key : {"min_os", "min_os_version", "minimum_os_version"}) {
            const auto candidate = unicode::trimmedNonBlank(text(key));
            if (!chosen && candidate) {
                chosen = candidate;
            }
        }
        return chosen;
    }

    // Never fails: anything but a known word reads as unknown.
    std::optional<UpdatePlatformStatus> status() const {
        // An absent status stays distinct from an unknown one: readAsset fills in a default for
        // the first and keeps the second as it is.
        const Json* found = value("status");
        if (found == nullptr) {
            return std::nullopt;
        }
        if (!found->is_string()) {
            return UpdatePlatformStatus::unknown;
        }
        const std::string word = lowerTrimmed(found->get_ref<const std::string&>());
        if (word == "available") {
            return UpdatePlatformStatus::available;
        }
        if (word == "coming_soon" || word == "comingsoon") {
            return UpdatePlatformStatus::comingSoon;
        }
        if (word == "unavailable") {
            return UpdatePlatformStatus::unavailable;
        }
        return UpdatePlatformStatus::unknown;
    }

    std::string childPath(std::string_view key) const {
        return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    }

  private:
    // Borrowed from the caller, as is the failure string below.
    const Json& object_;
    std::string path_;
    std::string& failure_;
};

// Accepts two shapes. A plain string serves as the text for both languages, while an object gives
// each its own. A blank string still yields notes, with both languages empty.
std::optional<LocalizedReleaseNotes> readReleaseNotes(const Json& value, std::string& failure) {
    if (value.is_string()) {
        const auto text = unicode::trimmedNonBlank(value.get_ref<const std::string&>());
        return LocalizedReleaseNotes{text, text};
    }
    if (!value.is_object()) {
        failure = "release_notes: expected a string or an object";
        return std::nullopt;
    }
    Reader reader(value, "release_notes", failure);
    LocalizedReleaseNotes notes;
    // Three spellings feed one field and the first non-blank one wins, so a blank "zh" still lets
    // "zh-CN" through. All three are type-checked.
    for (const std::string_view key : {"zh", "zh-Hans", "zh-CN"}) {
        const auto candidate = unicode::trimmedNonBlank(reader.text(key));
        if (!notes.zh && candidate) {
            notes.zh = candidate;
        }
    }
    notes.en = unicode::trimmedNonBlank(reader.text("en"));
    if (!reader.ok()) {
        return std::nullopt;
    }
    return notes;
}

// Reads one platform entry; `path` is the prefix for its error messages. Blank strings are stored
// as absent, so later code need only test for presence.
std::optional<UpdatePlatformAsset> readAsset(const Json& value, const std::string& path,
                                             std::string& failure) {
    Reader reader(value, path, failure);
    UpdatePlatformAsset asset;
    const auto status = reader.status();
    asset.url = unicode::trimmedNonBlank(reader.textOrAlias("url", "download_url"));
    asset.sha256 = unicode::trimmedNonBlank(reader.text("sha256"));
    asset.signature = unicode::trimmedNonBlank(reader.text("signature"));
    {
        // Uses the pair directly because textOrAlias handles strings only.
        const auto [name, found] = reader.valueOrAlias("size_bytes", "size");
        asset.sizeBytes = reader.typed<std::int64_t>(name, found, "an integer");
    }
    if (const auto format = unicode::trimmedNonBlank(reader.textOrAlias("format", "package_type"))) {
        asset.format = unicode::toLower(*format);
    }
    asset.minOSVersion = reader.minimumOS();
    asset.filename = unicode::trimmedNonBlank(reader.textOrAlias("filename", "file_name"));
    if (!reader.ok()) {
        return std::nullopt;
    }
    // Without a status, the address decides: an entry with a url counts as available, one without
    // as coming soon. A word that was given but not recognised stays unknown even when there is a
    // url.
    asset.status =
        status.value_or(asset.url ? UpdatePlatformStatus::available : UpdatePlatformStatus::comingSoon);
    return asset;
}

std::string lastPathComponent(std::string_view text) {
    const std::size_t slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

// Takes what follows the last dot, so "a.tar.gz" gives "gz". A name without a dot, or ending in
// one, gives an empty string.
std::string extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

}  // namespace

// Blank text becomes absent, which text() relies on to fall back to the other language.
LocalizedReleaseNotes LocalizedReleaseNotes::make(std::optional<std::string_view> zh,
                                                  std::optional<std::string_view> en) {
    return LocalizedReleaseNotes{unicode::trimmedNonBlank(zh), unicode::trimmedNonBlank(en)};
}

std::optional<std::string> LocalizedReleaseNotes::text(std::string_view languageCode) const {
    // Matches by prefix, so "zh-Hans" and " ZH-TW " both select the Chinese text. Any other code
    // prefers English, and either side falls back to the other when its own text is absent.
    if (lowerTrimmed(languageCode).starts_with("zh")) {
        return zh ? zh : en;
    }
    return en ? en : zh;
}

// Applies the same trimming and lower-casing as readAsset, so assets built in code compare equal
// to those read from JSON. The status is taken as given, not derived from the url, and the
// signature stays unset.
UpdatePlatformAsset UpdatePlatformAsset::make(
    UpdatePlatformStatus status, std::optional<std::string_view> url, std::optional<std::string_view> sha256,
    std::optional<std::int64_t> sizeBytes, std::optional<std::string_view> format,
    std::optional<std::string_view> minOSVersion, std::optional<std::string_view> filename) {
    UpdatePlatformAsset asset;
    asset.status = status;
    asset.url = unicode::trimmedNonBlank(url);
    asset.sha256 = unicode::trimmedNonBlank(sha256);
    asset.sizeBytes = sizeBytes;
    if (const auto trimmed = unicode::trimmedNonBlank(format)) {
        asset.format = unicode::toLower(*trimmed);
    }
    asset.minOSVersion = unicode::trimmedNonBlank(minOSVersion);
    asset.filename = unicode::trimmedNonBlank(filename);
    return asset;
}

// Lower-cased so that digests can be compared whatever letter case they were published in. Neither
// length nor characters are checked here.
std::optional<std::string> UpdatePlatformAsset::normalizedSHA256() const {
    if (!sha256) {
        return std::nullopt;
    }
    return lowerTrimmed(*sha256);
}

// Tries the stated format, then the file name's extension, then that of the address, and gives
// nothing when all three fail.
std::optional<std::string> UpdatePlatformAsset::resolvedFormat() const {
    if (format && !format->empty()) {
        return unicode::toLower(*format);
    }
    if (filename) {
        // The folder part is cut off first, so the dot in "v1.2/setup" is not mistaken for the
        // start of an extension.
        if (const std::string extension = extensionOf(lastPathComponent(*filename)); !extension.empty()) {
            return unicode::toLower(extension);
        }
    }
    if (url) {
        if (const auto parsed = UpdateURL::parse(*url)) {
            if (const std::string extension = parsed->pathExtension(); !extension.empty()) {
                return unicode::toLower(extension);
            }
        }
    }
    return std::nullopt;
}

// Parsed on each call. read() accepts a manifest whose version is missing or malformed, so callers
// must handle an empty result.
std::optional<SemanticVersion> UpdateManifest::semanticVersion() const {
    return SemanticVersion::parse(version, build, false);
}

// The raw text is kept by read(), so a badly written date leaves the rest of the manifest usable.
std::optional<Date> UpdateManifest::publishedDate() const {
    if (!publishedAt) {
        return std::nullopt;
    }
    return UpdateDateParser::parseISO8601(*publishedAt);
}

std::optional<std::string> UpdateManifest::releaseNotesText(std::string_view languageCode) const {
    if (!releaseNotes) {
        return std::nullopt;
    }
    return releaseNotes->text(languageCode);
}

// Prefers the machine's own entry, then the universal one, then x64 for arm64 machines only. The
// result may be an entry that is not available, so callers must look at its status.
std::optional<SelectedPlatformAsset> UpdateManifest::selectPlatform(UpdateArchitecture architecture) const {
    const std::string nativeKey(UpdateArchitectures::preferredPlatformKeys(architecture).front());
    const std::string universalKey(UpdateArchitectures::universalPlatformKey);
    const auto native = platforms.find(nativeKey);
    const auto universal = platforms.find(universalKey);
    if (native != platforms.end()) {
        // The universal entry replaces a native one only when that turns an unavailable choice
        // into an available one. With native coming soon and universal unavailable, the native
        // entry is returned and its status is the one reported.
        if (native->second.status != UpdatePlatformStatus::available && universal != platforms.end() &&
            universal->second.status == UpdatePlatformStatus::available) {
            return SelectedPlatformAsset{universalKey, universal->second};
        }
        return SelectedPlatformAsset{nativeKey, native->second};
    }
    if (universal != platforms.end()) {
        return SelectedPlatformAsset{universalKey, universal->second};
    }
    // Reached only when neither entry exists. An arm64 entry that is merely unavailable does not
    // lead to x64.
    if (architecture == UpdateArchitecture::arm64) {
        const std::string x64Key(UpdateArchitectures::x64PlatformKey);
        if (const auto x64 = platforms.find(x64Key); x64 != platforms.end()) {
            return SelectedPlatformAsset{x64Key, x64->second};
        }
    }
    return std::nullopt;
}

// Only schema_version and product are required; the other keys may be missing, but those with a
// fixed type must have it when present. On failure the result is empty and `failure` holds the
// reason.
std::optional<UpdateManifest> UpdateManifest::read(const nlohmann::json& document, std::string& failure) {
    failure.clear();
    Reader reader(document, "", failure);
    UpdateManifest manifest;
    const auto schemaVersion = reader.integer("schema_version");
    const auto product = reader.text("product");
    // Both keys are read before either is reported missing, so a wrong type comes first:
    // {"product": 5} fails with "product: expected a string", not with the missing schema_version.
    if (reader.ok() && !schemaVersion) {
        reader.fail("schema_version", "missing");
    }
    if (reader.ok() && !product) {
        reader.fail("product", "missing");
    }
    // These fallbacks never reach a caller, since a missing key has already set the failure that
    // rejects the manifest below.
    manifest.schemaVersion = schemaVersion.value_or(0);
    manifest.product = product.value_or("");
    manifest.displayName = reader.text("display_name").value_or("Glimmet");
    manifest.channel = reader.text("channel").value_or("stable");
    manifest.version = reader.text("version").value_or("");
    manifest.build = reader.integer("build");
    manifest.publishedAt = reader.text("published_at");
    if (const Json* notes = reader.value("release_notes")) {
        // Writes to the same failure string the reader watches, so bad notes make the reads that
        // follow come back empty.
        manifest.releaseNotes = readReleaseNotes(*notes, failure);
    }
    manifest.homepageURL = reader.text("homepage_url");
    manifest.downloadPageURL = reader.text("download_page_url");
    manifest.mandatory =
        reader.typed<bool>("mandatory", reader.value("mandatory"), "true or false").value_or(false);
    manifest.status = reader.status();
    manifest.minOSVersion = reader.minimumOS();
    if (const Json* platforms = reader.value("platforms")) {
        if (!platforms->is_object()) {
            reader.fail("platforms", "expected an object");
        } else {
            // One bad entry rejects the whole manifest, and the loop stops there. A null entry is
            // an error here, unlike a null key elsewhere, because readAsset needs an object.
            for (auto it = platforms->begin(); it != platforms->end() && reader.ok(); ++it) {
                if (auto asset =
                        readAsset(it.value(), reader.childPath("platforms") + "." + it.key(), failure)) {
                    manifest.platforms.emplace(it.key(), std::move(*asset));
                }
            }
        }
    }
    if (!reader.ok()) {
        return std::nullopt;
    }
    return manifest;
}

nlohmann::json encodeJson(const LocalizedReleaseNotes& notes) {
    return json::ObjectWriter().set("zh", notes.zh).set("en", notes.en).take();
}

// Writes the main spellings whatever aliases were read: "download_url" comes back as "url" and
// "size" as "size_bytes". A status that readAsset filled in is written out explicitly.
nlohmann::json encodeJson(const UpdatePlatformAsset& asset) {
    return json::ObjectWriter()
        .set("status", std::string(rawValue(asset.status)))
        .set("url", asset.url)
        .set("sha256", asset.sha256)
        .set("signature", asset.signature)
        .set("size_bytes", asset.sizeBytes)
        .set("format", asset.format)
        .set("min_os", asset.minOSVersion)
        .set("filename", asset.filename)
        .take();
}

nlohmann::json encodeJson(const UpdateManifest& manifest) {
    json::ObjectWriter writer;
    writer.set("schema_version", manifest.schemaVersion)
        .set("product", manifest.product)
        .set("display_name", manifest.displayName)
        .set("channel", manifest.channel)
        .set("version", manifest.version)
        .set("mandatory", manifest.mandatory)
        .set("build", manifest.build)
        .set("published_at", manifest.publishedAt)
        .set("homepage_url", manifest.homepageURL)
        .set("download_page_url", manifest.downloadPageURL)
        .set("min_os", manifest.minOSVersion);
    nlohmann::json object = writer.take();
    // Notes that were read as one plain string are written as an object with both languages.
    if (manifest.releaseNotes) {
        object["release_notes"] = encodeJson(*manifest.releaseNotes);
    }
    if (manifest.status) {
        object["status"] = std::string(rawValue(*manifest.status));
    }
    // Starts as an empty object, so a manifest without platforms encodes as {} and not as null.
    nlohmann::json platforms = nlohmann::json::object();
    for (const auto& [key, asset] : manifest.platforms) {
        platforms[key] = encodeJson(asset);
    }
    object["platforms"] = std::move(platforms);
    return object;
}

// Leaves `out` untouched on failure and drops the reason; call UpdateManifest::read directly when
// the message is needed.
bool decodeJson(const nlohmann::json& j, UpdateManifest& out) {
    std::string failure;
    auto manifest = UpdateManifest::read(j, failure);
    if (!manifest) {
        return false;
    }
    out = std::move(*manifest);
    return true;
}

}  // namespace glimmet
