/*
 * Checks a fontconfig configuration that leaves out font faces the windows don't draw. The fixture
 * links a fixed list of installed fonts into a temporary folder and writes a configuration file
 * naming only that folder, so the fonts of the machine play no part. Tests load that file through
 * the code under test, list the faces that remain, and in one case compare them with the same file
 * loaded without any added rules.
 */
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/linux/DrawnFontStyles.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// Faces of a desktop's fonts: Noto Sans in most widths and weights, a script's family with one
// face, DejaVu Sans with its extra light and condensed faces.
constexpr const char* kFaces[] = {
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Medium.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-SemiBold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Black.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Thin.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Light.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-ExtraBold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Condensed.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-CondensedBold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansMongolian-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
};

struct FontSetRelease {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// A fontconfig configuration naming only a folder of those faces.
class DrawnFontStylesTest : public ::testing::Test {
  protected:
    // Skips the test when a font is missing, since the expectations name exact faces. TearDown
    // runs after a skip too, so a half-filled folder is still removed.
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("drawn-font-styles-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "fonts");
        for (const char* face : kFaces) {
            if (!fs::exists(face)) {
                GTEST_SKIP() << face << " is not installed (scripts/deps installs it)";
            }
            // Links instead of copies; fontconfig reads the fonts through them.
            fs::create_symlink(face, folder_ / "fonts" / fs::path(face).filename());
        }
        configFile_ = (folder_ / "fonts.conf").string();
        // A cache folder of its own keeps the scan out of the user's font cache, and it goes away
        // with the rest.
        std::ofstream(configFile_) << "<?xml version=\"1.0\"?><fontconfig><dir>"
                                   << (folder_ / "fonts").string() << "</dir><cachedir>"
                                   << (folder_ / "cache").string() << "</cachedir></fontconfig>";
    }
    // The overload with an error code doesn't throw, so a failed clean-up can't fail a test.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Each face the configuration lists, as "family/style", the families, and the characters all
    // of them draw.
    struct Listing {
        std::set<std::string> faces;
        std::set<std::string> families;
        // Starts empty and takes in the characters of one face after the other.
        std::unique_ptr<FcCharSet, void (*)(FcCharSet*)> characters{FcCharSetCreate(), FcCharSetDestroy};
    };
    // An empty pattern matches every font of the configuration. The object set names the
    // properties to bring back; one left out of it would be missing from the results.
    static Listing list(FcConfig* config) {
        Listing listing;
        const std::unique_ptr<FcPattern, void (*)(FcPattern*)> pattern(FcPatternCreate(), FcPatternDestroy);
        const std::unique_ptr<FcObjectSet, void (*)(FcObjectSet*)> objects(
            FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_CHARSET, nullptr), FcObjectSetDestroy);
        const std::unique_ptr<FcFontSet, FontSetRelease> set(
            FcFontList(config, pattern.get(), objects.get()));
        for (int i = 0; set && i < set->nfont; ++i) {
            // These point into the font set and aren't freed here; names are copied and characters
            // merged before the set is released on return. Index 0 takes the first family and
            // style name, so a face with names in several languages is listed once.
            FcChar8* family = nullptr;
            FcChar8* style = nullptr;
            FcCharSet* characters = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
                FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style) == FcResultMatch) {
                const std::string name(reinterpret_cast<const char*>(family));
                listing.families.insert(name);
                listing.faces.insert(name + "/" + reinterpret_cast<const char*>(style));
            }
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch) {
                FcCharSetMerge(listing.characters.get(), characters, nullptr);
            }
        }
        return listing;
    }

    // The reference: the same file without the narrowing rules. Parsing only reads the
    // configuration; FcConfigBuildFonts then scans the folder for the fonts.
    DrawnFontStyles::Config unchanged() const {
        DrawnFontStyles::Config config(FcConfigCreate());
        FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(configFile_.c_str()), FcTrue);
        FcConfigBuildFonts(config.get());
        return config;
    }

    fs::path folder_;
    std::string configFile_;
};

TEST_F(DrawnFontStylesTest, OnlyTheWidthAndWeightsTheWindowsDrawStayAndEveryFamilyAndCharacterWithThem) {
    const DrawnFontStyles::Config config = DrawnFontStyles::configuration({}, configFile_);
    ASSERT_TRUE(config);
    const Listing narrowed = list(config.get());
    // The configuration is released at the end of this statement, which is fine because a Listing
    // holds copies.
    const Listing all = list(unchanged().get());
    // Makes sure that all 14 files were found and have different names; otherwise the comparison
    // below would prove less than it seems to.
    ASSERT_EQ(all.faces.size(), std::size(kFaces));

    // Seven of the 14 stay. Noto Sans loses Thin, Light, ExtraBold and its two condensed faces,
    // DejaVu Sans its extra light and condensed ones.
    EXPECT_EQ(narrowed.faces, (std::set<std::string>{
                                  "Noto Sans/Regular",
                                  "Noto Sans/Medium",
                                  "Noto Sans/SemiBold",
                                  "Noto Sans/Bold",
                                  "Noto Sans/Black",
                                  "Noto Sans Mongolian/Regular",
                                  "DejaVu Sans/Book",
                              }));
    EXPECT_EQ(narrowed.families, all.families);
    // The faces left out take no character with them, so no text loses its glyphs.
    EXPECT_TRUE(FcCharSetEqual(narrowed.characters.get(), all.characters.get()));
}

TEST_F(DrawnFontStylesTest, TheFamiliesNamedKeepEveryFace) {
    const DrawnFontStyles::Config config = DrawnFontStyles::configuration({"DejaVu Sans"}, configFile_);
    ASSERT_TRUE(config);
    const std::set<std::string> faces = list(config.get()).faces;
    for (const char* kept : {"DejaVu Sans/Book", "DejaVu Sans/ExtraLight", "DejaVu Sans/Condensed"}) {
        EXPECT_TRUE(faces.contains(kept)) << kept;
    }
    // Naming one family spares only that one; Noto Sans is narrowed as before.
    EXPECT_FALSE(faces.contains("Noto Sans/Light"));
    EXPECT_FALSE(faces.contains("Noto Sans/Condensed"));
}

TEST_F(DrawnFontStylesTest, AFamilyNameIsTextInTheRulesNeverMarkup) {
    // Pasted in as it is, this name would close its element and add /etc as a font folder.
    // Escaped, it stays the text of a family that no font has.
    const std::string rules = DrawnFontStyles::rules({"A</string><dir>/etc</dir> & \"B\""});
    EXPECT_EQ(rules.find("<dir>"), std::string::npos);
    EXPECT_NE(rules.find("A&lt;/string&gt;&lt;dir&gt;/etc&lt;/dir&gt; &amp; &quot;B&quot;"),
              std::string::npos);
    const DrawnFontStyles::Config config =
        DrawnFontStyles::configuration({"A</string><dir>/etc</dir> & \"B\""}, configFile_);
    ASSERT_TRUE(config);
    // The rules still load and the fonts are still found, so the odd name did not break the file.
    EXPECT_TRUE(list(config.get()).faces.contains("Noto Sans/Regular"));
}

}  // namespace
}  // namespace glimmet
