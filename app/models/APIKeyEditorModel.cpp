/*
 * Edits, saves and removes the API key of one account and reports how that went. save() and
 * clear() hand the work to the surface with a callback, which leads to keyStored() or
 * keyRemoved(); these update the draft and key presence, then end in fail() or succeeded(). One
 * request can be answered twice, first as unanswered and later with its real outcome, and storing_
 * counts requests until that real outcome. The status line is a shared object, so editors given
 * the same one overwrite each other's message.
 */
#include "app/models/APIKeyEditorModel.h"

#include <exception>
#include <utility>

#include "app/localization/Localization.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/UserFacingError.h"

namespace glimmet {

APIKeyEditorModel::APIKeyEditorModel(ControlSurface& surface, KeyAccount account, std::string nameChinese,
                                     std::string nameEnglish, std::shared_ptr<KeyStatusLine> status)
    : surface_(surface),
      account_(account),
      nameChinese_(std::move(nameChinese)),
      nameEnglish_(std::move(nameEnglish)),
      status_(std::move(status)) {
    refreshPresence();
}

void APIKeyEditorModel::edit(std::string text) {
    draft_ = std::move(text);
    changed();
}

bool APIKeyEditorModel::canSave() const {
    return !unicode::trimWhitespaceAndNewlines(draft_).empty();
}

std::string APIKeyEditorModel::storageNote() const {
    // Where the key really goes: the keyring, or the private file when no keyring answered.
    if (keyringUsable_) {
        return L("仅存储于系统钥匙环，绝不写入配置文件", surface_.config().language);
    }
    return L("系统钥匙环不可用：存储于仅本用户可读的私有文件，绝不写入配置文件", surface_.config().language);
}

std::string APIKeyEditorModel::saveButtonTitle() const {
    return L(keyringUsable_ ? "保存到钥匙串" : "保存到私有文件", surface_.config().language);
}

// Location and keyring state are copies taken together, which keeps hasKey(), the storage note and
// the button title in step until the next refresh.
void APIKeyEditorModel::refreshPresence() {
    location_ = surface_.apiKeyLocation(account_);
    keyringUsable_ = surface_.keyringUsable();
}

bool APIKeyEditorModel::save(std::string_view text) {
    const std::string key(unicode::trimWhitespaceAndNewlines(text));
    if (key.empty()) {
        return true;
    }
    // The callback may run inside saveAPIKey() or long after save() has returned, so the flag
    // lives on the heap and is owned by both sides.
    const auto failed = std::make_shared<bool>(false);
    // Raised before the call, because a callback that runs at once already lowers it in
    // toldUnanswered().
    ++storing_;
    try {
        surface_.saveAPIKey(
            key, account_,
            [this, life = std::weak_ptr<bool>(life_), failed, key](const KeyOperationOutcome& outcome) {
                // The weak pointer expires with the model, so a late answer does not touch a
                // destroyed object.
                if (!life.expired()) {
                    *failed = outcome.kind == KeyOperationOutcome::Kind::failed;
                    keyStored(outcome, key);
                }
            });
    } catch (const std::exception&) {
        // The request was not taken, so its count is withdrawn here and the failure is reported
        // directly.
        --storing_;
        fail(userDescriptionOf(std::current_exception(), isChineseLanguage(surface_.config().language)));
        return false;
    }
    // Still true when the answer is pending; a later failure shows up only in the status line.
    return !*failed;
}

void APIKeyEditorModel::keyStored(const KeyOperationOutcome& outcome, const std::string& key) {
    // An unanswered keyring leaves the draft and the count alone, since the same request reports
    // again.
    if (toldUnanswered(outcome)) {
        return;
    }
    if (outcome.kind == KeyOperationOutcome::Kind::failed) {
        fail(outcome.error ? userDescriptionOf(outcome.error, isChineseLanguage(surface_.config().language))
                           : outcome.message);
        return;
    }
    // A draft typed since is kept.
    if (unicode::trimWhitespaceAndNewlines(draft_) == key) {
        draft_.clear();
    }
    refreshPresence();
    // Runs after the refresh, so the hook already sees the new key location.
    if (afterKeyChange) {
        afterKeyChange();
    }
    const std::string& language = surface_.config().language;
    // No keyring took it: say so instead of claiming the keyring.
    const bool inFile = outcome.location == KeyLocation::file;
    const std::string notice =
        L(inFile ? "已存入私有文件（系统钥匙环不可用）" : "已安全存入系统钥匙环", language);
    const std::string& name = isChineseLanguage(language) ? nameChinese_ : nameEnglish_;
    // The status line may lead with the key's name, while the notice always uses the text without
    // it.
    succeeded(
        name.empty()
            ? notice
            : name + L(inFile ? " 已存入私有文件（系统钥匙环不可用）" : " 已安全存入系统钥匙环", language),
        notice);
}

void APIKeyEditorModel::clear() {
    ++storing_;
    surface_.removeAPIKey(account_,
                          [this, life = std::weak_ptr<bool>(life_)](const KeyOperationOutcome& outcome) {
                              if (!life.expired()) {
                                  keyRemoved(outcome);
                              }
                          });
}

void APIKeyEditorModel::keyRemoved(const KeyOperationOutcome& outcome) {
    if (toldUnanswered(outcome)) {
        return;
    }
    if (outcome.kind == KeyOperationOutcome::Kind::failed) {
        fail(outcome.error ? userDescriptionOf(outcome.error, isChineseLanguage(surface_.config().language))
                           : outcome.message);
        return;
    }
    // Unlike after a save, the draft is dropped whatever it holds.
    draft_.clear();
    refreshPresence();
    if (afterKeyChange) {
        afterKeyChange();
    }
    const std::string& language = surface_.config().language;
    const std::string& name = isChineseLanguage(language) ? nameChinese_ : nameEnglish_;
    const std::string message = name.empty() ? L("密钥已清除", language) : name + L(" 已清除", language);
    succeeded(message, message);
}

// Returns true when the outcome is not final. Example: clear() raises storing_ to 1, an unanswered
// report leaves it at 1 so isStoring() stays true, and the final report lowers it to 0. Callers
// must therefore ask this once per outcome, before anything else.
bool APIKeyEditorModel::toldUnanswered(const KeyOperationOutcome& outcome) {
    if (outcome.kind == KeyOperationOutcome::Kind::unanswered) {
        fail(L("系统钥匙环没有回应（可能在等待解锁），有结果后会显示在这里。", surface_.config().language));
        return true;
    }
    --storing_;
    return false;
}

// A failure goes to the status line only; succeeded() also shows a notice.
void APIKeyEditorModel::fail(const std::string& message) {
    *status_ = {message, true};
    changed();
}

void APIKeyEditorModel::succeeded(std::string message, const std::string& notice) {
    *status_ = {std::move(message), false};
    surface_.showNotice(notice);
    changed();
}

void APIKeyEditorModel::changed() {
    // The hook is optional, and calling an empty std::function would throw.
    if (onChange) {
        onChange();
    }
}

}  // namespace glimmet
