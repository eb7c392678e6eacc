#include "app/coordinator/OriginalSelectionReplacer.h"

#include "app/localization/Localization.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {
namespace {

constexpr std::string_view notInFrontNoticeKey = "原应用不在前台，文本已复制到剪贴板";
constexpr std::string_view noPasteKeyNoticeKey = "无法粘贴到原应用，文本已复制到剪贴板";
constexpr std::string_view managerNoticeKey = "剪贴板管理器正在运行，未自动粘贴，文本已复制到剪贴板";

}  // namespace

OriginalSelectionReplacer::OriginalSelectionReplacer(Ports ports) : ports_(std::move(ports)) {}

OriginalSelectionReplacer::~OriginalSelectionReplacer() = default;

void OriginalSelectionReplacer::replaceOriginalSelection(std::string text, SelectionContext context) {
    if (unicode::trimWhitespaceAndNewlines(text).empty()) {
        // The selection would go and nothing take its place.
        log(MemoryLogRing::LogLevel::warning, "Did not replace the selection: the result is empty");
        return;
    }
    Job job;
    job.id = nextJobID_++;
    job.appName = context.sourceAppName    ? *context.sourceAppName
                  : context.sourceBundleID ? *context.sourceBundleID
                                           : std::string("Unknown");
    job.text = std::move(text);
    job.context = std::move(context);
    // Closes the capsule, the bubble and the palette, and cancels what runs. The job holds its
    // own copies: what the caller showed goes with the panels.
    if (hooks_.dismissFloatingUI) {
        hooks_.dismissFloatingUI(false);
    }
    // Not the coordinator's current execution: cancelling actions does not stop a replacement.
    pending_[job.id] =
        ports_.scheduler->schedule(panelCloseDelay, [this, job, alive = std::weak_ptr<int>(alive_)] {
            if (alive.expired()) {
                return;
            }
            const std::uint64_t id = job.id;
            FocusReturn::refocusTargetApplication(ports_.scheduler, ports_.workspace, job.context.sourcePID,
                                                  job.context.sourceBundleID, [this, job, alive] {
                                                      if (!alive.expired()) {
                                                          write(job);
                                                      }
                                                  });
            pending_.erase(id);  // this call's own handle; nothing below uses the call
        });
}

bool OriginalSelectionReplacer::anotherProgramInFront(const Job& job) const {
    const auto& context = job.context;
    if (!context.sourcePID && !context.sourceBundleID) {
        return false;  // the frontmost program is the target
    }
    const std::optional<std::int32_t> front = ports_.workspace.frontmostProcessIdentifier
                                                  ? ports_.workspace.frontmostProcessIdentifier()
                                                  : std::nullopt;
    if (!front) {
        return true;  // nothing in front takes the keystroke where it belongs
    }
    if (context.sourcePID) {
        return *front != *context.sourcePID;
    }
    if (*front == ports_.workspace.ownProcessIdentifier) {
        return true;
    }
    if (ports_.workspace.runningApplications) {
        for (const auto& app : ports_.workspace.runningApplications()) {
            if (app.processIdentifier == *front) {
                return app.bundleIdentifier != context.sourceBundleID;
            }
        }
    }
    return true;
}

void OriginalSelectionReplacer::write(const Job& job) {
    std::optional<std::int32_t> pid = job.context.sourcePID;
    std::optional<std::string> bundleID = job.context.sourceBundleID;
    if (!pid && ports_.workspace.frontmostProcessIdentifier) {
        pid = ports_.workspace.frontmostProcessIdentifier();
    }
    if (!bundleID && pid && ports_.workspace.runningApplications) {
        for (const auto& app : ports_.workspace.runningApplications()) {
            if (app.processIdentifier == *pid) {
                bundleID = app.bundleIdentifier;
                break;
            }
        }
    }
    if (!ports_.writeThroughAccessibility) {
        paste(job);
        return;
    }
    ports_.writeThroughAccessibility(
        job.text, pid, bundleID, [this, job, alive = std::weak_ptr<int>(alive_)](bool written) {
            if (alive.expired()) {
                return;
            }
            if (!written) {
                paste(job);
                return;
            }
            if (hooks_.hapticTap) {
                hooks_.hapticTap();
            }
            log(MemoryLogRing::LogLevel::info, "Replaced original selection (" +
                                                   std::to_string(unicode::graphemeCount(job.text)) +
                                                   " chars) in " + job.appName + " via accessibility");
        });
}

void OriginalSelectionReplacer::leaveOnClipboard(const Job& job, std::string_view notice,
                                                 const std::string& why) {
    const bool copied = ports_.copyToClipboard && ports_.copyToClipboard(job.text);
    if (hooks_.showNotice) {
        hooks_.showNotice(L(copied ? notice : std::string_view("无法写入剪贴板")));
    }
    log(MemoryLogRing::LogLevel::warning,
        "Did not paste " + std::to_string(unicode::graphemeCount(job.text)) + " chars: " + why + "; " +
            (copied ? "the text was left on the clipboard" : "the clipboard refused the text"));
}

void OriginalSelectionReplacer::paste(const Job& job) {
    const std::string count = std::to_string(unicode::graphemeCount(job.text));
    if (anotherProgramInFront(job)) {
        leaveOnClipboard(job, notInFrontNoticeKey, job.appName + " is no longer in front");
        return;
    }
    if (!job.context.takesClipboardKeys) {
        // Its accessibility write failed, and nothing says the paste key pastes there (a terminal
        // would run the text): the user pastes it where it belongs.
        leaveOnClipboard(job, noPasteKeyNoticeKey, "nothing tells that Ctrl+V pastes in " + job.appName);
        return;
    }
    if (!ports_.pasteAndRestore) {
        return;
    }
    ports_.pasteAndRestore(
        job.text, job.context, [this, job, count, alive = std::weak_ptr<int>(alive_)](PasteAnswer answer) {
            if (alive.expired()) {
                return;
            }
            const std::string& appName = job.appName;
            if (answer == PasteAnswer::notInFront) {
                // It lost the front while the clipboard was read: the user pastes it where it belongs.
                leaveOnClipboard(job, notInFrontNoticeKey, appName + " is no longer in front");
                return;
            }
            if (answer == PasteAnswer::clipboardManagerRuns) {
                // A paste and its restore would both stay in the manager's history: the result goes
                // there once, as the person's own copy, for them to paste.
                leaveOnClipboard(job, managerNoticeKey, "a clipboard manager runs");
                return;
            }
            if (answer == PasteAnswer::clipboardRefused) {
                // The paste key would have inserted what the clipboard held before: none was sent.
                if (hooks_.showNotice) {
                    hooks_.showNotice(L("无法写入剪贴板"));
                }
                log(MemoryLogRing::LogLevel::warning, "Did not replace the selection in " + appName +
                                                          ": the clipboard refused " + count + " chars");
                return;
            }
            if (hooks_.hapticTap) {
                hooks_.hapticTap();
            }
            log(MemoryLogRing::LogLevel::info,
                "Replaced original selection (" + count + " chars) in " + appName + " via clipboard paste");
        });
}

void OriginalSelectionReplacer::log(MemoryLogRing::LogLevel level, std::string message) const {
    if (hooks_.log) {
        hooks_.log(level, MemoryLogRing::LogCategory::translate, std::move(message));
    }
}

}  // namespace glimmet
