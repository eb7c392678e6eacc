/*
 * Saves the selected text as a reminder in one of the desktop's task lists. execute() copies what
 * it needs from the request, reads the text on the queue and returns through the scheduler;
 * addReminder() then checks the store, asks for access and loads the lists, and saveInList() picks
 * one and saves. Each step starts in the answer to the one before, and the reminder, settings and
 * completion are moved along the chain. Callbacks hold a weak reference to life_, and once the
 * executor is gone they return without calling the completion. The static helpers for parsing,
 * cutting and choosing a list use no executor state.
 */
#include "app/executors/RemindersExecutor.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <set>

#include "app/executors/HapticFeedback.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

// Every failure says why in the bubble: the capsule's button may go with what the try revealed (no
// list, no service), and a mark alone says nothing of what to do.
ActionExecutionResult failed(std::string message, const ExecutorLanguage& language) {
    return ActionExecutionResult::failure(std::move(message))
        .inBubble(language.pick("提醒事项", "Reminders"));
}

std::string permissionMessage(const ExecutorLanguage& language) {
    return language.pick("未获得提醒事项权限，请在「系统设置 → 隐私与安全性 → 提醒事项」中授权 Glimmet",
                         "Glimmet may not add to the task lists: allow it in the system settings");
}

std::string failedMessage(const ExecutorLanguage& language, std::string_view reason) {
    return language.pick("添加提醒事项失败：", "Could not add the reminder: ") + std::string(reason);
}

// Gives the part that follows the prefix of failedMessage(). A refusal has no wording of its own
// here, so the detail that came with the failure is shown as it is.
std::string saveFailureReason(const RemindersStore::SaveFailure& failure, const ExecutorLanguage& language) {
    using Reason = RemindersStore::SaveFailure::Reason;
    switch (failure.reason) {
        case Reason::serviceGone:
            return language.pick("未找到桌面任务列表服务（evolution-data-server）",
                                 "the desktop's task list service (evolution-data-server) does not answer");
        case Reason::timedOut:
            return language.pick("桌面任务列表服务没有及时响应",
                                 "the desktop's task list service did not answer in time");
        case Reason::helperMissing:
            return language.pick("找不到辅助程序 ", "the helper program is missing: ") + failure.detail;
        case Reason::refused:
            break;
    }
    return failure.detail;
}

// The range covers line feed, vertical tab, form feed and carriage return; the others are next
// line, line separator and paragraph separator.
bool isLineBreakScalar(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Trims white space that is not a line break.
std::string_view trimBlanks(std::string_view line) {
    // The repaired copy serves only to test for malformed UTF-8. Such a line is trimmed by the
    // general helper, line breaks included, so the decoding loops below see valid text only. The
    // result is a view into the caller's line, not into this copy.
    const std::string valid = utf8::repaired(line);
    if (valid != line) {
        return unicode::trimWhitespaceAndNewlines(line);
    }
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t next = start;
        const char32_t c = utf8::decodeNext(line, next);
        if (!unicode::isWhitespaceOrNewline(c) || isLineBreakScalar(c)) {
            break;
        }
        start = next;
    }
    std::size_t end = line.size();
    // Stopping at start keeps the two ends from crossing; a line of blanks alone gives an empty
    // view.
    while (end > start) {
        std::size_t previous = end;
        const char32_t c = utf8::decodePrevious(line, previous);
        if (!unicode::isWhitespaceOrNewline(c) || isLineBreakScalar(c)) {
            break;
        }
        end = previous;
    }
    return line.substr(start, end - start);
}

// Compares by full Unicode case folding rather than byte by byte, so "Straße" equals "STRASSE".
// Accents still count as differences.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    const icu::UnicodeString left =
        icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    const icu::UnicodeString right =
        icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    return left.caseCompare(right, U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace

// Ports holds references, so the store, the haptic performer, the queue and the scheduler must
// outlive the executor.
RemindersExecutor::RemindersExecutor(Ports ports) : ports_(ports) {}

// Destroying the executor releases life_, the only strong reference, and that is what makes the
// weak copies in pending callbacks expire.
RemindersExecutor::~RemindersExecutor() = default;

std::string RemindersExecutor::unavailableMessage(const ExecutorLanguage& language) {
    return language.pick("未找到桌面任务列表服务，请安装 evolution-data-server 后重试",
                         "No task list service on this desktop: install evolution-data-server and try again");
}

// Runs on the text queue, so it is static and touches no member. An empty reminder with holdsNul
// false means that the text had no non-blank line; execute() answers the two cases differently.
RemindersExecutor::Reading RemindersExecutor::read(std::string_view text, bool chinese) {
    // A task list ends a text at its first NUL: what follows would be lost without a word.
    if (text.find('\0') != std::string_view::npos) {
        return Reading{std::nullopt, true};
    }
    std::optional<ParsedReminder> reminder = parseReminderText(text);
    if (reminder) {
        reminder = capped(std::move(*reminder), chinese);
    }
    return Reading{std::move(reminder), false};
}

void RemindersExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    // Everything needed later is copied now, since the request is only borrowed for this call. The
    // list name is trimmed, so a blank setting becomes empty and resolveReminderList() goes
    // straight to its fallbacks.
    Settings settings{
        std::string(unicode::trimWhitespaceAndNewlines(request.config.reminders.defaultListName)),
        request.config.hapticFeedbackEnabled, ExecutorLanguage(request.config)};
    // Read off the main thread: a selection of many megabytes takes its time to split and cut.
    std::weak_ptr<bool> life = life_;
    // The scheduler is captured by reference on its own, so the queue's work never reads a member
    // through this, which may be gone by then. The pointer is only passed on, and used after the
    // life check.
    ports_.textQueue.async([this, life, text = request.context.text, settings = std::move(settings),
                            completion = std::move(completion), &scheduler = ports_.scheduler]() mutable {
        Reading reading = read(text, settings.language.isChinese());
        // The whole selection is released here, before the posted step waits its turn; only the
        // capped reminder goes on.
        text.clear();
        text.shrink_to_fit();
        scheduler.post([this, life, reading = std::move(reading), settings = std::move(settings),
                        completion = std::move(completion)]() mutable {
            if (life.expired()) {
                return;
            }
            // This refers into settings, so it must not be used after settings is moved into
            // addReminder().
            const ExecutorLanguage& language = settings.language;
            if (reading.holdsNul) {
                completion(failed(
                    language.pick("选中的文本含有空字符，无法添加到提醒事项",
                                  "The selection holds a NUL character and cannot be added as a reminder"),
                    language));
                return;
            }
            if (!reading.reminder) {
                completion(failed(
                    language.pick("未选中可添加到提醒事项的文本", "No text is selected to add as a reminder"),
                    language));
                return;
            }
            addReminder(std::move(*reading.reminder), std::move(settings), std::move(completion));
        });
    });
}

void RemindersExecutor::addReminder(ParsedReminder reminder, Settings settings, Completion completion) {
    RemindersStore& store = ports_.store;
    if (!store.isAvailable()) {
        completion(failed(unavailableMessage(settings.language), settings.language));
        return;
    }
    // The status from before the request is kept, because the callback below compares with it to
    // learn whether access is new. A restricted or denied status ends here, without asking again.
    const RemindersStore::Authorization status = store.authorization();
    if (status == RemindersStore::Authorization::restricted ||
        status == RemindersStore::Authorization::denied) {
        completion(failed(permissionMessage(settings.language), settings.language));
        return;
    }
    std::weak_ptr<bool> life = life_;
    store.requestFullAccess(
        [this, life, status, reminder = std::move(reminder), settings = std::move(settings),
         completion = std::move(completion)](RemindersStore::AccessAnswer answer) mutable {
            if (life.expired()) {
                return;
            }
            RemindersStore& store = ports_.store;
            const ExecutorLanguage& language = settings.language;
            // An error is reported ahead of a missing grant, so its own reason reaches the user
            // instead of the general permission message.
            if (answer.error) {
                completion(failed(failedMessage(language, *answer.error), language));
                return;
            }
            // The request is where a store learns that the system has none.
            if (!store.isAvailable()) {
                completion(failed(unavailableMessage(language), language));
                return;
            }
            if (!answer.granted) {
                completion(failed(permissionMessage(language), language));
                return;
            }
            // Access that was not yet full before the request calls for a reset, and it has to
            // come before loadLists() so that the lists are read afterwards. With full access from
            // the start the store is left as it is.
            if (status != RemindersStore::Authorization::fullAccess) {
                store.reset();
            }
            // reminder and settings are moved into this last callback, which owns them while
            // saveInList() borrows them by reference.
            store.loadLists([this, life, reminder = std::move(reminder), settings = std::move(settings),
                             completion = std::move(completion)](RemindersStore::Lists lists) mutable {
                if (!life.expired()) {
                    saveInList(reminder, lists, settings, std::move(completion));
                }
            });
        });
}

void RemindersExecutor::saveInList(const ParsedReminder& reminder, const RemindersStore::Lists& lists,
                                   const Settings& settings, Completion completion) {
    const ExecutorLanguage& language = settings.language;
    // Empty only when the store returned neither a list nor a default; a configured name that
    // matches nothing falls back to another list.
    const std::optional<RemindersStore::List> list = resolveReminderList(lists, settings.listName);
    if (!list) {
        completion(failed(
            language.pick("桌面任务列表服务中还没有任务列表，请先在 Evolution 或 GNOME 待办中创建一个",
                          "The desktop's task list service has no task list yet: create one in Evolution or "
                          "GNOME To Do first"),
            language));
        return;
    }
    std::weak_ptr<bool> life = life_;
    // The callback takes copies of the list title, the language and the flags, because the
    // references passed to this method may be gone when the store answers. Only the list's id goes
    // to the store.
    ports_.store.save(
        {reminder.title, reminder.notes, list->id},
        [this, life, haptic = settings.haptic, language, listTitle = list->title,
         shortened = reminder.shortened,
         completion = std::move(completion)](std::optional<RemindersStore::SaveFailure> failure) {
            if (life.expired()) {
                return;
            }
            if (failure) {
                completion(failed(failedMessage(language, saveFailureReason(*failure, language)), language));
                return;
            }
            HapticFeedback::performIfEnabled(ports_.haptic, haptic);
            // The message names the list actually used, which can differ from the one in the
            // settings. A title that is blank after trimming gets the wording without a name.
            const std::string_view title = unicode::trimWhitespaceAndNewlines(listTitle);
            const std::string cut =
                shortened ? language.pick("（文本过长，只保存了开头部分）",
                                          " (the text was too long; only its beginning was saved)")
                          : "";
            if (title.empty()) {
                completion(ActionExecutionResult::success(
                    language.pick("已添加到提醒事项", "Added as a reminder") + cut));
                return;
            }
            completion(ActionExecutionResult::success(language.pick("已添加到", "Added to ") +
                                                      language.quoted(title) + cut));
        });
}

// Takes the first non-blank line as the title and all that follows as notes. For example, "\n  Buy
// milk \r\n2 litres\n" gives the title "Buy milk" and the notes "2 litres". Text with no such line
// gives nothing.
std::optional<RemindersExecutor::ParsedReminder> RemindersExecutor::parseReminderText(std::string_view text) {
    std::string normalized;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CRLF and a lone CR both become one LF, so "a\r\nb\rc" splits into three lines, with no
        // empty line between a and b.
        if (text[i] == '\r') {
            normalized += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            normalized += text[i];
        }
    }
    // The lines are views into normalized, which must not change from here on.
    std::vector<std::string_view> lines;
    const std::string_view all(normalized);
    for (std::size_t start = 0;;) {
        const std::size_t end = all.find('\n', start);
        // The piece after the last LF is added too, so empty text yields one empty line and a
        // final LF leaves an empty one at the end.
        lines.push_back(
            all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view title = trimBlanks(lines[i]);
        if (title.empty()) {
            continue;
        }
        std::string rest;
        // Lines are joined again untrimmed, which keeps indentation and blank lines inside the
        // notes; only the outer ends are trimmed afterwards. Blank lines alone leave the notes
        // unset rather than empty.
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            rest += (j == i + 1 ? "" : "\n") + std::string(lines[j]);
        }
        const std::string_view notes = unicode::trimWhitespaceAndNewlines(rest);
        return ParsedReminder{std::string(title),
                              notes.empty() ? std::nullopt : std::optional<std::string>(std::string(notes))};
    }
    return std::nullopt;
}

RemindersExecutor::ParsedReminder RemindersExecutor::capped(ParsedReminder reminder, bool chinese) {
    // Counting stops one past the limit, so a huge text is not counted to its end: 500 characters
    // pass, while 501 are cut to 500 plus "…". Cutting by grapheme never splits an emoji or an
    // accented letter.
    if (unicode::graphemeCountUpTo(reminder.title, maxTitleCharacters + 1) > maxTitleCharacters) {
        reminder.title = std::string(unicode::graphemePrefix(reminder.title, maxTitleCharacters)) + "…";
        reminder.shortened = true;
    }
    if (reminder.notes &&
        unicode::graphemeCountUpTo(*reminder.notes, maxNotesCharacters + 1) > maxNotesCharacters) {
        reminder.notes = std::string(unicode::graphemePrefix(*reminder.notes, maxNotesCharacters)) + "…";
        reminder.shortened = true;
    }
    // Added after the cut, so the notes may exceed maxNotesCharacters by the "…" and this remark.
    // If only the title was cut and there were no notes, the remark becomes the notes.
    if (reminder.shortened) {
        const std::string note =
            chinese ? "（选中的文本过长，其余部分未保存到这条提醒。）"
                    : "(The selection was too long; the rest was not saved in this reminder.)";
        reminder.notes = reminder.notes ? *reminder.notes + "\n\n" + note : note;
    }
    return reminder;
}

// Chooses the list in falling order of fit: the named one first, then the store's default, then
// the first that can be changed, then simply the first. The result is empty only if there is no
// list at all.
std::optional<RemindersStore::List> RemindersExecutor::resolveReminderList(
    const RemindersStore::Lists& stored, std::string_view name) {
    const std::vector<RemindersStore::List>& lists = stored.lists;
    if (!name.empty()) {
        // Three passes rather than one, so that a better match further down beats a weaker one
        // above it. For the name "Work", a writable "work" is preferred to a read-only "Work".
        for (const RemindersStore::List& list : lists) {
            if (list.title == name && list.allowsContentModifications) {
                return list;
            }
        }
        for (const RemindersStore::List& list : lists) {
            if (list.allowsContentModifications && equalIgnoringCase(list.title, name)) {
                return list;
            }
        }
        // A read-only list with the exact name is still returned ahead of the default, so the name
        // in the settings is not passed over for another list.
        for (const RemindersStore::List& list : lists) {
            if (list.title == name) {
                return list;
            }
        }
    }
    if (stored.defaultList) {
        return stored.defaultList;
    }
    for (const RemindersStore::List& list : lists) {
        if (list.allowsContentModifications) {
            return list;
        }
    }
    if (!lists.empty()) {
        return lists.front();
    }
    return std::nullopt;
}

void RemindersExecutor::loadReminderListNames(RemindersStore& store,
                                              std::function<void(std::vector<std::string>)> done) {
    // Without full access the answer is an empty list, given before this call returns; otherwise
    // it comes through loadLists(). A caller must be ready for both.
    if (!store.isAvailable() || store.authorization() != RemindersStore::Authorization::fullAccess) {
        done({});
        return;
    }
    store.loadLists(
        [done = std::move(done)](RemindersStore::Lists lists) { done(reminderListNames(lists)); });
}

std::vector<std::string> RemindersExecutor::reminderListNames(const RemindersStore::Lists& lists) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const RemindersStore::List& list : lists.lists) {
        const std::string title(unicode::trimWhitespaceAndNewlines(list.title));
        // Titles are compared after trimming, so "Work" and " Work " give one entry, while "Work"
        // and "work" stay separate. The set only detects repeats; the names keep the store's
        // order.
        if (!title.empty() && seen.insert(title).second) {
            names.push_back(title);
        }
    }
    return names;
}

}  // namespace glimmet
