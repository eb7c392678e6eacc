/*
 * Keeps string values under string keys in an INI file through one QSettings object. Each method
 * holds the mutex while it uses that object, so several threads may share it, and each change is
 * synced before the call returns.
 */
#include "app/platform/linux/QSettingsUserDefaults.h"

namespace glimmet {
namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QSettingsUserDefaults::QSettingsUserDefaults(const std::filesystem::path& file)
    : settings_(QString::fromStdString(file.string()), QSettings::IniFormat) {}

std::optional<std::string> QSettingsUserDefaults::string(std::string_view key) const {
    const std::lock_guard guard(mutex_);
    const QVariant value = settings_.value(toQString(key));
    // A missing key and a value of another type, such as a list, both read as none.
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void QSettingsUserDefaults::setString(std::string_view key, std::string_view value) {
    const std::lock_guard guard(mutex_);
    settings_.setValue(toQString(key), toQString(value));
    // Without this QSettings would write the change at some later time of its own choosing.
    settings_.sync();
}

void QSettingsUserDefaults::remove(std::string_view key) {
    const std::lock_guard guard(mutex_);
    settings_.remove(toQString(key));
    settings_.sync();
}

}  // namespace glimmet
