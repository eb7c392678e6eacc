#include <gtest/gtest.h>

#include "app/capture/ClipboardSnapshotter.h"
#include "app/executors/DictionaryExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeDictionaryLookup.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using M = ActionModifierState;

// GoogleTest builds a new fixture for each test, so definitions and clipboard changes do not leak
// from one test to the next, only between cases inside one test.
class DictionaryExecutorTest : public ::testing::Test {
  protected:
    DictionaryExecutorTest() {
        // A known starting text lets a test tell an untouched clipboard from one that was written
        // to.
        clipboard.items = {{{ClipboardSnapshotter::stringType, "before"}}};
        // One unbroken line with loose spaces around it, so the line structure seen in the bubble
        // has to come from the formatter.
        dictionary.definitions["run"] = "  run | rʌn | verb 1 move fast 2 manage noun an act of running\n";
        dictionary.definitions["word"] = "a unit of language";
    }

    // Runs the action to its end: the lookup on the worker, then the answer on the main thread.
    ActionExecutionResult run(std::string text, M modifiers = {},
                              std::optional<std::string> payload = std::nullopt,
                              std::string language = "zh-Hans") {
        ActionDescriptor action;
        action.kind = ActionKind::dictionary;
        action.payload = std::move(payload);
        SelectionContext context;
        context.text = std::move(text);
        AppConfig config;
        config.hapticFeedbackEnabled = true;
        config.language = std::move(language);
        std::optional<ActionExecutionResult> result;
        int completions = 0;
        // The callback writes to locals of this function by reference, so it must not be called
        // after run() has returned.
        executor.execute(ActionExecutionRequest{action, context, modifiers, config},
                         [&](ActionExecutionResult r) {
                             ++completions;
                             result = std::move(r);
                         });
        // A result that is already there means the action finished inside execute(), with no
        // lookup to step through.
        if (!result) {
            // A lookup: on the worker, then back on the main thread.
            queue.runAll();
            EXPECT_FALSE(result) << "the answer is handed back to the main thread";
            scheduler.runPosted();
        }
        // Catches an action that answers twice as well as one that never answers.
        EXPECT_EQ(completions, 1);
        // A missing answer becomes a failure result, so the caller's comparison reports a mismatch
        // instead of reading an empty optional.
        return result.value_or(ActionExecutionResult::failure("no result"));
    }

    FakeDictionaryLookup dictionary;
    ManualSerialQueue queue;
    VirtualScheduler scheduler;
    FakeURLOpener opener;
    FakeClipboard clipboard;
    FakeHapticPerformer haptic;
    // Declared last on purpose of order: members are built top to bottom and destroyed in reverse,
    // so the fakes exist before the executor is given them and outlive it.
    DictionaryExecutor executor{{dictionary, queue, scheduler, opener, clipboard, haptic}};
};

// A definition as a dictionary without entries of its own gives it: one entry of the whole answer.
DictionaryExecutor::Definition defined(const std::string& term, const std::string& text) {
    return {term, text, {{{}, {}, term, text}}};
}

// The title and source text are the term that was looked up, which can differ from the selection:
// with the payload "word" and "qwzx" selected, both read "word". The subtitle fits zh-Hans, the
// default language of run().
BubbleContent dictionaryBubble(const std::string& term, const std::string& body) {
    BubbleContent content;
    content.kind = BubbleContentKind::dictionary;
    content.title = term;
    content.subtitle = "系统词典";
    content.engineTag = "dictd";
    content.sourceText = term;
    content.bodyText = body;
    return content;
}

TEST_F(DictionaryExecutorTest, ResultTable) {
    // Traced from the stored line: the head up to the second bar turns bold, "verb" stays plain
    // because a numbered sense follows it, 1 and 2 start list lines, and "noun" with text after it
    // opens a bold paragraph.
    const std::string runBody =
        "**run | rʌn |**\n\nverb\n1. move fast\n2. manage\n\n**noun** an act of running";
    struct Case {
        const char* name;
        std::string text;
        M modifiers;
        std::optional<std::string> payload;
        bool openerRefuses;
        ActionExecutionResult expected;
        std::vector<std::string> opened;
        std::string clipboard;
        // In these rows a bubble or a success gives one haptic and a failure gives none.
        int haptics;
    };
    // In the Shift row the copied text has lost its bold marks and has a blank line between "verb"
    // and the list, so it differs from the bubble's body. In the row without a handler the link
    // still counts as requested, since the opener records it even when it refuses.
    const Case cases[] = {
        {"nothing selected",
         " \n\t",
         {},
         std::nullopt,
         false,
         ActionExecutionResult::failure("未选中可查询词典的词语"),
         {},
         "before",
         0},
        {"found",
         "  run\n",
         {},
         std::nullopt,
         false,
         ActionExecutionResult::showBubble(dictionaryBubble("run", runBody)),
         {},
         "before",
         1},
        {"shift, found: the definition as the bubble shows it, as plain text",
         "run",
         M::shift,
         std::nullopt,
         false,
         ActionExecutionResult::success("已复制词典释义"),
         {},
         "run | rʌn |\n\nverb\n\n1. move fast\n2. manage\n\nnoun an act of running",
         1},
        {"shift, nothing found",
         "qwzx",
         M::shift,
         std::nullopt,
         false,
         ActionExecutionResult::failure("系统词典未找到可复制的释义"),
         {},
         "before",
         0},
        {"nothing found, handler opened",
         "qwzx",
         {},
         std::nullopt,
         false,
         ActionExecutionResult::success("已在词典中打开"),
         {"dict://qwzx"},
         "before",
         1},
        {"nothing found, no handler",
         "qwzx",
         {},
         std::nullopt,
         true,
         ActionExecutionResult::failure("无法打开系统词典"),
         {"dict://qwzx"},
         "before",
         0},
        {"the payload wins",
         "qwzx",
         {},
         "word",
         false,
         ActionExecutionResult::showBubble(dictionaryBubble("word", "a unit of language")),
         {},
         "before",
         1},
        {"a payload of spaces falls back to the selection",
         "word",
         {},
         "   ",
         false,
         ActionExecutionResult::showBubble(dictionaryBubble("word", "a unit of language")),
         {},
         "before",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one set of fakes; without these resets a row would also see the links,
        // haptics and copied text of the rows before it.
        opener.requested.clear();
        opener.refuseAll = c.openerRefuses;
        haptic.count = 0;
        clipboard.items = {{{ClipboardSnapshotter::stringType, "before"}}};
        EXPECT_EQ(run(c.text, c.modifiers, c.payload), c.expected);
        EXPECT_EQ(opener.requested, c.opened);
        // Reads the clipboard back through the snapshotter, so what is compared is the plain text
        // a reader would get; no plain text at all counts as empty.
        EXPECT_EQ(ClipboardSnapshotter::readPlainText(*clipboard.beginReading({})).value_or(""), c.clipboard);
        EXPECT_EQ(haptic.count, c.haptics);
    }
}

TEST_F(DictionaryExecutorTest, LookupLimitsAndTheRetryWithoutPunctuation) {
    dictionary.definitions["hello, world"] = "never asked: too long";
    struct Case {
        const char* name;
        std::string text;
        std::optional<DictionaryExecutor::Definition> expected;
        // The terms sent to the dictionary, in order. This separates a term that was refused
        // unasked (empty list) from one that was asked and not found.
        std::vector<std::string> asked;
    };
    const std::string eighty(80, 'a');
    const std::string eightyOne(81, 'a');
    // The 81-character text and the one with a line break have definitions too, so a missing
    // result for them comes from the limit and not from an unknown word.
    dictionary.definitions[eighty] = "eighty";
    dictionary.definitions[eightyOne] = "never asked";
    dictionary.definitions["two\nlines"] = "never asked";
    // The term is asked as written first, then without the punctuation around it if that leaves a
    // different, non-empty term: "word," asks twice, "qwzx" once, and "?!" once because nothing
    // would remain. The result carries the term that matched, so "word," is reported as "word".
    const Case cases[] = {
        {"the word itself", "word", defined("word", "a unit of language"), {"word"}},
        {"a comma after the word", "word,", defined("word", "a unit of language"), {"word,", "word"}},
        {"quotes around it", "“word”!", defined("word", "a unit of language"), {"“word”!", "word"}},
        {"no entry either way", "qwzx.", std::nullopt, {"qwzx.", "qwzx"}},
        {"no second try without punctuation", "qwzx", std::nullopt, {"qwzx"}},
        {"only punctuation", "?!", std::nullopt, {"?!"}},
        {"80 characters", eighty, defined(eighty, "eighty"), {eighty}},
        {"81 characters", eightyOne, std::nullopt, {}},
        {"a line break", "two\nlines", std::nullopt, {}},
        {"a line separator", "two\u2028lines", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dictionary.looked.clear();
        EXPECT_EQ(DictionaryExecutor::lookup(dictionary, c.text), c.expected);
        EXPECT_EQ(dictionary.looked, c.asked);
    }
    // Counted in user-perceived characters: 80 accented letters are 160 scalars.
    std::string accented;
    for (int i = 0; i < 80; ++i) {
        // Each step adds one visible character made of two scalars and three UTF-8 bytes, so a
        // limit counted in either of those would refuse this text.
        accented += "e\u0301";
    }
    dictionary.definitions[accented] = "accents";
    EXPECT_EQ(DictionaryExecutor::lookupDefinition(dictionary, accented), "accents");
    EXPECT_EQ(DictionaryExecutor::lookupDefinition(dictionary, accented + "e"), std::nullopt);
    // A blank answer is no answer.
    dictionary.definitions["blank"] = " \n ";
    EXPECT_EQ(DictionaryExecutor::lookupDefinition(dictionary, "blank"), std::nullopt);
}

TEST_F(DictionaryExecutorTest, LongOrMultiLineSelectionsGoStraightToTheDictProgram) {
    // One character over the limit of 80, with a definition stored for it, so the empty lookup
    // record below shows that the length alone sent it to the link.
    const std::string longText = std::string(81, 'b');
    dictionary.definitions[longText] = "never asked";
    // The spaces around the selection are trimmed before the link is built; otherwise the link
    // would hold %20 at both ends.
    EXPECT_EQ(run(" " + longText + " "), ActionExecutionResult::success("已在词典中打开"));
    EXPECT_EQ(opener.requested, std::vector<std::string>{"dict://" + longText});
    EXPECT_TRUE(dictionary.looked.empty());

    opener.requested.clear();
    EXPECT_EQ(run("run\nfast"), ActionExecutionResult::success("已在词典中打开"));
    // A line break inside the text survives into the link, encoded as %0A.
    EXPECT_EQ(opener.requested, std::vector<std::string>{"dict://run%0Afast"});
    EXPECT_TRUE(dictionary.looked.empty());
}

TEST_F(DictionaryExecutorTest, DictLinksEncodeEverythingButLettersDigitsAndFourMarks) {
    struct Case {
        std::string query;
        // No value means there is no link to open, as for an empty query.
        std::optional<std::string> url;
    };
    // Letters and digits of any script stay readable, not just ASCII ones, and so do the marks - .
    // _ and ~. Other characters are encoded byte by byte from their UTF-8 form, so the single
    // emoji gives four %XX groups.
    const Case cases[] = {
        {"hello world", "dict://hello%20world"},
        {"a-b.c_d~e", "dict://a-b.c_d~e"},
        {"词典 ١٢٣ café", "dict://词典%20١٢٣%20café"},
        {"e\u0301", "dict://e\u0301"},  // a combining mark stays
        {"a/b?c#d&e=f%", "dict://a%2Fb%3Fc%23d%26e%3Df%25"},
        {"\"; rm -rf ~", "dict://%22%3B%20rm%20-rf%20~"},
        {"👍", "dict://%F0%9F%91%8D"},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(DictionaryExecutor::dictionaryURL(c.query), c.url);
    }
}

TEST(DictionaryDefinitionFormatTest, OneParagraphBecomesStructuredLines) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Several rows show when text is left alone: an answer that already has four lines keeps them,
    // so "b 1 x" is not split; the head turns bold only when text follows the second bar; and 10
    // does not start a sense, so "count 1 one 10 ten" breaks once, before the 1.
    const Case cases[] = {
        {"head, parts of speech and senses", "run | rʌn | verb 1 move fast 2 manage noun an act of running",
         "**run | rʌn |**\n\nverb\n1. move fast\n2. manage\n\n**noun** an act of running"},
        {"ten stays in the line", "count 1 one 10 ten", "count\n1. one 10 ten"},
        {"four lines stay as they are", "  a\nb 1 x\nc\nd  ", "a\nb 1 x\nc\nd"},
        {"carriage returns are line breaks", "a\r\nb\rc\nd", "a\nb\nc\nd"},
        {"bullets; the line trim takes a nested bullet's indent", "list • one • two ▪ inner",
         "list\n- one\n- two\n- inner"},
        {"a leading bullet", "• one", "- one"},
        {"circled numbers", "字①第一②第二", "字\n① 第一\n② 第二"},
        {"brackets start lines", "词【释义】〈书〉", "词\n【释义】\n〈书〉"},
        {"section words in capitals", "x ORIGIN from y PHRASES z", "x\n\n**ORIGIN** from y\n\n**PHRASES** z"},
        {"one bar only", "a | b", "a | b"},
        {"nothing after the second bar", "a | b |  ", "a | b |"},
        {"blank runs collapse", "a noun  noun b", "a\n\n**noun**\n\n**noun** b"},
        {"blank text is returned as it came", " \n ", " \n "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the same in each row and leaves no trace in the expected text.
        EXPECT_EQ(DictionaryExecutor::formatStructuredDefinition(c.input, "ignored"), c.expected);
    }
}

// dictd's GCIDE and WordNet entries each read as their dictionary prints them, apart by a divider;
// the header names the dictionary in the interface's language; Shift copies them as they read there,
// as plain text.
TEST_F(DictionaryExecutorTest, DictdEntriesShowInTheFormOfTheirDictionary) {
    // Three databases answer for one word. The third has a blank text, so it must add neither a
    // section nor a divider.
    dictionary.entryAnswers["harbor"] = {
        {"gcide", "The Collaborative International Dictionary of English v.0.48", "Harbor",
         "Harbor \\Har\"bor\\ (h[aum]r\"b[~e]r), n.\n   1. A refuge; a\n      shelter.\n      [1913 "
         "Webster]"},
        {"wn", "WordNet (r) 3.0 (2006)", "harbor", "    n 1: a sheltered port [syn: {seaport}, {harbor}]"},
        {"words", "Other words", "harbor", "  "},
    };
    const auto chinese = run("harbor");
    // Fatal, because the next line dereferences the pointer, which is null when the result is not
    // a bubble.
    ASSERT_TRUE(chinese.asShowBubble()) << chinese.logDescription();
    const BubbleContent& content = chinese.asShowBubble()->content;
    EXPECT_EQ(content.subtitle, "系统词典");
    // The hard line break inside "a\n      shelter" closes up to one space, the source tag goes,
    // and "harbor" drops out of the synonyms because it is the headword, which leaves just
    // "seaport".
    EXPECT_EQ(content.bodyText,
              "**Harbor** (här′bẽr) · *noun*\n\n1. A refuge; a shelter.\n\n---\n\n**harbor**\n\n*noun*\n\n"
              "1. a sheltered port · *Synonyms:* seaport");
    EXPECT_EQ(run("harbor", {}, std::nullopt, "en").asShowBubble()->content.subtitle, "Dictionary");
    // A language setting of spaces is treated like the Chinese default, not as an unknown language
    // with an empty label.
    EXPECT_EQ(run("harbor", {}, std::nullopt, "  ").asShowBubble()->content.subtitle, "系统词典");

    EXPECT_EQ(run("harbor", M::shift), ActionExecutionResult::success("已复制词典释义"));
    // In the copy the bold and italic marks are gone and the divider has shrunk to a blank line
    // between the two entries.
    EXPECT_EQ(ClipboardSnapshotter::readPlainText(*clipboard.beginReading({})).value_or(""),
              "Harbor (här′bẽr) · noun\n\n1. A refuge; a shelter.\n\nharbor\n\nnoun\n\n"
              "1. a sheltered port · Synonyms: seaport");
}

TEST_F(DictionaryExecutorTest, BadInputGivesAFailureOrAResultNeverACrash) {
    EXPECT_EQ(run("\xff\xfe"), ActionExecutionResult::success("已在词典中打开"));
    // Each invalid byte becomes one U+FFFD, which is EF BF BD in UTF-8, so two bytes give the
    // sequence twice.
    EXPECT_EQ(opener.requested.back(), "dict://%EF%BF%BD%EF%BF%BD");
    dictionary.definitions["bad"] = "a \xff definition";
    const auto bubble = run("bad");
    ASSERT_TRUE(bubble.asShowBubble());
    // The dictionary's answer is repaired in the same way as the selection, and the text around
    // the bad byte is kept.
    EXPECT_EQ(bubble.asShowBubble()->content.bodyText, "a \uFFFD definition");
    // The lookup of "bad" is still on record, so it has to go before the huge text can be shown to
    // cause none.
    dictionary.looked.clear();
    const std::string huge(3'000'000, 'x');
    EXPECT_TRUE(run(huge).asSuccess());
    EXPECT_TRUE(dictionary.looked.empty()) << "the huge text is never sent to the dictionary";
}

TEST_F(DictionaryExecutorTest, AnAnswerAfterTheExecutorIsGoneIsDropped) {
    // A separate executor on the heap, because the fixture's own one cannot be destroyed in the
    // middle of a test. run() is no help here either, as it would carry the action to its end.
    auto gone = std::make_unique<DictionaryExecutor>(
        DictionaryExecutor::Ports{dictionary, queue, scheduler, opener, clipboard, haptic});
    bool answered = false;
    ActionDescriptor action;
    action.kind = ActionKind::dictionary;
    SelectionContext context;
    context.text = "word";
    gone->execute(ActionExecutionRequest{action, context, {}, AppConfig{}},
                  [&](ActionExecutionResult) { answered = true; });
    // The order is the point: the worker finishes while the executor is alive, the executor goes,
    // and then the answer already posted to the main thread runs. "word" has a definition, so
    // without the drop the callback would be reached.
    queue.runAll();
    gone.reset();
    scheduler.runPosted();
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace glimmet
