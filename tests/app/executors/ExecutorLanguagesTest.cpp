// Every executor answers in the interface's language: each way an action can fail (and the answers
// beside them) is run once with an English and once with a Chinese interface, and neither shows a
// word of the other script. The system's own words in a failure are stand-ins that read the same in
// both (a code, a product's name), so what is checked is the executor's wording.
#include <gtest/gtest.h>

#include "app/capture/ClipboardSnapshotter.h"
#include "app/chat/AIChatError.h"
#include "app/executors/AskAIExecutor.h"
#include "app/executors/ClipboardExecutor.h"
#include "app/executors/CustomActionExecutor.h"
#include "app/executors/DesktopAIHandOff.h"
#include "app/executors/DictionaryExecutor.h"
#include "app/executors/InlineUtilityExecutor.h"
#include "app/executors/OpenLinkExecutor.h"
#include "app/executors/PlainTextWrite.h"
#include "app/executors/RemindersExecutor.h"
#include "app/executors/RevealFileExecutor.h"
#include "app/executors/SearchExecutor.h"
#include "app/executors/SpellingExecutor.h"
#include "app/executors/TerminalExecutor.h"
#include "app/executors/TextPolishExecutor.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeDesktopAppLauncher.h"
#include "app/platform/fake/FakeDictionaryLookup.h"
#include "app/platform/fake/FakeFileManagerService.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeKeyboardPoster.h"
#include "app/platform/fake/FakeProcessRunner.h"
#include "app/platform/fake/FakeProgramLauncher.h"
#include "app/platform/fake/FakeRemindersStore.h"
#include "app/platform/fake/FakeRunningPrograms.h"
#include "app/platform/fake/FakeSpellChecker.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/InterfaceLanguageWords.h"
#include "tests/app/ProgramsOnTheBus.h"
#include "tests/app/executors/FakeAIChatService.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using M = ActionModifierState;
using testing_support::englishPhraseIn;
using testing_support::holdsChinese;

// The executors on stand-ins for everything they reach, in their default state: each case changes
// what it needs.
struct Rig {
    // This body runs after every member below has been built, so the executors exist before the
    // settings are filled in. That works because run() passes config inside each request. The
    // defaults lead to failures where one setting is enough for it, and a case's arrange step
    // changes the rest.
    Rig() {
        CustomActionConfig script;
        script.id = "script";
        script.name = "Tool";
        script.executionKind = CustomActionExecutionKind::shell;
        // A plain shell action whose template is accepted. The cases for a NUL, an overlong text,
        // a timeout and a failed script all name its id, so what goes wrong there comes from the
        // text or from the runner's result and not from the template.
        script.template_ = "printf %s {{text}}";
        // The other custom actions are copies of script with a new id, so each differs from it
        // only in the fields set after the copy. A change to script above this line reaches all of
        // them.
        CustomActionConfig link = script;
        link.id = "link";
        link.executionKind = CustomActionExecutionKind::urlScheme;
        link.template_ = "not a link {{text}}";
        CustomActionConfig apple = script;
        apple.id = "apple";
        apple.executionKind = CustomActionExecutionKind::appleScript;
        CustomActionConfig shortcut = script;
        shortcut.id = "shortcut";
        shortcut.executionKind = CustomActionExecutionKind::shortcut;
        CustomActionConfig unsafe = script;
        unsafe.id = "unsafe";
        // The shell's eval parses its argument a second time, so quoting the selection would not
        // keep it from running as code. The case "custom: unsafe template" expects this to be
        // turned down.
        unsafe.template_ = "eval {{text}}";
        CustomActionConfig empty = script;
        empty.id = "empty";
        // A single space rather than an empty string, so the answer for an empty script has to
        // come from a template that is blank but has a length.
        empty.template_ = " ";
        // Cases pick one of these by id through their payload. "custom: gone" sends "nowhere",
        // which must stay absent from this list.
        config.customActions = {script, link, apple, shortcut, unsafe, empty};

        AskAITargetConfig web;
        web.id = "web";
        web.name = "Grok";
        web.launchMode = AskAILaunchMode::webURL;
        web.urlTemplate = "https://ai.example/?q=***";
        // Copies of web keep its launch mode and differ in id and template, so "ask: no template"
        // and "ask: bad template" take the same road as "web" and part from it only at the
        // address.
        AskAITargetConfig bare = web;
        bare.id = "bare";
        bare.urlTemplate = "";
        AskAITargetConfig bad = web;
        bad.id = "bad";
        bad.urlTemplate = "javascript:alert(***)";
        AskAITargetConfig desktop;
        desktop.id = "desktop";
        desktop.name = "Doubao";
        desktop.launchMode = AskAILaunchMode::desktopApp;
        // The same identifier appears in the case about keys and focus, which adds an installed
        // and running program under it. Left alone, it matches nothing in the catalogue, and that
        // gives "ask: no program".
        desktop.bundleIdentifier = "org.example.nowhere";
        AskAITargetConfig inlineAPI;
        inlineAPI.id = "inline";
        inlineAPI.name = "Claude";
        inlineAPI.launchMode = AskAILaunchMode::inlineAPI;
        config.ai.askAI.targets = {web, bare, bad, desktop, inlineAPI};
        config.ai.askAI.activeTargetID = "web";
        // Spoils the first engine of the default configuration, which therefore must have at least
        // one. The next line makes that engine the active one, since otherwise "search: bad
        // template" might use another engine with a working address.
        config.searchEngines.front().urlTemplate = "no template";
        config.activeSearchEngineID = config.searchEngines.front().id;
        // An address with the wrong scheme is the default here, so "Pallido: bad address" needs no
        // arrange step. The other Pallido cases clear it or put an http address in its place.
        config.ecosystem.pallidoBaseURL = "ftp://media";
        // A list and full access let a reminder get as far as being saved. Each reminder case then
        // takes away one thing, such as the access or the list, or sets a save error, so that the
        // failure under test is the one that answers.
        reminders.storeLists = {{"w", "Work", true}};
        reminders.status = RemindersStore::Authorization::fullAccess;
        // Every chat request in this rig fails, inline or streamed, because the fake service
        // rethrows whatever failure holds. E42 stands for the network's own words and reads the
        // same in both languages.
        chat.failure = std::make_exception_ptr(AIChatError::networkError("E42"));
    }

    // The order of the members matters from here on. Fakes come first, then the helpers built on
    // them, then the executors that hold references to both. Members are built in this order and
    // destroyed in reverse, so an executor never outlives what it refers to.
    AppConfig config;
    VirtualScheduler scheduler;
    FakeClipboard clipboard;
    FakeClipboard primary;
    FakeKeyboardPoster keyboard;
    FakeWorkspace workspace;
    FakeHapticPerformer haptic;
    FakeURLOpener opener;
    FakeProcessRunner runner;
    FakeProgramLauncher launcher;
    FakeRunningPrograms running;
    FakeApplicationCatalogue catalogue;
    FakeDesktopAppLauncher appLauncher;
    FakeDictionaryLookup dictionary;
    FakeFileManagerService fileManager;
    FakeSpellChecker spelling;
    FakeRemindersStore reminders;
    test::FakeAIChatService chat;
    InlineSerialQueue queue;
    // The ask and polish executors put their chat requests on this queue. Jobs wait here until
    // run() calls runAll(), so without that call these two would never answer.
    ManualSerialQueue worker;
    SyntheticKeyPoster keys{keyboard};
    ClipboardReader pasteboardReader{queue, scheduler};
    ClipboardSnapshotter snapshotter{clipboard, keys, scheduler, pasteboardReader};
    TransientPaste transientPaste{clipboard, snapshotter, keys, scheduler};
    TransientPaste primaryPaste{primary, snapshotter, keys, scheduler};

    ClipboardExecutor clipboardExecutor{ClipboardExecutor::Ports{clipboard, snapshotter, keys, transientPaste,
                                                                 workspace, scheduler, haptic, nullptr}};
    // The script host is given an empty environment, so nothing from the machine that runs the
    // test reaches the executor by this way.
    CustomActionExecutor customExecutor{
        runner, opener, clipboard, haptic,
        CustomActionExecutor::ScriptHost{"/bin/bash", [] { return CustomActionExecutor::Environment{}; }}};
    DictionaryExecutor dictionaryExecutor{{dictionary, queue, scheduler, opener, clipboard, haptic}};
    InlineUtilityExecutor inlineExecutor{clipboard, haptic, "/home/u"};
    OpenLinkExecutor linkExecutor{opener, clipboard, haptic};
    RemindersExecutor remindersExecutor{{reminders, haptic, queue, scheduler}};
    RevealFileExecutor revealExecutor{fileManager, opener, launcher, haptic};
    SearchExecutor searchExecutor{opener, haptic};
    SpellingExecutor spellingExecutor{{spelling, queue, scheduler, transientPaste, haptic, nullptr}};
    // The three functions at the end find nothing: an empty map and two empty optionals. Together
    // with the empty catalogue this makes "terminal: none installed" hold on any machine, whatever
    // terminals it has.
    TerminalExecutor terminalExecutor{TerminalExecutor::Dependencies{
        launcher, running, workspace, keys, transientPaste, primaryPaste, runner, scheduler, haptic,
        catalogue, [] { return std::map<std::string, std::string>{}; }, [] { return std::nullopt; },
        [](const std::string&) { return std::optional<std::string>(); }}};
    ProgramsOnTheBus bus;
    KeyTargetReader keyTargets{bus, queue, scheduler};
    // Must stay above askExecutor, which is built with a reference to it, and below keyTargets and
    // the paste helpers that it is given itself.
    DesktopAIHandOff handOff{
        {catalogue, appLauncher, workspace, keys, clipboard, transientPaste, scheduler, haptic, keyTargets}};
    AskAIExecutor askExecutor{chat, worker, scheduler, clipboard, haptic, opener, handOff};
    TextPolishExecutor polishExecutor{chat, worker, scheduler, clipboard, haptic};
};

// One action to run, written as a positional list in cases(), so the order of the fields is part
// of every entry. To reach a late field an entry fills the ones before it with {} or nullptr.
// "clipboard: no cut here", for example, spells out payload, modifiers, arrange and script only to
// set editable to false.
struct Case {
    const char* name;
    // A function and not a reference, because the executor does not exist yet when the table is
    // built. Each run makes its own Rig and asks this function for the executor inside it.
    ActionExecutor& (*executor)(Rig&);
    ActionKind kind;
    // A std::string so that an entry can give an explicit length: std::string("a\0b", 3) keeps the
    // NUL and the letter after it, where a plain literal would end at "a".
    std::string text;
    std::optional<std::string> payload = std::nullopt;
    ActionModifierState modifiers = {};
    // Runs after the language is set and before the request is built, so changes to config reach
    // the executor. It returns void, which ASSERT_TRUE inside one requires. A failed assertion
    // there leaves only the arrange step, and run() goes on.
    std::function<void(Rig&)> arrange = nullptr;
    // What the runner gives a script that ran.
    std::optional<ProcessRunResult> script = std::nullopt;
    // Where the selection is: a field that takes text, or a page's or a terminal's text.
    bool editable = true;
};

// Turns a pointer to a member of Rig into a plain function of the type Case stores. For example,
// executorOf<&Rig::linkExecutor> returns that rig's linkExecutor as an ActionExecutor&. One
// template thus serves executors of different classes.
template <auto Member>
ActionExecutor& executorOf(Rig& rig) {
    return rig.*Member;
}

// Every text a person reads of an answer: its message, and the bubble's own words.
std::vector<std::string> run(const Case& c, const std::string& language) {
    // A new rig for every case and language, so refused writes, pending jobs or clipboard contents
    // left by one run cannot change the next.
    Rig rig;
    rig.config.language = language;
    if (c.arrange) {
        c.arrange(rig);
    }
    ActionDescriptor action;
    action.kind = c.kind;
    action.payload = c.payload;
    // No analysis is attached to the selection, so an executor that could use one has to work from
    // the text alone.
    SelectionContext context;
    context.text = c.text;
    context.isEditable = c.editable;
    // Stays empty until the completion is called, which may happen inside execute() or during a
    // later step of the loop. In the first case the loop body never runs.
    std::optional<ActionExecutionResult> result;
    c.executor(rig).execute(ActionExecutionRequest{action, context, c.modifiers, rig.config},
                            [&result](ActionExecutionResult r) { result = std::move(r); });
    // Drives queued work and virtual time until an answer comes. With 200 steps of 100 ms, an
    // executor gets at most 20 virtual seconds, so a delay longer than that in an executor would
    // be reported as no answer.
    for (int step = 0; step < 200 && !result; ++step) {
        rig.worker.runAll();
        // Offered on every step, because the script may not have been started on the first. When
        // the runner takes the result, the step ends without moving the clock, so queued work gets
        // its turn before more time passes.
        if (c.script && rig.runner.complete(*c.script)) {
            continue;
        }
        rig.scheduler.advance(100ms);
    }
    // The failure is recorded without stopping the test, and the empty list gives the caller
    // nothing to check, so the remaining languages and cases still run.
    if (!result) {
        ADD_FAILURE() << c.name << " (" << language << "): no answer";
        return {};
    }
    // Collects wording, not content: a bubble's body text is left out, as it can carry the
    // selection itself, like "Hello World" in "transform: bubble", which would count as English in
    // a Chinese interface.
    std::vector<std::string> texts{result->message()};
    if (const auto* bubble = result->asShowBubble()) {
        texts.insert(texts.end(), {bubble->content.title, bubble->content.subtitle,
                                   bubble->content.errorMessage.value_or("")});
    }
    // Catches a case that has stopped failing, for instance because an executor learned to handle
    // the input; its texts would otherwise be checked without covering the failure. A bubble
    // passes too, since ask and polish can show a failure in one and "transform: bubble" is an
    // ordinary answer.
    if (result->asFailure() == nullptr && result->asShowBubble() == nullptr) {
        ADD_FAILURE() << c.name << " (" << language << "): not a failure: " << result->message();
    }
    return texts;
}

const std::vector<Case>& cases() {
    using Kind = ActionKind;
    // Built on the first call and shared afterwards, so entries must not be changed by a run.
    // Texts that stand for the system's words are codes such as E2, E3 and E7. Lengths are chosen
    // to exceed a limit: 200 * 1024 gives a selection of 204,800 bytes, and 1,200 letters are more
    // than the 1,000 characters a QR code accepts.
    static const std::vector<Case> all{
        // Clipboard.
        {"clipboard: another kind", executorOf<&Rig::clipboardExecutor>, Kind::search, "x"},
        {"clipboard: nothing to copy", executorOf<&Rig::clipboardExecutor>, Kind::copy, "", {}, M::shift},
        {"clipboard: copy refused",
         executorOf<&Rig::clipboardExecutor>,
         Kind::copy,
         "x",
         {},
         M::shift,
         [](Rig& r) { r.clipboard.writesRefused = true; }},
        {"clipboard: nothing read",
         executorOf<&Rig::clipboardExecutor>,
         Kind::copy,
         "",
         {},
         {},
         [](Rig& r) {
             // Rig() names no program in front. Here one is added and its process id, 41, is made
             // the frontmost, so the copy has a program to deal with and still ends with nothing
             // read. Both lines must use the same id.
             r.workspace.addApplication(41, "org.example.editor");
             r.workspace.frontmostPID = 41;
         }},
        {"clipboard: nothing to paste", executorOf<&Rig::clipboardExecutor>, Kind::paste, "x", {}, M::shift},
        // No key may go where nothing says it means cut or paste.
        {"clipboard: no cut here",
         executorOf<&Rig::clipboardExecutor>,
         Kind::cut,
         "x",
         {},
         {},
         nullptr,
         std::nullopt,
         false},
        {"clipboard: nothing to cut", executorOf<&Rig::clipboardExecutor>, Kind::cut, ""},
        {"clipboard: no key cuts", executorOf<&Rig::clipboardExecutor>, Kind::cut, "x"},
        {"clipboard: no paste here",
         executorOf<&Rig::clipboardExecutor>,
         Kind::paste,
         "x",
         {},
         {},
         nullptr,
         std::nullopt,
         false},
        {"clipboard: no key pastes",
         executorOf<&Rig::clipboardExecutor>,
         Kind::paste,
         "x",
         {},
         M::shift,
         [](Rig& r) { ASSERT_TRUE(writePlainText(r.clipboard, "pasted")); }},
        // Custom actions.
        {"custom: another kind", executorOf<&Rig::customExecutor>, Kind::copy, "x"},
        {"custom: gone", executorOf<&Rig::customExecutor>, Kind::custom, "x", "nowhere"},
        {"custom: AppleScript", executorOf<&Rig::customExecutor>, Kind::custom, "x", "apple"},
        {"custom: shortcut", executorOf<&Rig::customExecutor>, Kind::custom, "x", "shortcut"},
        {"custom: bad address", executorOf<&Rig::customExecutor>, Kind::custom, "x", "link"},
        {"custom: empty script", executorOf<&Rig::customExecutor>, Kind::custom, "x", "empty"},
        {"custom: NUL", executorOf<&Rig::customExecutor>, Kind::custom, std::string("a\0b", 3), "script"},
        {"custom: unsafe template", executorOf<&Rig::customExecutor>, Kind::custom, "x", "unsafe"},
        {"custom: too long", executorOf<&Rig::customExecutor>, Kind::custom, std::string(200 * 1024, 'x'),
         "script"},
        {"custom: timed out",
         executorOf<&Rig::customExecutor>,
         Kind::custom,
         "x",
         "script",
         {},
         nullptr,
         ProcessRunResult{-1, "", "", true, std::nullopt}},
        {"custom: not started",
         executorOf<&Rig::customExecutor>,
         Kind::custom,
         "x",
         "script",
         {},
         nullptr,
         ProcessRunResult{-1, "", "", false, std::string("E2")}},
        {"custom: failed with words",
         executorOf<&Rig::customExecutor>,
         Kind::custom,
         "x",
         "script",
         {},
         nullptr,
         ProcessRunResult{3, "", "E3", false, std::nullopt}},
        {"custom: failed",
         executorOf<&Rig::customExecutor>,
         Kind::custom,
         "x",
         "script",
         {},
         nullptr,
         ProcessRunResult{3, "", "", false, std::nullopt}},
        {"Ruvo: no host", executorOf<&Rig::customExecutor>, Kind::ruvoRule, " "},
        {"Ruvo: not opened",
         executorOf<&Rig::customExecutor>,
         Kind::ruvoRule,
         "example.com",
         {},
         {},
         [](Rig& r) { r.opener.refuseAll = true; }},
        {"Pallido: no address",
         executorOf<&Rig::customExecutor>,
         Kind::pallidoSearch,
         "x",
         {},
         {},
         [](Rig& r) { r.config.ecosystem.pallidoBaseURL.clear(); }},
        {"Pallido: bad address", executorOf<&Rig::customExecutor>, Kind::pallidoSearch, "x"},
        {"Pallido: nothing to search",
         executorOf<&Rig::customExecutor>,
         Kind::pallidoSearch,
         " ",
         {},
         {},
         [](Rig& r) { r.config.ecosystem.pallidoBaseURL = "http://media"; }},
        {"Pallido: not opened",
         executorOf<&Rig::customExecutor>,
         Kind::pallidoSearch,
         "x",
         {},
         {},
         [](Rig& r) {
             // Replaces the ftp address from Rig(), which would be turned down first, so that the
             // request gets as far as the opener and fails there.
             r.config.ecosystem.pallidoBaseURL = "http://media";
             r.opener.refuseAll = true;
         }},
        // Dictionary.
        {"dictionary: nothing selected", executorOf<&Rig::dictionaryExecutor>, Kind::dictionary, " "},
        {"dictionary: nothing to copy",
         executorOf<&Rig::dictionaryExecutor>,
         Kind::dictionary,
         "zzqx",
         {},
         M::shift},
        {"dictionary: not opened",
         executorOf<&Rig::dictionaryExecutor>,
         Kind::dictionary,
         "zzqx",
         {},
         {},
         [](Rig& r) { r.opener.refuseAll = true; }},
        // Inline tools.
        {"tools: another kind", executorOf<&Rig::inlineExecutor>, Kind::copy, "x"},
        {"math: none", executorOf<&Rig::inlineExecutor>, Kind::math, "plain words"},
        {"math: copy refused",
         executorOf<&Rig::inlineExecutor>,
         Kind::math,
         "1+2",
         {},
         {},
         [](Rig& r) { r.clipboard.writesRefused = true; }},
        {"colour: none", executorOf<&Rig::inlineExecutor>, Kind::colorPreview, "plain words"},
        {"QR: nothing", executorOf<&Rig::inlineExecutor>, Kind::qrCode, " "},
        {"QR: too long", executorOf<&Rig::inlineExecutor>, Kind::qrCode, std::string(1200, 'q')},
        {"transform: nothing", executorOf<&Rig::inlineExecutor>, Kind::textTransform, " "},
        {"transform: does not apply", executorOf<&Rig::inlineExecutor>, Kind::textTransform, "not json",
         "jsonPretty"},
        {"transform: bubble", executorOf<&Rig::inlineExecutor>, Kind::textTransform, "Hello World"},
        // Links.
        {"link: none", executorOf<&Rig::linkExecutor>, Kind::openLink, "plain words"},
        {"link: not opened",
         executorOf<&Rig::linkExecutor>,
         Kind::openLink,
         "https://example.com",
         {},
         {},
         [](Rig& r) { r.opener.refuseAll = true; }},
        // Reminders.
        {"reminder: NUL", executorOf<&Rig::remindersExecutor>, Kind::reminders, std::string("a\0b", 3)},
        {"reminder: nothing", executorOf<&Rig::remindersExecutor>, Kind::reminders, " \n "},
        {"reminder: no service",
         executorOf<&Rig::remindersExecutor>,
         Kind::reminders,
         "Buy milk",
         {},
         {},
         [](Rig& r) { r.reminders.available = false; }},
        {"reminder: no access",
         executorOf<&Rig::remindersExecutor>,
         Kind::reminders,
         "Buy milk",
         {},
         {},
         [](Rig& r) { r.reminders.status = RemindersStore::Authorization::denied; }},
        {"reminder: asking failed",
         executorOf<&Rig::remindersExecutor>,
         Kind::reminders,
         "Buy milk",
         {},
         {},
         [](Rig& r) {
             // Access that is still undecided makes the executor ask for it. With the full access
             // set in Rig() the answer prepared on the next line would not be needed.
             r.reminders.status = RemindersStore::Authorization::notDetermined;
             // The request for access comes back as not granted and with an error, which is a
             // different failure from the plain denial in the case before.
             r.reminders.answer = {false, std::string("E7")};
         }},
        {"reminder: no list",
         executorOf<&Rig::remindersExecutor>,
         Kind::reminders,
         "Buy milk",
         {},
         {},
         [](Rig& r) { r.reminders.storeLists.clear(); }},
        {"reminder: service gone",
         executorOf<&Rig::remindersExecutor>,
         Kind::reminders,
         "Buy milk",
         {},
         {},
         [](Rig& r) {
             // Access and the list stay as Rig() left them, so the reminder reaches the save and
             // fails there. The empty detail means the sentence has to be the executor's own.
             r.reminders.saveError = {RemindersStore::SaveFailure::Reason::serviceGone, {}};
         }},
        {"reminder: too slow",
         executorOf<&Rig::remindersExecutor>,
         Kind::reminders,
         "Buy milk",
         {},
         {},
         [](Rig& r) {
             // The timeout is reported by the store as a reason, so the case does not depend on
             // how far run() moves the clock.
             r.reminders.saveError = {RemindersStore::SaveFailure::Reason::timedOut, {}};
         }},
        {"reminder: no helper",
         executorOf<&Rig::remindersExecutor>,
         Kind::reminders,
         "Buy milk",
         {},
         {},
         [](Rig& r) {
             // The detail carries the helper's name, which is the same in both languages and so
             // does not count as wording.
             r.reminders.saveError = {RemindersStore::SaveFailure::Reason::helperMissing, "glimmet-tasks"};
         }},
        // Files.
        {"reveal: nothing", executorOf<&Rig::revealExecutor>, Kind::revealInFileManager, "/nowhere/at/all"},
        {"reveal: no terminal", executorOf<&Rig::revealExecutor>, Kind::revealInFileManager, "/", "/",
         M::option},
        // Search.
        {"search: nothing", executorOf<&Rig::searchExecutor>, Kind::search, " "},
        {"search: bad template", executorOf<&Rig::searchExecutor>, Kind::search, "x"},
        // Spelling.
        {"spelling: no suggestion", executorOf<&Rig::spellingExecutor>, Kind::spelling, "word"},
        {"spelling: no key pastes", executorOf<&Rig::spellingExecutor>, Kind::spelling, "wrod", "word"},
        // Terminal.
        {"terminal: nothing", executorOf<&Rig::terminalExecutor>, Kind::terminal, " "},
        {"terminal: several lines typed",
         executorOf<&Rig::terminalExecutor>,
         Kind::terminal,
         "ls\npwd",
         {},
         M::option},
        {"terminal: none installed", executorOf<&Rig::terminalExecutor>, Kind::terminal, "ls"},
        {"terminal: kitty not installed",
         executorOf<&Rig::terminalExecutor>,
         Kind::terminal,
         "ls",
         {},
         {},
         [](Rig& r) { r.config.terminal.app = TerminalApp::kitty; }},
        {"terminal: Ghostty not installed",
         executorOf<&Rig::terminalExecutor>,
         Kind::terminal,
         "ls",
         {},
         {},
         [](Rig& r) { r.config.terminal.app = TerminalApp::ghostty; }},
        // Ask AI, polish and their hand-off.
        {"ask: nothing", executorOf<&Rig::askExecutor>, Kind::askAI, " "},
        {"ask: no template", executorOf<&Rig::askExecutor>, Kind::askAI, "x", "bare"},
        {"ask: bad template", executorOf<&Rig::askExecutor>, Kind::askAI, "x", "bad"},
        {"ask: not opened",
         executorOf<&Rig::askExecutor>,
         Kind::askAI,
         "x",
         "web",
         {},
         [](Rig& r) { r.opener.refuseAll = true; }},
        {"ask: copy refused", executorOf<&Rig::askExecutor>, Kind::askAI, "x", "web", M::option,
         [](Rig& r) { r.clipboard.writesRefused = true; }},
        {"ask: no program", executorOf<&Rig::askExecutor>, Kind::askAI, "x", "desktop"},
        {"ask: no keys where the focus is no text",
         executorOf<&Rig::askExecutor>,
         Kind::askAI,
         "x",
         "desktop",
         {},
         [](Rig& r) {
             // Makes the "desktop" target an installed program by using its bundle identifier.
             // Without this entry the case would end like "ask: no program", before the focus is
             // looked at.
             r.catalogue.entries.push_back(DesktopEntry{"org.example.nowhere", "Doubao", {}, {}, "doubao"});
             // The process id 600 ties the rest together: the running program, the window's owner
             // and the entry on the bus must all carry it, or the hand-off would be looking at
             // different programs.
             r.workspace.addApplication(600, "org.example.nowhere");
             WindowDescription window;
             window.ownerPID = 600;
             r.workspace.windows = std::vector<WindowDescription>{window};
             // Describes the focus in that program as "other", the state the case name calls no
             // text, so the hand-off has to answer with a failure instead of sending keys.
             r.bus.programs[600] = {"other", ProcessFacts{{.chromiumEngine = true}, {"doubao"}}};
         }},
        {"ask: inline answer failed", executorOf<&Rig::askExecutor>, Kind::askAI, "x", "inline", M::shift},
        {"ask: inline bubble failed", executorOf<&Rig::askExecutor>, Kind::askAI, "x", "inline"},
        {"polish: nothing", executorOf<&Rig::polishExecutor>, Kind::polish, " "},
        {"polish: failed",
         executorOf<&Rig::polishExecutor>,
         Kind::polish,
         "some text to polish",
         {},
         M::shift},
        {"polish: bubble failed", executorOf<&Rig::polishExecutor>, Kind::polish, "some text to polish"},
    };
    return all;
}

// Runs each case once per language and checks every text it returns. The checks are EXPECTs, so
// one wrong sentence does not hide the others, and the trace adds the case's name to each report.
TEST(ExecutorLanguagesTest, EveryFailureReadsInTheInterfacesLanguage) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const std::string& text : run(c, "en")) {
            EXPECT_FALSE(holdsChinese(text)) << "Chinese in the English interface: \"" << text << "\"";
        }
        // The number of words allowed depends on the text. "添加提醒事项失败：E7" holds Chinese, so only
        // two English words in a row count against it. A text with no Chinese at all, such as
        // "Could not add the reminder: E7", is searched for a single word and is reported.
        for (const std::string& text : run(c, "zh-Hans")) {
            // A Chinese sentence may name things in English; two words in a row that name nothing
            // are English wording.
            const auto phrase = englishPhraseIn(text, holdsChinese(text) ? 2 : 1);
            EXPECT_EQ(phrase, std::nullopt) << "English in the Chinese interface: \"" << text << "\"";
        }
    }
}

// The check itself finds what it looks for: a Chinese failure shown in English fails it, and so does
// an English sentence in Chinese.
TEST(ExecutorLanguagesTest, TheCheckSeesEitherScriptWhereItDoesNotBelong) {
    // Codes such as E7 must count for neither script, as they appear in the failures of both
    // languages.
    EXPECT_TRUE(holdsChinese("添加提醒事项失败：E7"));
    EXPECT_FALSE(holdsChinese("Could not add the reminder: E7"));
    EXPECT_NE(englishPhraseIn("Could not add the reminder: E7", 1), std::nullopt);
    // One program name inside a Chinese sentence stays below the limit of two words, which is why
    // the check above can let names through.
    EXPECT_EQ(englishPhraseIn("无法启动 Ghostty：程序未能启动", 2), std::nullopt);
}

}  // namespace
}  // namespace glimmet
