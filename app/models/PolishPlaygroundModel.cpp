/*
 * Drives trial polish runs: it holds the input, the chosen style and the progress of the current
 * run. run starts a streaming request on the ControlSurface, whose callbacks lead to applyPartial
 * and finish, and changed tells listeners to read the state again. Each run has its own number and
 * cancellation token; a callback whose number is no longer current is dropped, so a new run or
 * leaving the page makes older answers harmless.
 */
#include "app/models/PolishPlaygroundModel.h"

#include <exception>
#include <utility>

#include "app/chat/AIChatError.h"
#include "app/chat/RequestCancelled.h"
#include "app/localization/Localization.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/UserFacingError.h"
#include "core/support/WholeMilliseconds.h"

namespace glimmet {

// The sample a person starts with reads in the interface's language.
PolishPlaygroundModel::PolishPlaygroundModel(ControlSurface& surface, Hooks hooks)
    : surface_(surface),
      hooks_(std::move(hooks)),
      input_(isChineseLanguage(surface.config().language) ? chineseSample : englishSample),
      style_(surface.config().ai.polish.defaultStyle) {}

PolishPlaygroundModel::~PolishPlaygroundModel() {
    if (runToken_) {
        runToken_->cancel();
    }
}

bool PolishPlaygroundModel::isChinese() const {
    return isChineseLanguage(surface_.config().language);
}

std::string PolishPlaygroundModel::text(std::string_view chinese, std::string_view english) const {
    return std::string(isChinese() ? chinese : english);
}

// A missing hook, an empty name and a blank name all fall back to the default model.
std::string PolishPlaygroundModel::effectiveModelName() const {
    const std::string name = hooks_.effectiveModelName ? hooks_.effectiveModelName() : std::string();
    const std::string trimmed(unicode::trimWhitespaceAndNewlines(name));
    return trimmed.empty() ? std::string(AIModelConfig::defaultModel) : trimmed;
}

void PolishPlaygroundModel::editInput(std::string text) {
    // Equal text is not signalled, so an input field that writes back what it was just given does
    // not set off a loop.
    if (text == input_) {
        return;
    }
    input_ = std::move(text);
    emit changed();
}

void PolishPlaygroundModel::swapSample() {
    // Anything but the Chinese sample, the user's own text included, is replaced by the Chinese
    // sample; a second call then gives the English one.
    const bool isChineseSample = unicode::trimWhitespaceAndNewlines(input_) == chineseSample;
    input_ = std::string(isChineseSample ? englishSample : chineseSample);
    emit changed();
}

void PolishPlaygroundModel::setTestStyle(PolishStyle style) {
    if (style == style_) {
        return;
    }
    style_ = style;
    emit changed();
}

bool PolishPlaygroundModel::canRun() const {
    return !isTesting_ && !unicode::trimWhitespaceAndNewlines(input_).empty();
}

void PolishPlaygroundModel::run() {
    const std::string trimmed(unicode::trimWhitespaceAndNewlines(input_));
    if (trimmed.empty()) {
        return;
    }
    // Runs before the style and model name are read below, so they reflect what was committed. A
    // false result stops here, with an earlier run and its output left as they were.
    if (hooks_.commitDrafts && !hooks_.commitDrafts()) {
        return;
    }
    const PolishStyle style = style_;
    if (runToken_) {
        runToken_->cancel();
    }
    const CancellationToken token;
    runToken_ = token;
    // Cancelling alone is not enough, as a callback of the older request may still arrive; the new
    // number makes it stale.
    const std::uint64_t run = ++currentRun_;
    // Set before the request starts, because both callbacks ignore their data while this is false,
    // even if one arrives during the call.
    isTesting_ = true;
    output_.reset();
    streamingText_.clear();
    streamingModelName_ = effectiveModelName();
    errorMessage_.reset();
    ttftMs_.reset();
    elapsedMs_.reset();
    const Scheduler::TimePoint start = surface_.scheduler().now();
    emit changed();
    // The callbacks test this before they touch any member, since they capture a plain this that
    // may be gone by then.
    const std::weak_ptr<bool> life = life_;
    surface_.testPolishStreaming(
        trimmed, style,
        [this, life, run, start](const std::string& partial, const std::string& model) {
            if (!life.expired()) {
                applyPartial(run, start, partial, model);
            }
        },
        [this, life, run, start](TextPolishExecutor::PolishResult result) {
            if (!life.expired()) {
                finish(run, start, std::move(result));
            }
        },
        token);
}

void PolishPlaygroundModel::applyPartial(std::uint64_t run, Scheduler::TimePoint start,
                                         const std::string& partial, const std::string& model) {
    // finish clears isTesting_ without changing the number, so the second test is what stops a
    // late partial of a run that has ended.
    if (run != currentRun_ || !isTesting_) {
        return;
    }
    // Taken once per run, at the first partial with text; empty partials do not count.
    if (!ttftMs_ && !partial.empty()) {
        ttftMs_ = wholeMilliseconds(surface_.scheduler().now() - start);
    }
    // Replaces the shown text instead of appending, so each partial has to carry the whole text so
    // far.
    streamingText_ = partial;
    if (!model.empty()) {
        streamingModelName_ = model;
    }
    emit changed();
}

void PolishPlaygroundModel::finish(std::uint64_t run, Scheduler::TimePoint start,
                                   TextPolishExecutor::PolishResult result) {
    if (run != currentRun_ || !isTesting_) {
        return;
    }
    const std::int64_t elapsed = wholeMilliseconds(surface_.scheduler().now() - start);
    isTesting_ = false;
    runToken_.reset();
    // A failure also drops the text streamed so far and its timing, leaving just the error to
    // show.
    if (!result.ok()) {
        output_.reset();
        streamingText_.clear();
        ttftMs_.reset();
        elapsedMs_.reset();
        errorMessage_ = failureText(result.error);
        emit changed();
        return;
    }
    output_ = std::move(*result.value);
    streamingText_ = output_->polishedText;
    errorMessage_.reset();
    elapsedMs_ = elapsed;
    // No partial with text came, so the first text arrived with the full result: after 840 ms both
    // times read 840.
    if (!ttftMs_) {
        ttftMs_ = elapsed;
    }
    emit changed();
}

// Rethrows the stored exception to sort it by type. The first matching handler wins, so
// cancellation stands before the general one. A null pointer or an exception of another type ends
// at the invalid-response text.
std::string PolishPlaygroundModel::failureText(const std::exception_ptr& error) const {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const RequestCancelled&) {
        return text("润色测试已取消。", "Polish test cancelled.");
    } catch (const std::exception&) {
        return userDescriptionOf(std::current_exception(), isChinese());
    } catch (...) {
    }
    return AIChatError::invalidResponse().description(isChinese());
}

void PolishPlaygroundModel::copyResult() {
    if (!output_) {
        return;
    }
    if (hooks_.copyText) {
        hooks_.copyText(output_->polishedText);
    }
    surface_.showNotice(text("已复制润色结果", "Copied polished text"));
}

std::optional<std::string> PolishPlaygroundModel::timingText() const {
    if (isTesting_) {
        if (!ttftMs_) {
            return std::nullopt;
        }
        return text("首字 ", "TTFT ") + std::to_string(*ttftMs_) +
               text(" ms · 流式输出中…", " ms · Streaming…");
    }
    if (!elapsedMs_) {
        return std::nullopt;
    }
    // A finished run with 120 and 900 reads "TTFT 120 ms · Total 900 ms" in English.
    const std::int64_t ttft = ttftMs_.value_or(*elapsedMs_);
    return text("首字 ", "TTFT ") + std::to_string(ttft) + text(" ms · 总计 ", " ms · Total ") +
           std::to_string(*elapsedMs_) + " ms";
}

std::string PolishPlaygroundModel::resultStyleName() const {
    // The result's own style comes first, since style_ may have been changed after the run.
    return std::string(displayName(output_ ? output_->style : style_, isChinese()));
}

const std::string& PolishPlaygroundModel::resultModelName() const {
    return output_ ? output_->modelDisplayName : streamingModelName_;
}

void PolishPlaygroundModel::appear() {
    // Returns to the configured default, dropping a style tried on an earlier visit.
    style_ = surface_.config().ai.polish.defaultStyle;
    emit changed();
}

void PolishPlaygroundModel::disappear() {
    abandonRun();
}

void PolishPlaygroundModel::abandonRun() {
    // Raised before the cancel, so a callback set off by cancelling is already stale.
    ++currentRun_;
    if (runToken_) {
        runToken_->cancel();
        runToken_.reset();
    }
    // The busy mark goes so the run button works when the page comes back.
    if (isTesting_) {
        isTesting_ = false;
        emit changed();
    }
}

}  // namespace glimmet
