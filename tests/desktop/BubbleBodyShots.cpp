// Screenshots of the result bubble's bodies on a real X server, for a person to look at: the
// Markdown body with a code card, a QR code, a dark and a light swatch, the code card and a swatch
// after a copy the clipboard refused, and the transform body, in Chinese and English and in the
// light and dark schemes. Run through scripts/bubble-shots.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/panels/BubbleColorSwatchView.h"
#include "app/panels/BubbleKindMetrics.h"
#include "app/panels/BubbleMarkdownView.h"
#include "app/panels/BubbleQRCodeView.h"
#include "app/panels/BubbleTextTransformView.h"
#include "app/panels/MarkdownCodeBlockCard.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/linux/QtScheduler.h"
#include "tests/desktop/ShotKit.h"

namespace glimmet {
namespace {

// A plain stand-in for the card: its background and padding, with the body inside.
class ShotCard final : public QWidget {
  public:
    // The 16-pixel margins come out of the fixed width, so a body gets the card width less 32; the
    // height stays free for the layout or a later resize to set. A fractional width is cut, not
    // rounded.
    ShotCard(bool dark, double width) : dark_(dark) {
        layout_.setContentsMargins(16, 16, 16, 16);
        setLayout(&layout_);
        setFixedWidth(static_cast<int>(width));
    }
    // Adding the body to the layout makes the card its Qt parent, while the caller's unique_ptr
    // still owns it. The body must therefore be destroyed before the card, which holds as long as
    // the card is declared first.
    void setBody(QWidget& body) { layout_.addWidget(&body); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), dark_ ? QColor(24, 30, 35) : QColor(252, 253, 253));
    }

  private:
    bool dark_;
    QVBoxLayout layout_;
};

// The order of blocks matters to copyCodeCard. Counting from zero, the heading, the paragraph, two
// bullets, the numbered item, the quote and the rule take 0 to 6, so the code block is 7. A block
// added above it shifts that index.
const char* const shotMarkdown =
    "## Reading a file\n\nUse **`std::ifstream`** and read it *line by line*. See "
    "[the reference](https://en.cppreference.com).\n\n"
    "- Open the stream\n- Check `good()`\n10. Close it when done\n"
    "> Streams close themselves when they go out of scope.\n---\n"
    "```cpp\nstd::ifstream in(\"notes.txt\");\nfor (std::string line; std::getline(in, line);) {\n"
    "    std::cout << line << '\\n';  // a very long comment line that scrolls sideways instead of "
    "wrapping\n}\n```\n"
    "中文段落：代码卡片可以一键复制。";

// A press of the code card's copy button; its answer shows a moment later.
void copyCodeCard(QWidget& body) {
    // The cast is unchecked, so pass this only with a body made as a BubbleMarkdownView. When
    // there is no card at the index, nothing is pressed and the shot is still taken.
    if (auto* card = static_cast<BubbleMarkdownView&>(body).codeCard(7)) {
        card->copy();
    }
}

// A click on the swatch's RGB row.
void copySwatchRow(QWidget& body) {
    auto& swatch = static_cast<BubbleColorSwatchView&>(body);
    // The row's centre is in the swatch's own coordinates, and each event also needs it in global
    // ones. shoot calls this after the card has been shown and laid out.
    const QPointF at = swatch.rowRect(1).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, swatch.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&swatch, &press);
    // The last two button arguments differ from the press: the left button caused the event, but
    // none is held any more. sendEvent delivers at once, so events on the stack are fine.
    QMouseEvent release(QEvent::MouseButtonRelease, at, swatch.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&swatch, &release);
}

// Returns how many images were written, which main compares with the expected total. Each pass of
// the two loops produces one image per body.
int takeShots(const QString& folder) {
    QDir().mkpath(folder);
    // These three are declared ahead of the loops because views receive references to them, so
    // they must outlive every body.
    QtScheduler scheduler;
    FakeClipboard pasteboard;
    const auto defaults = standardUserDefaults();
    int saved = 0;
    for (const char* language : {"zh-Hans", "en"}) {
        // Set before this pass makes its bodies; both colour schemes then run under the same
        // language.
        defaults->setString("glimmet.language", language);
        for (const bool dark : {false, true}) {
            // Keeps the passes from overwriting one another: the QR code in English and dark is
            // saved as qrcode-en-dark.png.
            const QString suffix = QStringLiteral("%1-%2").arg(language, dark ? "dark" : "light");
            // Builds one body, shows it in a card and saves the picture. The optional prepare step
            // acts on the body once it is on screen, as a click would. Capturing by reference
            // works because each call finishes within the pass that made the lambda.
            const auto shoot = [&](const QString& name, BubbleContentKind kind,
                                   const std::function<std::unique_ptr<QWidget>()>& makeBody,
                                   const std::function<void(QWidget&)>& prepare = {}) {
                ShotCard card(dark, BubbleKindMetrics::forKind(kind).cardWidth);
                auto body = makeBody();
                card.setBody(*body);
                card.show();
                shots::settle(150);
                if (prepare) {
                    prepare(*body);
                    shots::settle(100);
                }
                // Fits the card's height to the body as it stands now, after prepare may have
                // changed it.
                card.adjustSize();
                shots::settle(100);
                const QString path = QDir(folder).filePath(name + "-" + suffix + ".png");
                // grab renders the widget itself, so other windows cannot cover it. A failed save
                // leaves the count short, though the path is printed either way.
                if (card.grab().save(path)) {
                    ++saved;
                }
                std::printf("%s\n", qPrintable(path));
            };
            const BubbleMarkdownView::Colors colors =
                dark ? BubbleMarkdownView::Colors{QColor(232, 240, 242), QColor(150, 165, 172),
                                                  QColor(38, 184, 171)}
                     : BubbleMarkdownView::Colors{QColor(18, 55, 71), QColor(96, 114, 124),
                                                  QColor(11, 140, 128)};
            shoot(
                "markdown", BubbleContentKind::aiAnswer,
                [&] {
                    auto view = std::make_unique<BubbleMarkdownView>(
                        colors, dark, [](const std::string&) { return true; }, scheduler);
                    view->setMarkdown(shotMarkdown);
                    return view;
                },
                copyCodeCard);
            {
                // A long answer cut at the rows a bubble holds: its last rows and the note.
                ShotCard card(dark, BubbleKindMetrics::forKind(BubbleContentKind::aiAnswer).cardWidth);
                // Done without shoot because this body has to be waited for, sized by hand and
                // cropped.
                auto view = std::make_unique<BubbleMarkdownView>(
                    colors, dark, [](const std::string&) { return true; }, scheduler);
                std::string answer;
                // The blank line after each sentence makes it a paragraph of its own, so the
                // answer has 40 more paragraphs than the row limit.
                for (std::size_t i = 0; i < BubbleMarkdownView::maxRows + 40; ++i) {
                    answer += "Paragraph " + std::to_string(i + 1) + " of a very long answer.\n\n";
                }
                view->setMarkdown(answer);
                card.setBody(*view);
                card.show();
                // Waits in steps of 10 up to 400 times, about four seconds at most, and leaves
                // early once the view is complete.
                for (int i = 0; i < 400 && !view->isComplete(); ++i) {
                    shots::settle(10);
                }
                // Taller than adjustSize lets a window be.
                card.resize(card.width(), card.sizeHint().height());
                shots::settle(100);
                const QString path = QDir(folder).filePath("markdown-cut-" + suffix + ".png");
                // Keeps only the bottom 160 pixels: for a card 1000 high, rows 840 to 999.
                if (card.grab(QRect(0, card.height() - 160, card.width(), 160)).save(path)) {
                    ++saved;
                }
                std::printf("%s\n", qPrintable(path));
            }
            shoot("qrcode", BubbleContentKind::qrCode, [&] {
                auto view = std::make_unique<BubbleQRCodeView>(pasteboard, scheduler, dark, [] {});
                view->setPayload(
                    "https://example.com/glimmet/a/path/that/is/rather/long?query=with-some-values");
                return view;
            });
            shoot("qrcode-failure", BubbleContentKind::qrCode, [&] {
                auto view = std::make_unique<BubbleQRCodeView>(pasteboard, scheduler, dark, [] {});
                // At 3001 bytes this is beyond the 2953 that the largest QR code holds in byte
                // mode, so no code can be made for it.
                view->setPayload(std::string(3000, 'x') + "\x01");
                return view;
            });
            shoot(
                "swatch-dark-colour", BubbleContentKind::colorSwatch,
                [&] {
                    // The text and the channels are given separately and must agree: 1F, 3A and 5F
                    // are 31, 58 and 95. The callback's true stands for a copy that worked.
                    return std::make_unique<BubbleColorSwatchView>(
                        DetectedColor{"#1F3A5F", 0x1F, 0x3A, 0x5F}, dark,
                        [](const std::string&) { return true; }, scheduler);
                },
                copySwatchRow);
            // A clipboard that refuses: the code card's button and the swatch's row say so.
            shoot(
                "markdown-copy-refused", BubbleContentKind::aiAnswer,
                [&] {
                    // Same text and colours as the first Markdown shot; only the callback's false
                    // differs, so the two pictures can be compared.
                    auto view = std::make_unique<BubbleMarkdownView>(
                        colors, dark, [](const std::string&) { return false; }, scheduler);
                    view->setMarkdown(shotMarkdown);
                    return view;
                },
                copyCodeCard);
            shoot(
                "swatch-copy-refused", BubbleContentKind::colorSwatch,
                [&] {
                    return std::make_unique<BubbleColorSwatchView>(
                        DetectedColor{"#1F3A5F", 0x1F, 0x3A, 0x5F}, dark,
                        [](const std::string&) { return false; }, scheduler);
                },
                copySwatchRow);
            shoot("swatch-light-colour", BubbleContentKind::colorSwatch, [&] {
                // The text has eight digits, but the channels cover just the first three pairs,
                // 246, 200 and 95. With no prepare step, the swatch is shown unclicked.
                return std::make_unique<BubbleColorSwatchView>(
                    DetectedColor{"#F6C85F80", 0xF6, 0xC8, 0x5F}, dark,
                    [](const std::string&) { return true; }, scheduler);
            });
            shoot("transform", BubbleContentKind::textTransform, [&] {
                auto view =
                    std::make_unique<BubbleTextTransformView>(*defaults, dark, [](TextTransformKind) {});
                // Both texts are supplied here ready-made. The Chinese line is the same in each,
                // since it has no letter case.
                view->setContent("hello glimmet world\n你好 世界", "HELLO GLIMMET WORLD\n你好 世界",
                                 TextTransformKind::uppercase);
                return view;
            });
        }
    }
    return saved;
}

}  // namespace
}  // namespace glimmet

// Takes an optional output folder, by default one relative to the working directory. The exit
// status is 0 only if every image was saved, so a calling script can notice a missing one.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots/bubble");
    const int saved = glimmet::takeShots(folder);
    std::printf("%d screenshots\n", saved);
    // Nine bodies, each in two languages and two schemes.
    return saved == 36 ? 0 : 1;
}
