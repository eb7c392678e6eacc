#include "app/models/SoftwareUpdateCardTexts.h"

#include <unicode/brkiter.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace glimmet::update_card {
namespace {

std::string offeredVersionText(const AvailableUpdateInfo& info) {
    return info.manifest.version;
}

std::string checkDateLanguageCode(std::string_view code) {
    const auto first = code.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) {
        return "zh-Hans";
    }
    const auto last = code.find_last_not_of(" \t\r\n\v\f");
    return std::string(code.substr(first, last - first + 1));
}

std::string byteCountDigits(double value, int places) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    return buffer;
}

}  // namespace

bool lastCheckFailed(const AppConfig& config, const std::optional<FailedUpdateCheck>& failed) {
    return failed && (!config.lastUpdateCheckAt || *config.lastUpdateCheckAt <= failed->at);
}

Badge badge(const UpdateState& state, const SurfaceTexts& t, bool lastCheckFailed) {
    return std::visit(
        [&](const auto& c) -> Badge {
            using S = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<S, UpdateState::idle>) {
                if (lastCheckFailed) {
                    return {t.key(errorStageShortLabelKey(UpdateErrorStage::check)), false, true,
                            Badge::Look::danger};
                }
                return {t.key("待检查"), true, false};
            } else if constexpr (std::is_same_v<S, UpdateState::checking>) {
                return {t.key("正在检查…"), false, true};
            } else if constexpr (std::is_same_v<S, UpdateState::upToDate>) {
                return {t.key("已是最新"), false, true};
            } else if constexpr (std::is_same_v<S, UpdateState::available>) {
                return {t.key("新版本") + " v" + offeredVersionText(c.info), false, true};
            } else if constexpr (std::is_same_v<S, UpdateState::comingSoon>) {
                return {t.key("即将发布"), true, true};
            } else if constexpr (std::is_same_v<S, UpdateState::incompatibleOS>) {
                return {t.key("系统版本不兼容"), true, false};
            } else if constexpr (std::is_same_v<S, UpdateState::downloading>) {
                return {t.key("下载中") + " " + std::to_string(progressPercent(c.progress)) + "%", false,
                        true};
            } else if constexpr (std::is_same_v<S, UpdateState::verifying>) {
                return {t.key("正在校验 SHA-256"), false, true};
            } else if constexpr (std::is_same_v<S, UpdateState::readyToInstall>) {
                return {t.key("已就绪"), false, true};
            } else if constexpr (std::is_same_v<S, UpdateState::installing>) {
                return {t.key("正在安装…"), false, true};
            } else if constexpr (std::is_same_v<S, UpdateState::manualInstallRequired>) {
                return {t.key("需手动安装"), false, true, Badge::Look::warning};
            } else {
                return {t.key(errorStageShortLabelKey(c.stage)), false, true, Badge::Look::danger};
            }
        },
        state.value);
}

bool checkEnabled(const UpdateState& state) {
    return !state.isBusy() && !state.isChecking();
}

double clampedProgress(double progress) {
    if (std::isnan(progress)) {
        return 0;
    }
    return std::clamp(progress, 0.0, 1.0);
}

int progressPercent(double progress) {
    return static_cast<int>(std::lround(clampedProgress(progress) * 100));
}

std::string byteCount(std::int64_t bytes) {
    const double value = static_cast<double>(std::max<std::int64_t>(bytes, 0));
    if (value < 1e6) {
        // Like the file style: a few bytes still read as one kilobyte, none as zero.
        const double kb = value / 1e3;
        return (value == 0 ? std::string("0") : byteCountDigits(std::max(1.0, std::round(kb)), 0)) + " KB";
    }
    if (value < 1e9) {
        return byteCountDigits(value / 1e6, 1) + " MB";
    }
    return byteCountDigits(value / 1e9, 2) + " GB";
}

std::string downloadProgressText(std::int64_t downloadedBytes, std::int64_t totalBytes, int percent) {
    if (totalBytes < 1) {
        return byteCount(downloadedBytes);
    }
    return byteCount(downloadedBytes) + " / " + byteCount(totalBytes) + " · " + std::to_string(percent) + "%";
}

bool isLongReleaseNotes(std::string_view notes) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i] == '\n' && (i == 0 || notes[i - 1] != '\r')) {
            ++lines;
        }
    }
    if (lines >= 6) {
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(notes.data(), static_cast<int32_t>(notes.size())));
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        return text.countChar32() > 260;
    }
    characters->setText(text);
    std::size_t count = 0;
    characters->first();
    while (characters->next() != icu::BreakIterator::DONE) {
        if (++count > 260) {
            return true;
        }
    }
    return false;
}

std::string checksumShortForm(std::string_view digest) {
    const std::size_t head = std::min<std::size_t>(12, digest.size());
    const std::size_t tail = std::min<std::size_t>(8, digest.size());
    return std::string(digest.substr(0, head)) + "…" + std::string(digest.substr(digest.size() - tail));
}

bool showsSkippedVersionRow(const UpdateState& state, const AppConfig& config) {
    return config.skippedUpdateVersion && !config.skippedUpdateVersion->empty() &&
           (state.is<UpdateState::idle>() || state.is<UpdateState::upToDate>());
}

std::string formatCheckDate(Date date, std::string_view languageCode) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::DateFormat>> formatters;
    const std::string code = checkDateLanguageCode(languageCode);
    const std::lock_guard lock(mutex);
    auto& formatter = formatters[code];
    if (!formatter) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::forLanguageTag(code, status);
        if (U_FAILURE(status)) {
            locale = icu::Locale::getRoot();
        }
        formatter.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                                icu::DateFormat::kShort, locale));
    }
    if (!formatter) {
        return {};
    }
    icu::UnicodeString out;
    formatter->format(date.unixSeconds() * 1000.0, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::string lastCheckedText(const AppConfig& config, const std::optional<FailedUpdateCheck>& failed,
                            const SurfaceTexts& texts) {
    const std::string prefix = texts.isChinese() ? "上次检查：" : "Last checked: ";
    if (lastCheckFailed(config, failed)) {
        const std::string& reason = failed->message.in(texts.isChinese());
        return prefix + formatCheckDate(failed->at, config.language) +
               (texts.isChinese() ? "，检查失败" : ", failed") +
               (reason.empty() ? std::string() : (texts.isChinese() ? "：" : ": ") + reason);
    }
    if (!config.lastUpdateCheckAt) {
        return texts.key("上次检查：尚未检查");
    }
    return prefix + formatCheckDate(*config.lastUpdateCheckAt, config.language);
}

std::optional<std::string> readyLocationNoticeKey(const ControlSurface::UpdateLocation& location) {
    if (!location.runningFromAppBundle) {
        return "当前以开发模式运行，点击安装将在 Finder 中定位已校验的安装包。";
    }
    if (location.translocated) {
        return "当前处于系统隔离路径（App Translocation），点击安装将在 Finder "
               "中定位已校验的安装包供手动拖入「应用程序」。";
    }
    if (!location.writable) {
        return "当前应用所在目录无写入权限，点击安装将在 Finder 中定位已校验的安装包供手动替换。";
    }
    return std::nullopt;
}

std::string manualInstallMessageKey(ManualInstallReason reason) {
    switch (reason) {
        case ManualInstallReason::appTranslocated:
            return "当前 Glimmet 处于系统随机化隔离路径（App Translocation），无法原地自动替换。请在 Finder "
                   "中打开已校验的安装包，将其拖入「应用程序」文件夹替换。";
        case ManualInstallReason::directoryNotWritable:
            return "当前应用所在目录无写入权限，已在 Finder 中定位已校验的安装包，请手动拖拽替换 "
                   "Glimmet.app。";
        case ManualInstallReason::notRunningFromAppBundle:
            return "当前以非 .app 开发模式运行，无法原地自动替换应用包。已在 Finder 中定位已校验的安装包。";
    }
    return {};
}

std::string errorStageTitleKey(UpdateErrorStage stage) {
    switch (stage) {
        case UpdateErrorStage::check:
            return "检查更新失败";
        case UpdateErrorStage::download:
            return "下载更新失败";
        case UpdateErrorStage::verify:
            return "安装包校验失败";
        case UpdateErrorStage::install:
            return "安装更新失败";
    }
    return {};
}

std::string errorStageShortLabelKey(UpdateErrorStage stage) {
    switch (stage) {
        case UpdateErrorStage::check:
            return "检查失败";
        case UpdateErrorStage::download:
            return "下载失败";
        case UpdateErrorStage::verify:
            return "校验失败";
        case UpdateErrorStage::install:
            return "安装失败";
    }
    return {};
}

}  // namespace glimmet::update_card
