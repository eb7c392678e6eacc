// Screenshots of the whole result bubble over a page of text on a real X server, for a person to
// look at: loading, streaming with the cursor, Markdown with a code block, QR code, colour swatch,
// transform, a dictionary entry from dictd (GCIDE and WordNet), an error with retry and translation headers
// with short and long engine names, in Chinese and English, in the light and dark schemes, without a
// compositor (the window cut to the card) and with one (its shadow). Run through scripts/result-bubble-shots.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "app/chat/AIChatError.h"
#include "app/executors/DictionaryExecutor.h"
#include "app/panels/ResultBubblePanel.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "tests/desktop/ShotCompositor.h"
#include "tests/desktop/ShotKit.h"

namespace glimmet {
namespace {

BubbleContent shotContent(BubbleContentKind kind, const char* title, std::string body, bool loading) {
    BubbleContent content;
    content.kind = kind;
    content.title = title;
    content.bodyText = std::move(body);
    content.isLoading = loading;
    return content;
}

std::vector<std::pair<QString, BubbleContent>> shotStates(bool chinese) {
    std::vector<std::pair<QString, BubbleContent>> states;
    BubbleContent loading = shotContent(BubbleContentKind::translation, "翻译", "", true);
    loading.subtitle = "英语 → 中文";
    loading.engineTag = "DeepL";
    loading.targetLanguageCode = "zh-Hans";
    loading.canReplaceOriginal = true;
    states.emplace_back("loading", loading);

    BubbleContent streaming = shotContent(BubbleContentKind::aiAnswer, "AI 解释", "", true);
    streaming.engineTag = "gpt-4o-mini";
    streaming.bodyText =
        "This function reads the file line by line and keeps a running count of the words it has "
        "seen. \x1b[31mEscape codes\x1b[0m from a terminal are not drawn.\n第二段：流式文本逐步出现";
    states.emplace_back("streaming", streaming);

    BubbleContent markdown = streaming;
    markdown.isLoading = false;
    markdown.bodyText =
        "## Reading a file\n\nUse **`std::ifstream`** and read it *line by line*.\n\n- Open the stream\n"
        "- Check `good()`\n\n```cpp\nstd::ifstream in(\"notes.txt\");\nfor (std::string line; "
        "std::getline(in, line);) {\n    std::cout << line << "
        "'\\n';\n}\n```\n中文段落：代码卡片可以一键复制。";
    states.emplace_back("markdown", markdown);

    BubbleContent qr = shotContent(BubbleContentKind::qrCode, "二维码", "https://example.com/glimmet", false);
    qr.qrPayload = qr.bodyText;
    states.emplace_back("qrcode", qr);

    BubbleContent swatch = shotContent(BubbleContentKind::colorSwatch, "颜色", "#26B8AB", false);
    swatch.detectedColor = DetectedColor{"#26B8AB", 0x26, 0xB8, 0xAB};
    states.emplace_back("swatch", swatch);

    BubbleContent transform =
        shotContent(BubbleContentKind::textTransform, "文本转换", "HELLO GLIMMET WORLD", false);
    transform.sourceText = "hello glimmet world";
    transform.selectedTransform = TextTransformKind::uppercase;
    transform.canReplaceOriginal = true;
    states.emplace_back("transform", transform);

    // A dictd answer as the executor formats it: saved answers of GCIDE and WordNet.
    const auto sample = [](const char* name) {
        std::ifstream file(std::string(GLIMMET_DICTD_SAMPLES) + "/" + name + ".txt");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    BubbleContent dictionary =
        shotContent(BubbleContentKind::dictionary, "harbor",
                    DictionaryExecutor::formatEntries(
                        {{"gcide", "The Collaborative International Dictionary of English v.0.48", "Harbor",
                          sample("gcide-harbor-noun")},
                         {"wn", "WordNet (r) 3.0 (2006)", "harbor", sample("wn-harbor")}},
                        "harbor"),
                    false);
    dictionary.subtitle = chinese ? "系统词典" : "Dictionary";
    dictionary.engineTag = "dictd";
    dictionary.sourceText = "harbor";
    states.emplace_back("dictionary", dictionary);

    BubbleContent error = shotContent(BubbleContentKind::translation, "翻译", "partial", false);
    error.subtitle = "英语 → 日语";
    error.targetLanguageCode = "ja";
    error.errorMessage = "翻译服务暂时不可用（HTTP 503）。请稍后重试。";
    states.emplace_back("error", error);
    // A Remind that failed, as the coordinator opens it: the reason under the action's name.
    BubbleContent remind =
        shotContent(BubbleContentKind::info, chinese ? "提醒事项" : "Reminders", "", false);
    remind.errorMessage = chinese
                              ? "桌面任务列表服务中还没有任务列表，请先在 Evolution 或 GNOME 待办中创建一个"
                              : "The desktop's task list service has no task list yet: create one in "
                                "Evolution or GNOME To Do first";
    states.emplace_back("reminders-failed", remind);
    // A polish without an AI key offers the AI page, not a retry.
    BubbleContent noKey =
        shotContent(BubbleContentKind::polish, chinese ? "Glimmet 润色" : "Glimmet Polish", "", false);
    noKey.subtitle = chinese ? "自然" : "Natural";
    noKey.polishStyle = PolishStyle::natural;
    noKey.errorMessage = AIChatError::missingAPIKey().description(chinese);
    noKey.errorOpensAISettings = true;
    states.emplace_back("polish-no-key", noKey);

    // The header as a streamed translation fills it: a short and a long engine name.
    BubbleContent headerShort =
        shotContent(BubbleContentKind::translation, chinese ? "Glimmet 即时翻译" : "Glimmet Translate",
                    "Hello, how are you today?", false);
    headerShort.subtitle = "简体中文 → English";
    headerShort.engineTag = "DeepL Free";
    headerShort.targetLanguageCode = "en";
    states.emplace_back("header-short", headerShort);
    BubbleContent headerLong = headerShort;
    headerLong.subtitle = "Português → 简体中文";
    headerLong.engineTag = "qwen2.5-72b-instruct-awq";
    headerLong.targetLanguageCode = "zh-Hans";
    headerLong.bodyText = "你好，今天过得怎么样？";
    states.emplace_back("header-long", headerLong);
    BubbleContent headerApertium = headerShort;
    headerApertium.subtitle = chinese ? "英语 → 简体中文" : "English → Simplified Chinese";
    headerApertium.engineTag = chinese ? "Apertium（本机）" : "Apertium (on-device)";
    headerApertium.targetLanguageCode = "zh-Hans";
    headerApertium.bodyText = "你好，今天过得怎么样？";
    states.emplace_back("header-apertium", headerApertium);

    // A polished text as the model writes it, in Markdown; and a one-word translation, in a card
    // of its own size.
    BubbleContent polish = shotContent(BubbleContentKind::polish, chinese ? "Glimmet 润色" : "Glimmet Polish",
                                       "- **First**, the point the text makes.\n- Then *the second*, in "
                                       "`plain` words.\n\n自然流畅，保留原意。",
                                       false);
    polish.subtitle = chinese ? "自然" : "Natural";
    polish.engineTag = "gpt-4o-mini";
    polish.polishStyle = PolishStyle::natural;
    polish.canReplaceOriginal = true;
    states.emplace_back("polish", polish);
    BubbleContent word =
        shotContent(BubbleContentKind::translation, chinese ? "翻译" : "Translate", "Hola", false);
    word.subtitle = "English → Español";
    word.engineTag = "Apertium (on-device)";
    word.targetLanguageCode = "es";
    states.emplace_back("translation-word", word);
    return states;
}

// A page of text under the bubble, as another program would show it.
class BubbleBackdrop final : public QWidget {
  public:
    BubbleBackdrop() : QWidget(nullptr, Qt::FramelessWindowHint) {}

    void setDark(bool dark) {
        dark_ = dark;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), dark_ ? QColor(30, 32, 36) : QColor(250, 250, 248));
        p.setPen(dark_ ? QColor(200, 200, 200) : QColor(60, 60, 60));
        QFont font = p.font();
        font.setPixelSize(15);
        p.setFont(font);
        for (int y = 12; y < height(); y += 22) {
            p.drawText(
                QRect(12, y, width() - 24, 22), Qt::AlignVCenter,
                "The quick brown fox jumps over the lazy dog. 选中的文字留在气泡之外。 The quick brown fox");
        }
    }

  private:
    bool dark_ = false;
};

// The shots asked for and those written.
struct Tally {
    int asked = 0;
    int saved = 0;
    void count(bool written) {
        ++asked;
        saved += written ? 1 : 0;
    }
};

void takeBubbleShots(const QString& folder, shots::ShotCompositor& compositor, bool composited,
                     Tally& tally) {
    QDir().mkpath(folder);
    BubbleBackdrop backdrop;
    // Short of the whole screen by a line: openbox raises an undecorated window of the screen's
    // size to the full-screen layer, above the bubble.
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(0, 0, 0, -1));
    backdrop.show();
    shots::settle(300);
    QtScheduler scheduler;
    QtScreenList screens;
    X11FloatingWindowSupport windowSupport;
    FakeSpeechSynthesizer synthesizer;
    FakeClipboard pasteboard;
    const auto defaults = standardUserDefaults();
    const auto controller =
        ResultBubblePanel::makeController(scheduler, screens, synthesizer, pasteboard, *defaults,
                                          &windowSupport, {}, nullptr, &compositor.monitor());
    auto& panel = static_cast<ResultBubblePanel&>(controller->panel());
    for (const char* language : {"zh-Hans", "en"}) {
        defaults->setString("glimmet.language", language);
        for (const bool dark : {false, true}) {
            panel.card().setDark(dark);
            backdrop.setDark(dark);
            for (const auto& [name, content] : shotStates(std::string_view(language) == "zh-Hans")) {
                controller->show(content, SelectionRect{300, 700, 80, 18}, std::nullopt, {});
                shots::settle(500);
                const QString path = QDir(folder).filePath(QStringLiteral("%1-%2-%3-%4.png")
                                                               .arg(name, language, dark ? "dark" : "light",
                                                                    shots::ShotCompositor::name(composited)));
                const QRect frame = panel.window().geometry().adjusted(-12, -12, 12, 12);
                tally.count(QGuiApplication::primaryScreen()
                                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                .save(path));
                std::printf("%s\n", qPrintable(path));
                if (name == QStringLiteral("dictionary")) {
                    // The entry as the window draws it, whatever stands above it on the screen.
                    const QString drawn =
                        QString(path).replace(QStringLiteral(".png"), QStringLiteral("-window.png"));
                    tally.count(panel.window().grab().save(drawn));
                }
                controller->dismiss(false);
                shots::settle(50);
            }
        }
    }
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots/result-bubble");
    glimmet::shots::ShotCompositor compositor;
    glimmet::Tally tally;
    for (const bool composited : {false, true}) {
        if (!compositor.set(composited)) {
            std::fprintf(stderr, "the compositor did not %s\n", composited ? "start" : "stop");
            return 1;
        }
        glimmet::takeBubbleShots(folder, compositor, composited, tally);
    }
    std::printf("%d of %d screenshots\n", tally.saved, tally.asked);
    return tally.saved == tally.asked ? 0 : 1;
}
