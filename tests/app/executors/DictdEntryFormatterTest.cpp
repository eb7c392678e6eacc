/*
 * Checks how DictdEntryFormatter turns raw dictd answers, in GCIDE and WordNet layout, into
 * Markdown. Longer entries come from text files under GLIMMET_DICTD_SAMPLES; they are formatted,
 * split at blank lines and compared as whole paragraphs, so a failure points at the paragraph that
 * changed. Short literals cover character codes, pronunciations, escaping, the choice of source
 * and broken input. One test also feeds the result to parseMarkdownBlocks, which ties the
 * formatter's output to what the Markdown reader makes of it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/executors/DictdEntryFormatter.h"
#include "core/text/MarkdownBlocks.h"

namespace glimmet {
namespace {

// A sample that cannot be opened yields empty text, which is reported here under its name. The
// check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value, so
// the caller goes on with an empty string.
std::string sample(const std::string& name) {
    std::ifstream file(std::string(GLIMMET_DICTD_SAMPLES) + "/" + name + ".txt");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

// Splits at each "\n\n" and always gives at least one element: empty text gives one empty
// paragraph, and text ending in a blank line gives an empty last one.
std::vector<std::string> paragraphs(const std::string& markdown) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= markdown.size()) {
        // The min turns npos into the text's size, so the last paragraph needs no separator after
        // it. For "a\n\nb" the ends are 1 and 4; start then becomes 6, past the size of 4, and the
        // loop stops.
        const auto end = std::min(markdown.find("\n\n", start), markdown.size());
        out.push_back(markdown.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Matches a paragraph as a whole: a sentence that got an extra label, or was merged with its
// neighbour, does not count as found.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::ranges::find(list, item) != list.end();
}

// Nothing of the database's own markup reaches the reader.
void expectNoMarkup(const std::string& formatted) {
    // Bracketed labels such as [Obs.] are missing from this list because the formatter keeps them.
    // "--" is in it, so this helper suits a single entry, not several joined by a "---" divider.
    for (const char* markup :
         {"{", "}", "[1913 Webster]", "[=", "[~", "[aum]", "[imac]", "\\Har", "--", "\n\n\n"}) {
        EXPECT_EQ(formatted.find(markup), std::string::npos) << markup << " in:\n" << formatted;
    }
    // Every paragraph is one line: the database's hard line breaks are gone.
    for (const std::string& paragraph : paragraphs(formatted)) {
        EXPECT_EQ(paragraph.find('\n'), std::string::npos) << paragraph;
    }
}

TEST(DictdEntryFormatterTest, AGcideEntryReadsAsADictionary) {
    const std::string formatted = DictdEntryFormatter::formatGcide(sample("gcide-harbor-noun"));
    expectNoMarkup(formatted);
    const auto lines = paragraphs(formatted);
    // Fatal, because the lines below index into the list and would read past its end if the entry
    // had collapsed into one paragraph.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "**Harbor** (här′bẽr) · *noun*");
    // The etymology is one long paragraph, so just its two ends are pinned; the ends also show
    // that it was not cut in two.
    EXPECT_TRUE(lines[1].starts_with("[Written also harbour.] [OE. herbor,")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("See Harry, 2d Bury, and cf. Harbinger.]")) << lines[1];
    EXPECT_TRUE(contains(lines,
                         "1. A station for rest and entertainment; a place of security and comfort; a "
                         "refuge; a shelter."));
    EXPECT_TRUE(contains(lines, "> [A grove] fair harbour that them seems. — Spenser."));
    EXPECT_TRUE(contains(lines, "> For harbor at a thousand doors they knocked. — Dryden."));
    EXPECT_TRUE(contains(lines, "2. Specif.: A lodging place; an inn. [Obs.] — Chaucer."));
    EXPECT_TRUE(contains(lines,
                         "4. A portion of a sea, a lake, or other large body of water, either landlocked "
                         "or artificially protected so as to be a place of safety for vessels in "
                         "stormy weather; a port or haven."));
    EXPECT_TRUE(contains(lines, "- **Harbor dues** (Naut.), fees paid for the use of a harbor."));
    EXPECT_TRUE(
        contains(lines, "- **Harbor watch**, a watch set when a vessel is in port; an anchor watch."));

    // The bubble's Markdown reads the senses as numbered items and the quotations as quotes.
    const auto blocks = parseMarkdownBlocks(formatted);
    // Numbered senses and "- " items share the kind bulletItem, so the marker tells them apart: a
    // plain item has "•", a numbered one has something else.
    const auto numbered = std::ranges::count_if(blocks, [](const MarkdownBlock& block) {
        return block.kind == MarkdownBlock::Kind::bulletItem && block.marker() != "•";
    });
    EXPECT_EQ(numbered, 5);
    EXPECT_EQ(std::ranges::count(blocks, MarkdownBlock::Kind::blockquote, &MarkdownBlock::kind), 2);
}

TEST(DictdEntryFormatterTest, GcideNotesQuotationsAndVerbForms) {
    struct Case {
        const char* sample;
        // Paragraphs that must each occur somewhere in the result. Their order and any further
        // paragraphs are not checked, so a sample may hold more than is listed here.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"gcide-color-noun",
         {"**Color** (kŭl′ẽr) · *noun*", "2. Any hue distinguished from white or black.",
          "> Give color to my pale cheek. — Shak.",
          "> They had let down the boat into the sea, under color as though they would have cast anchors out "
          "of the foreship. — Acts xxvii. 30.",
          "- **Color blindness**, total or partial inability to distinguish or recognize colors. See "
          "Daltonism."}},
        {"gcide-color-verb",
         {"**Color** · *transitive verb*", "[imp. & p. p. Colored; p. pr. & vb. n. Coloring.] [F. colorer.]",
          "> He colors the falsehood of Æneas by an express command from Jupiter to forsake the queen. — "
          "Dryden.",
          "3. To hide. [Obs.]"}},
        {"gcide-lighthouse",
         {"**Lighthouse** (līt′hous″) · *noun*",
          "pl. Lighthouses (līt′houz″ĕz). A tower or other building with a powerful light at top, erected at "
          "the entrance of a port, or at some important point on a coast, to serve as a guide to mariners at "
          "night; a pharos."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        const std::string formatted = DictdEntryFormatter::formatGcide(sample(c.sample));
        expectNoMarkup(formatted);
        const auto lines = paragraphs(formatted);
        for (const std::string& line : c.expected) {
            EXPECT_TRUE(contains(lines, line)) << line << "\nin:\n" << formatted;
        }
    }
    // Counts the paragraphs that open with the italic label, so a note that was dropped or run
    // into the sense before it changes the number.
    const auto notes = paragraphs(DictdEntryFormatter::formatGcide(sample("gcide-color-noun")));
    EXPECT_EQ(
        std::ranges::count_if(notes, [](const std::string& line) { return line.starts_with("*Note:* "); }),
        2);
}

TEST(DictdEntryFormatterTest, AWordNetEntryGroupsItsSensesByPartOfSpeech) {
    const std::string harbor = DictdEntryFormatter::formatWordNet("harbor", sample("wn-harbor"));
    expectNoMarkup(harbor);
    // Compares the complete list, which also fixes the order and rules out extra paragraphs.
    // Numbering starts again at 1 under each part of speech, and the headword itself is not listed
    // among its synonyms.
    EXPECT_EQ(
        paragraphs(harbor),
        (std::vector<std::string>{
            "**harbor**",
            "*noun*",
            "1. a sheltered port where ships can take on or discharge cargo · *Synonyms:* seaport, haven, "
            "harbour",
            "2. a place of refuge and comfort and security · *Synonyms:* harbour",
            "*verb*",
            "1. maintain (a theory, thoughts, or feelings); \"bear a grudge\"; \"entertain interesting "
            "notions\"; \"harbor a resentment\" · *Synonyms:* harbour, hold, entertain, nurse",
            "2. secretly shelter (as of fugitives or criminals) · *Synonyms:* harbour",
            "3. keep in one's possession; of animals · *Synonyms:* harbour",
            "4. hold back a thought or feeling about; \"She is harboring a grudge against him\" · "
            "*Synonyms:* harbour, shield",
        }));
    // A substring search pins one sense and leaves the rest of the entry open. Antonyms follow
    // synonyms in the same paragraph, behind a second "·".
    const std::string quickly = DictdEntryFormatter::formatWordNet("quickly", sample("wn-quickly"));
    EXPECT_NE(quickly.find("1. with rapid movements; \"he works quickly\" · *Synonyms:* rapidly, speedily, "
                           "chop-chop, apace · *Antonyms:* easy, slow, slowly, tardily"),
              std::string::npos)
        << quickly;
}

TEST(DictdEntryFormatterTest, CodesPronunciationsAndMarkupCharacters) {
    // Raw code on the left, expected text on the right. The accent may stand before or after its
    // letter, as in [^o] and [a^]. Brackets that match no code, such as [Obs.] or a lone "[", must
    // come back unchanged, since the same brackets also carry usage labels.
    const std::pair<const char*, const char*> codes[] = {
        {"h[aum]r", "här"},
        {"[=a]", "ā"},
        {"[a^]", "ă"},
        {"[^o]", "ô"},
        {"[.a]", "ȧ"},
        {"[~e]", "ẽ"},
        {"[\"o]", "ö"},
        {"['e]", "é"},
        {"[`e]", "è"},
        {"[*a]ker", "åker"},
        {"[,c]a", "ça"},
        {"[ae]on", "æon"},
        {"90[deg]", "90°"},
        {"[root]11", "√11"},
        {"[=oo]", "o͞o"},
        {"[oo^]", "o͝o"},
        {"[Obs.] [R.] [F.]", "[Obs.] [R.] [F.]"},
        {"[unknown code]", "[unknown code]"},
        {"[", "["},
        {"[imac]", "ī"},
    };
    for (const auto& [code, text] : codes) {
        EXPECT_EQ(DictdEntryFormatter::replaceGcideCodes(code), text) << code;
    }
    // Besides the bracket codes, a double quote becomes ′, a backquote becomes ″ and a star
    // becomes a hyphen: "[a^]d`" gives "ăd″" and "[-e]*n" gives "ē-n".
    EXPECT_EQ(DictdEntryFormatter::pronunciation("[a^]d`[-e]*n[a^]l\"j[i^]*[.a]"), "ăd″ē-năl′jĭ-ȧ");
    // Characters the bubble would read as emphasis or code stay characters.
    EXPECT_EQ(DictdEntryFormatter::formatGcide("A*b \\A*b\\, n.\n   snake_case and `x` and \\ and *y*"),
              "**A\\*b** · *noun*\n\nsnake\\_case and \\`x\\` and \\\\ and \\*y\\*");
    // A backquote closed by an apostrophe is a quotation here and becomes ‘good’, instead of being
    // escaped as in the GCIDE case above. The headline comes from the first argument, as the text
    // does not hold the word.
    EXPECT_EQ(DictdEntryFormatter::formatWordNet("good", "adv 1: (`good' is a variant)"),
              "**good**\n\n*adverb*\n\n1. (‘good’ is a variant)");
}

TEST(DictdEntryFormatterTest, TheSourceComesFromTheDatabase) {
    using S = DictdEntryFormatter::Source;
    // With an empty description the database name alone must decide. A name such as "words", which
    // fits neither dictionary, falls to other.
    EXPECT_EQ(DictdEntryFormatter::sourceOf("gcide", ""), S::gcide);
    EXPECT_EQ(DictdEntryFormatter::sourceOf("web1913",
                                            "The Collaborative International Dictionary of English v.0.48"),
              S::gcide);
    EXPECT_EQ(DictdEntryFormatter::sourceOf("wn", ""), S::wordNet);
    EXPECT_EQ(DictdEntryFormatter::sourceOf("wordnet", "WordNet (r) 3.0 (2006)"), S::wordNet);
    EXPECT_EQ(DictdEntryFormatter::sourceOf("words", "Glimmet test words"), S::other);
}

// Whatever comes in, something readable comes out, and nothing crashes.
TEST(DictdEntryFormatterTest, OddInputStaysText) {
    // Unclosed brackets, a backslash with no partner, markers with no text after them, and bytes
    // that are not valid UTF-8.
    for (const char* odd :
         {"", "\n\n", "\\", "Word \\", "{", "}", "[", "((", "\xff\xfe", "1. ", "(a) ", "   --"}) {
        EXPECT_NO_THROW(DictdEntryFormatter::formatGcide(odd)) << odd;
        EXPECT_NO_THROW(DictdEntryFormatter::formatWordNet("w", odd)) << odd;
    }
    // Empty input must not leave a headline of bare bold marks behind.
    EXPECT_EQ(DictdEntryFormatter::formatGcide(""), "");
}

}  // namespace
}  // namespace glimmet
