#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <map>

#include "app/pages/LogsPage.h"
#include "app/pages/MainWindow.h"
#include "app/pages/OverviewPage.h"
#include "app/pages/PagePlaceholder.h"
#include "app/pages/RulesPage.h"
#include "app/pages/SettingsPage.h"
#include "app/pages/TranslatePage.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetSidebarTogglePill.h"
#include "app/ui/MainSidebar.h"
#include "app/ui/NoticeToast.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/TrayPopover.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ScrollBarArrows.h"
#include "tests/app/ui/Contrast.h"
#include "tests/app/ui/WidgetPixels.h"

namespace glimmet {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class MainWindowTest : public ::testing::Test {
  protected:
    testing_support::FakeControlSurface surface;
};

TEST_F(MainWindowTest, AnEmptyNoticeShowsNoToastAndClosingTheToastClearsTheNotice) {
    MainWindow window(surface);
    window.show();
    surface.publishNotice(std::string());
    settle();
    EXPECT_EQ(window.toast(), nullptr);

    surface.publishNotice(std::string("已复制"));
    settle();
    ASSERT_NE(window.toast(), nullptr);
    EXPECT_TRUE(window.toast()->isVisible());
    EXPECT_EQ(window.toast()->text(), "已复制");
    QTest::mouseClick(window.toast()->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(surface.notice);
    EXPECT_EQ(window.toast(), nullptr);
    EXPECT_EQ(surface.calls, std::vector<std::string>{"clearNotice"});
}

TEST_F(MainWindowTest, AnEmptyErrorStillShowsTheAlertAndDismissingItClearsTheError) {
    surface.configValue.language = "en";
    MainWindow window(surface);
    window.show();
    surface.publishError(std::string());
    settle();
    ASSERT_NE(window.alert(), nullptr);
    EXPECT_TRUE(window.alert()->isVisible());
    EXPECT_EQ(window.alert()->informativeText(), "");
    auto* ok = window.alert()->findChild<QPushButton*>(QStringLiteral("errorAlertOK"));
    ASSERT_NE(ok, nullptr);
    ok->click();
    settle();
    EXPECT_FALSE(surface.error);
    EXPECT_EQ(window.alert(), nullptr);
}

TEST_F(MainWindowTest, KeepsItsMinimumSizeAndTheSidebarWithinItsBounds) {
    MainWindow window(surface);
    window.resize(400, 300);
    window.show();
    settle();
    EXPECT_GE(window.width(), 960);
    EXPECT_GE(window.height(), 600);
    EXPECT_EQ(window.sidebar().minimumWidth(), MainSidebar::minimumColumnWidth);
    EXPECT_EQ(window.sidebar().maximumWidth(), MainSidebar::maximumColumnWidth);
    window.resize(1600, 900);
    settle();
    EXPECT_LE(window.sidebar().width(), 280);
    EXPECT_GE(window.sidebar().width(), 228);
}

// A page just left waits for the next turn of the event loop; a window closed before that takes it
// along, so it never works on with the surface it showed.
TEST_F(MainWindowTest, APageJustLeftGoesWithTheWindow) {
    QPointer<QWidget> left;
    {
        MainWindow window(surface);
        window.show();
        settle();
        surface.publishPage(MainPage::logs);
        left = window.page();
        surface.publishPage(MainPage::rules);
        EXPECT_FALSE(left.isNull()) << "not in the middle of its own click";
    }
    EXPECT_TRUE(left.isNull());
}

// A closed window lets its page go with all it holds; shown again, it has the page it had, scrolled
// where it was. A page chosen while it was closed comes at its top.
TEST_F(MainWindowTest, AClosedWindowLetsItsPageGoAndShowsItAgainWhereItWas) {
    MainWindow window(surface);
    int released = 0;
    window.onPageReleased = [&released] { ++released; };
    window.resize(MainWindow::minimumWindowSize);
    window.move(150, 120);
    window.show();
    surface.publishPage(MainPage::settings);
    settle();
    const auto scrollBar = [&window]() -> QScrollBar* {
        auto* area = window.page() != nullptr ? window.page()->findChild<QScrollArea*>() : nullptr;
        return area != nullptr ? area->verticalScrollBar() : nullptr;
    };
    ASSERT_NE(scrollBar(), nullptr);
    ASSERT_GT(scrollBar()->maximum(), 200) << "the settings page scrolls at the window's smallest size";
    scrollBar()->setValue(200);
    const QPointer<QWidget> settings(window.page());

    window.close();
    settle();
    EXPECT_TRUE(settings.isNull()) << "the page went with the close";
    EXPECT_EQ(window.page(), nullptr);
    EXPECT_EQ(released, 1);

    window.show();
    settle();
    ASSERT_NE(dynamic_cast<SettingsPage*>(window.page()), nullptr);
    EXPECT_EQ(window.shownPage(), MainPage::settings);
    EXPECT_EQ(scrollBar()->value(), 200);
    EXPECT_EQ(window.pos(), QPoint(150, 120)) << "the window comes back where it was";

    window.close();
    settle();
    surface.publishPage(MainPage::translate);
    settle();
    EXPECT_EQ(window.page(), nullptr) << "nothing is built for a closed window";
    window.show();
    settle();
    ASSERT_NE(dynamic_cast<TranslatePage*>(window.page()), nullptr);
    ASSERT_GT(scrollBar()->maximum(), 0);
    EXPECT_EQ(scrollBar()->value(), 0) << "the settings page's place is not the translate page's";
    EXPECT_EQ(released, 2);

    // Shown again before the release: the page stays.
    const QPointer<QWidget> translate(window.page());
    window.close();
    window.show();
    settle();
    EXPECT_EQ(window.page(), translate.data());
    EXPECT_EQ(released, 2);
}

TEST_F(MainWindowTest, ThePageFollowsTheCoordinatorAndALeftPageIsDestroyed) {
    MainWindow window(surface);
    window.show();
    settle();
    ASSERT_NE(dynamic_cast<OverviewPage*>(window.page()), nullptr);
    const QPointer<QWidget> overview(window.page());

    surface.publishPage(MainPage::rules);
    settle();
    EXPECT_NE(dynamic_cast<RulesPage*>(window.page()), nullptr);
    EXPECT_TRUE(overview.isNull()) << "the page left is gone, with whatever it held";

    surface.publishPage(MainPage::logs);
    settle();
    EXPECT_NE(dynamic_cast<LogsPage*>(window.page()), nullptr);

    // The sidebar asks the coordinator; the coordinator's answer moves the page.
    auto* translate = window.sidebar().findChild<QAbstractButton*>(QStringLiteral("nav.translate"));
    ASSERT_NE(translate, nullptr);
    translate->click();
    settle();
    EXPECT_EQ(window.shownPage(), MainPage::translate);
    EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "selectPage:translate"), 1);

    // Choosing the selected entry asks again, so the page can refresh.
    window.sidebar().findChild<QAbstractButton*>(QStringLiteral("nav.translate"))->click();
    settle();
    EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "selectPage:translate"), 2);
}

// A page's scroll bar is drawn in the theme's colours: the style's own groove stayed light beside
// a dark page.
TEST_F(MainWindowTest, APagesScrollBarTakesTheThemesColours) {
    MainWindow window(surface);
    window.resize(900, 500);
    window.show();
    surface.publishPage(MainPage::translate);
    settle();
    const auto grooveLightness = [&] {
        auto* area = window.page()->findChild<QScrollArea*>();
        EXPECT_NE(area, nullptr);
        QScrollBar* bar = area != nullptr ? area->verticalScrollBar() : nullptr;
        if (bar == nullptr || !bar->isVisible()) {
            ADD_FAILURE() << "the translate page keeps its scroll bar shown";
            return -1;
        }
        // Beside the handle, which keeps a margin from the edge.
        return testing_support::renderedPixels(*bar).pixelColor(1, bar->height() - 2).lightness();
    };
    for (const bool dark : {true, false, true}) {
        glimmetAppearance(window, dark ? AppearanceScheme::dark : AppearanceScheme::light, "en",
                          SystemColorScheme::light, false);
        settle();
        const int lightness = grooveLightness();
        EXPECT_EQ(lightness < 60, dark) << lightness;
        EXPECT_EQ(lightness > 200, !dark) << lightness;
    }
    surface.publishPage(MainPage::settings);
    settle();
    auto* area = window.page()->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(
        area->verticalScrollBar()->styleSheet().contains(styleSheetColor(GlimmetTheme(true).canvas())))
        << "a page shown later is themed too";

    // A page that builds itself anew (the overview, at every change of the state) gets new bars:
    // they are themed too, not the style's arrowed ones at the window's edge.
    surface.publishPage(MainPage::overview);
    settle();
    const QScrollArea* before = window.page()->findChild<QScrollArea*>();
    surface.publish();
    settle();
    const QScrollArea* rebuilt = window.page()->findChild<QScrollArea*>();
    ASSERT_NE(rebuilt, nullptr);
    ASSERT_NE(rebuilt, before) << "the overview was built anew";
    for (QScrollBar* bar : {rebuilt->verticalScrollBar(), rebuilt->horizontalScrollBar()}) {
        EXPECT_TRUE(bar->styleSheet().contains(styleSheetColor(GlimmetTheme(true).canvas())));
        EXPECT_FALSE(testing_support::hasArrowButtons(*bar));
    }
}

TEST_F(MainWindowTest, TheActionsBadgeAndTheTogglesFollowThePublishedState) {
    MainWindow window(surface);
    window.show();
    settle();
    auto badge = [&] {
        auto* label = window.sidebar().findChild<QLabel*>(QStringLiteral("actionsBadgeText"));
        return label != nullptr ? label->text() : QString();
    };
    EXPECT_EQ(badge(), "7");
    surface.enabledCount = 0;
    surface.publish();
    settle();
    EXPECT_EQ(badge(), "0");

    auto* toggle = window.sidebar().findChild<GlimmetSidebarTogglePill*>(QStringLiteral("toggle.autoPopup"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    settle();
    EXPECT_EQ(surface.calls.back(), "toggleAutoPopup");
}

TEST_F(MainWindowTest, TheSidebarStatusPutsPausedBeforeMissingAccess) {
    surface.trusted = false;
    surface.configValue.triggerMode = TriggerMode::paused;
    MainWindow window(surface);
    settle();
    EXPECT_EQ(window.sidebar().findChild<QLabel*>(QStringLiteral("engineStatus"))->text(), "已暂停");
    EXPECT_NE(window.sidebar().findChild<QAbstractButton*>(QStringLiteral("authorize")), nullptr)
        << "the Accessibility row still offers the request";
}

TEST_F(MainWindowTest, TheOverviewShowsThePermissionCardOnlyWhileAccessIsMissing) {
    surface.trusted = false;
    surface.metricsValue.clipboardRestoreSuccessCount = 1;
    surface.metricsValue.clipboardRestoreTotalCount = 8;
    OverviewPage page(surface);
    page.resize(900, 800);
    page.rebuildNow();
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("permissionCard")), nullptr);
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("metric.2"))->text(), "13%");
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("engineStatus"))->text(), "等待授予辅助功能权限");

    auto* recheck = page.findChild<QAbstractButton*>(QStringLiteral("recheckAccessibility"));
    ASSERT_NE(recheck, nullptr);
    recheck->click();
    EXPECT_EQ(surface.calls,
              (std::vector<std::string>{"refreshPermissions", "showNotice:等待授予辅助功能权限"}));

    surface.trusted = true;
    surface.publish();
    settle();
    EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("permissionCard")), nullptr);
}

// Wayland keeps other programs' input out of reach: no grant can help, and the card says so.
TEST_F(MainWindowTest, InAWaylandSessionTheOverviewSaysCaptureNeedsX11) {
    surface.trusted = false;
    surface.blockedBySession = true;
    for (const auto& [language, needle] :
         {std::pair{"en", "Choose an X11 (Xorg) session"}, std::pair{"zh-Hans", "X11（Xorg）会话"}}) {
        surface.configValue.language = language;
        OverviewPage page(surface);
        page.resize(900, 800);
        page.rebuildNow();
        const auto* explanation = page.findChild<QLabel*>(QStringLiteral("permissionCard.explanation"));
        ASSERT_NE(explanation, nullptr) << language;
        EXPECT_TRUE(explanation->text().contains(QString::fromUtf8(needle)))
            << explanation->text().toStdString();
        EXPECT_EQ(page.findChild<QAbstractButton*>(QStringLiteral("requestAccessibility")), nullptr)
            << "a grant cannot help here";
    }
}

// In a Wayland session the sidebar, the popover and the settings page offer no grant that cannot
// help there and say what would; in an X11 session each offers it.
TEST_F(MainWindowTest, InAWaylandSessionNoSurfaceOffersAGrant) {
    surface.trusted = false;
    VirtualScheduler scheduler;
    for (const bool wayland : {true, false}) {
        for (const char* language : {"en", "zh-Hans"}) {
            SCOPED_TRACE(std::string(wayland ? "Wayland " : "X11 ") + language);
            surface.blockedBySession = wayland;
            surface.configValue.language = language;
            MainWindow window(surface);
            surface.publishPage(MainPage::settings);
            settle();
            const auto offered = [](const QWidget& root, const char* name) {
                return root.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr;
            };
            EXPECT_EQ(offered(window.sidebar(), "authorize"), !wayland);
            EXPECT_EQ(offered(window.sidebar(), "accessibilityNeedsX11"), wayland);
            EXPECT_EQ(offered(window, "settings.requestAccessibility"), !wayland);
            const auto* badgeWidget = dynamic_cast<const GlimmetBadge*>(
                window.findChild<QWidget*>(QStringLiteral("settings.accessibilityBadge")));
            ASSERT_NE(badgeWidget, nullptr);
            const QString badge = badgeWidget->text();
            EXPECT_EQ(badge.contains(QStringLiteral("X11")), wayland) << badge.toStdString();

            TrayPopover popover(surface, scheduler, nullptr);
            popover.rebuildNow();
            EXPECT_EQ(offered(popover, "grant"), !wayland);
            const auto* warning = popover.findChild<QLabel*>(QStringLiteral("accessibilityWarningText"));
            ASSERT_NE(warning, nullptr);
            EXPECT_EQ(warning->text().contains(QStringLiteral("X11")), wayland)
                << warning->text().toStdString();
            const auto* status = popover.findChild<QLabel*>(QStringLiteral("engineStatus"));
            EXPECT_EQ(status->text().contains(QStringLiteral("X11")), wayland)
                << status->text().toStdString();
        }
    }
}

// A notice of a failure wears a warning sign, any other the check mark.
TEST_F(MainWindowTest, AWarningNoticeWearsAWarningSignNotTheCheckMark) {
    MainWindow window(surface);
    window.show();
    for (const bool warning : {true, false}) {
        if (warning) {
            surface.showWarningNotice("无法写入剪贴板");
        } else {
            surface.showNotice("已复制");
        }
        settle();
        ASSERT_NE(window.toast(), nullptr);
        EXPECT_EQ(window.toast()->findChild<QWidget*>(QStringLiteral("noticeWarningMark")) != nullptr,
                  warning);
        EXPECT_EQ(window.toast()->findChild<QWidget*>(QStringLiteral("noticeCheckMark")) != nullptr,
                  !warning);
    }
}

// A warning that names what went wrong (the settings keys a start reset) shows whole over several
// lines; the toast is as tall as its lines, not one line cut short.
TEST_F(MainWindowTest, ALongWarningShowsWholeOverSeveralLines) {
    MainWindow window(surface);
    window.show();
    const std::string warning =
        "Some settings could not be read and went back to their defaults: hotkey.key, "
        "triggerMode, actions[3].enabled, askAI.targets. The file as it was is kept beside it as "
        "settings.json.unread.";
    surface.showWarningNotice(warning);
    settle();
    ASSERT_NE(window.toast(), nullptr);
    const auto* label = window.toast()->findChild<QLabel*>(QStringLiteral("noticeText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), warning) << "no word of the warning is cut";
    EXPECT_GE(label->height(), label->fontMetrics().lineSpacing() * 3)
        << "the warning is wrapped over the lines it needs";
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

// Seen from outside: the alert's path broke at a hyphen of a folder's name. It breaks only at the
// path's separators; the words are the error's.
TEST_F(MainWindowTest, AnErrorAlertsPathBreaksAtItsSeparators) {
    surface.configValue.language = "en";
    MainWindow window(surface);
    window.show();
    const QString error =
        QStringLiteral("Could not replace /tmp/control-shots-GyzZIc/config.json: Is a directory.");
    surface.publishError(error.toStdString());
    settle();
    ASSERT_NE(window.alert(), nullptr);
    const QString shown = window.alert()->informativeText();
    EXPECT_EQ(QString(shown).remove(QChar(0x200B)).remove(QChar(0x2060)), error);
    EXPECT_TRUE(shown.contains(QStringLiteral("GyzZIc/") + QChar(0x200B) + QStringLiteral("config.json")));
    EXPECT_TRUE(shown.contains(QStringLiteral("control-") + QChar(0x2060) + QStringLiteral("shots-")));
}

// Seen from outside: the warning that names the settings a start reset read #123645 on #15242B in
// the dark scheme (the toast was made before its window took the scheme, on a card the page showed
// through), and its path broke right after the leading "/". Made as at a start, before the window
// takes its scheme, the warning's text stands out from an opaque ground in both schemes and both
// languages.
TEST_F(MainWindowTest, TheSettingsWarningIsReadableInBothSchemesAndItsPathBreaksAtSeparators) {
    using testing_support::contrastRatio;
    const QString path = QStringLiteral("/home/someone/.config/glimmet/settings.unread-20261218.json");
    struct Case {
        const char* language;
        QString warning;
    };
    const Case cases[] = {
        {"zh-Hans", QStringLiteral("设置文件中有 2 项无法读取，已恢复为默认值：hotkey.key, triggerMode。"
                                   "其余设置均已保留，原文件已另存为：") +
                        path},
        {"en", QStringLiteral("2 settings of the settings file could not be read and took the default: "
                              "hotkey.key, triggerMode. Every other setting is kept; the file as written is "
                              "kept at ") +
                   path},
    };
    for (const Case& c : cases) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(c.language) + (dark ? " dark" : " light"));
            surface.configValue.language = c.language;
            surface.showWarningNotice(c.warning.toStdString());
            MainWindow window(surface);
            glimmetAppearance(window, dark ? AppearanceScheme::dark : AppearanceScheme::light, c.language,
                              SystemColorScheme::light, false);
            window.show();
            settle();
            NoticeToast* toast = window.toast();
            ASSERT_NE(toast, nullptr);
            const auto* label = toast->findChild<QLabel*>(QStringLiteral("noticeText"));
            ASSERT_NE(label, nullptr);

            // The ground beside the text, as the toast paints it alone: opaque.
            const QImage pixels = testing_support::renderedPixels(*toast);
            const QColor ground = pixels.pixelColor(label->x() - 4, label->geometry().center().y());
            EXPECT_EQ(ground.alpha(), 255) << "the page shows through the notice";
            EXPECT_EQ(ground.rgb(), (dark ? GlimmetTheme::dark() : GlimmetTheme::light()).surface().rgb());
            // The text: the colour it is drawn in, and the strongest of its painted pixels.
            EXPECT_GE(contrastRatio(label->palette().color(QPalette::WindowText), ground), 4.5);
            double strongest = 1;
            for (int y = label->y(); y < label->geometry().bottom(); ++y) {
                for (int x = label->x(); x < label->geometry().right(); ++x) {
                    const QColor pixel = pixels.pixelColor(x, y);
                    if (pixel.alpha() == 255) {
                        strongest = std::max(strongest, contrastRatio(pixel, ground));
                    }
                }
            }
            EXPECT_GE(strongest, 4.5);

            // At any width, a line ends inside the path only after one of its inner separators.
            const QString shown = label->text();
            const qsizetype start = shown.indexOf(QLatin1Char('/'));
            ASSERT_GE(start, 0);
            EXPECT_EQ(QString(shown).remove(QChar(0x200B)).remove(QChar(0x2060)), c.warning)
                << "nothing but break marks is added";
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            std::vector<int> widths{label->width()};
            for (int width = 240; width <= NoticeToast::maximumWidth - 80; width += 3) {
                widths.push_back(width);
            }
            for (const int width : widths) {
                QTextLayout layout(shown, label->font());
                layout.setTextOption(option);
                layout.beginLayout();
                std::vector<qsizetype> ends;
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(width);
                    ends.push_back(line.textStart() + line.textLength());
                }
                layout.endLayout();
                ends.pop_back();
                for (const qsizetype end : ends) {
                    if (end <= start || end >= shown.size()) {
                        continue;
                    }
                    QString before = shown.left(end);
                    while (before.endsWith(QChar(0x200B)) || before.endsWith(QChar(0x2060))) {
                        before.chop(1);
                    }
                    EXPECT_TRUE(before.endsWith(QLatin1Char('/')) && before.size() > start + 1)
                        << "width " << width << ": a line ends in the path at \""
                        << before.right(12).toStdString() << "\"";
                }
            }
            surface.notice.reset();
        }
    }
}

// The overview's alert cards (the grant, a taken hotkey), its status line and its rows' states
// read in both schemes: amber text on a light card was 2:1. Measured on the page as it paints.
TEST_F(MainWindowTest, TheOverviewsAlertsAndStatesAreReadableInBothSchemes) {
    using testing_support::composited;
    using testing_support::contrastRatio;
    surface.trusted = false;
    surface.hotkeyRefused = true;
    for (const char* language : {"zh-Hans", "en"}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(language) + (dark ? " dark" : " light"));
            surface.configValue.language = language;
            OverviewPage page(surface);
            glimmetAppearance(page, dark ? AppearanceScheme::dark : AppearanceScheme::light, language,
                              SystemColorScheme::light, false);
            page.resize(900, 1600);
            page.rebuildNow();
            settle();
            const QColor canvas = (dark ? GlimmetTheme::dark() : GlimmetTheme::light()).canvasWindowColor();
            const QImage pixels = testing_support::renderedPixels(page);
            std::vector<const QLabel*> labels;
            for (const char* card : {"permissionCard", "hotkeyTakenCard"}) {
                const auto* found = page.findChild<QWidget*>(QString::fromLatin1(card));
                ASSERT_NE(found, nullptr) << card;
                for (const QLabel* label : found->findChildren<QLabel*>()) {
                    labels.push_back(label);
                }
            }
            labels.push_back(page.findChild<QLabel*>(QStringLiteral("engineStatus")));
            for (const QLabel* label : page.findChildren<QLabel*>(QStringLiteral("trailing"))) {
                labels.push_back(label);
            }
            int measured = 0;
            for (const QLabel* label : labels) {
                ASSERT_NE(label, nullptr);
                if (label->text().isEmpty() || !label->isVisibleTo(&page)) {
                    continue;
                }
                const QRect area(label->mapTo(&page, QPoint(0, 0)), label->size());
                // The ground is the colour most of the label's area shows; the text its strongest pixel.
                std::map<QRgb, int> counts;
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    for (int x = area.left(); x <= area.right(); ++x) {
                        ++counts[composited(pixels.pixelColor(x, y), canvas).rgb()];
                    }
                }
                const QColor ground(
                    std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                    })->first);
                double strongest = 1;
                for (const auto& [rgb, count] : counts) {
                    strongest = std::max(strongest, contrastRatio(QColor(rgb), ground));
                }
                EXPECT_GE(strongest, 4.5)
                    << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
                ++measured;
            }
            EXPECT_GE(measured, 6);
        }
    }
}

// A hotkey the desktop refused is said on the overview, which offers to record another.
TEST_F(MainWindowTest, TheOverviewSaysWhichHotkeyIsTakenAndOffersAnother) {
    surface.configValue.language = "en";
    surface.configValue.triggerMode = TriggerMode::hotkeyOnly;
    OverviewPage page(surface);
    page.resize(900, 800);
    page.rebuildNow();
    EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("hotkeyTakenCard")), nullptr);

    surface.hotkeyRefused = true;
    surface.publish();
    settle();
    const auto* explanation = page.findChild<QLabel*>(QStringLiteral("hotkeyTakenCard.explanation"));
    ASSERT_NE(explanation, nullptr);
    EXPECT_TRUE(explanation->text().startsWith(QStringLiteral("The trigger hotkey Ctrl+Alt+Space is taken")));
    EXPECT_TRUE(page.findChild<QLabel*>(QStringLiteral("engineStatus"))
                    ->text()
                    .endsWith(" · Ctrl+Alt+Space (taken)"));
    EXPECT_TRUE(
        page.findChild<QLabel*>(QStringLiteral("capsuleSummary"))->text().endsWith("Ctrl+Alt+Space (taken)"));
    page.findChild<QAbstractButton*>(QStringLiteral("recordAnotherHotkey"))->click();
    EXPECT_EQ(surface.calls.back(), "recordAnotherHotkey:main");

    // Only the palette's: the card speaks of it and records it.
    surface.hotkeyRefused = false;
    surface.paletteHotkeyRefused = true;
    surface.publish();
    settle();
    EXPECT_TRUE(page.findChild<QLabel*>(QStringLiteral("hotkeyTakenCard.explanation"))
                    ->text()
                    .startsWith(QStringLiteral("The command palette hotkey Ctrl+Alt+C is taken")));
    page.findChild<QAbstractButton*>(QStringLiteral("recordAnotherHotkey"))->click();
    EXPECT_EQ(surface.calls.back(), "recordAnotherHotkey:palette");
}

TEST_F(MainWindowTest, QuickRowsOpenTheirPages) {
    OverviewPage page(surface);
    page.rebuildNow();
    // Opening the overview asks the dictionary server again (off the main thread).
    EXPECT_EQ(surface.dictionaryRechecks, 1);
    const std::pair<const char*, const char*> rows[] = {
        {"quickRow.0", "selectPage:actions"},   {"quickRow.1", "selectPage:ai"},
        {"quickRow.2", "selectPage:translate"}, {"quickRow.3", "selectPage:actions"},
        {"quickRow.4", "selectPage:actions"},   {"quickRow.5", "selectPage:actions"}};
    for (const auto& [name, call] : rows) {
        auto* row = page.findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(row, nullptr) << name;
        row->click();
        EXPECT_EQ(surface.calls.back(), call);
    }
}

TEST_F(MainWindowTest, TheMetricsLayoutNarrowsWithTheWindow) {
    EXPECT_EQ(OverviewPage::metricsLayoutFor(800), OverviewPage::MetricsLayout::wide);
    EXPECT_EQ(OverviewPage::metricsLayoutFor(600), OverviewPage::MetricsLayout::medium);
    EXPECT_EQ(OverviewPage::metricsLayoutFor(400), OverviewPage::MetricsLayout::narrow);
}

TEST_F(MainWindowTest, AtItsMinimumSizeTheOverviewFitsItsWidthInBothLanguages) {
    for (const std::string language : {"zh-Hans", "en"}) {
        surface.configValue.language = language;
        MainWindow window(surface);
        window.resize(MainWindow::minimumWindowSize);
        window.show();
        settle();
        auto* page = dynamic_cast<OverviewPage*>(window.page());
        ASSERT_NE(page, nullptr) << language;
        auto* scroll = page->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr) << language;
        // Nothing is cut at the right edge: the content is laid out within the viewport.
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << language;
        // The summary cards' lines are whole, on as many lines as they need, never shortened.
        const auto details = page->findChildren<QLabel*>(QStringLiteral("summaryDetail"));
        EXPECT_EQ(details.size(), 3) << language;
        for (const QLabel* detail : details) {
            EXPECT_FALSE(detail->text().contains(QChar(0x2026))) << detail->text().toStdString();
            EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()))
                << detail->text().toStdString();
        }
    }
}

// A click that changes the page's state rebuilds it; the focus stays on the control clicked (now
// its rebuilt twin) instead of running down the window to the sidebar's pop-up pill, where Space
// would switch automatic pop-up off.
TEST_F(MainWindowTest, TheFocusStaysOnTheControlClickedWhenThePageIsRebuilt) {
    surface.configValue.language = "en";
    struct Click {
        MainPage page;
        const char* control;
    };
    const Click clicks[] = {
        {MainPage::actions, "configure.search"},
        {MainPage::actions, "configure.search"},  // and closing the drawer again
        {MainPage::actions, "moveDown.translate"},
        {MainPage::actions, "moveUp.translate"},
        {MainPage::custom, "template.github-code-search"},
    };
    MainWindow window(surface);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.control);
        surface.publishPage(click.page);
        settle();
        auto* control = window.page()->findChild<QAbstractButton*>(QString::fromLatin1(click.control));
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::MouseFocusReason);
        const QPointer<QWidget> clicked(control);
        QTest::mouseClick(control, Qt::LeftButton);
        settle();
        ASSERT_TRUE(clicked.isNull()) << "the page was not rebuilt";
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(window.page()->isAncestorOf(focused)) << focused->metaObject()->className();
        EXPECT_EQ(focused->objectName().toStdString(), click.control);
        const bool autoPopup = surface.configValue.autoPopupEnabled;
        QTest::keyClick(focused, Qt::Key_Space);
        settle();
        EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "toggleAutoPopup"), 0);
        EXPECT_EQ(surface.configValue.autoPopupEnabled, autoPopup);
        surface.calls.clear();
    }
}

// Another page shown while the keyboard is on the page that goes (a glimmet:// command, a tray
// tile) takes the keyboard to its own scrolling content: not to the next in the tab order, the
// sidebar's pop-up pill, where Space would switch automatic pop-up off. From the sidebar, the
// keyboard stays where the user took it.
TEST_F(MainWindowTest, APageShownUnderTheKeyboardTakesItToItsContent) {
    surface.configValue.language = "en";
    MainWindow window(surface);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const MainPage page : {MainPage::settings, MainPage::rules, MainPage::overview, MainPage::ai}) {
        SCOPED_TRACE(std::string(rawValue(page)));
        if (auto* control = window.page()->findChild<QAbstractButton*>()) {
            control->setFocus(Qt::TabFocusReason);
        }
        surface.publishPage(page);
        settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(window.page()->isAncestorOf(focused)) << focused->metaObject()->className();
        EXPECT_EQ(qobject_cast<QAbstractButton*>(focused), nullptr) << "a button Space would press";
        QTest::keyClick(focused, Qt::Key_Space);
        settle();
        EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "toggleAutoPopup"), 0);
    }
    auto* pill = window.findChild<GlimmetSidebarTogglePill*>();
    ASSERT_NE(pill, nullptr);
    pill->setFocus(Qt::TabFocusReason);
    surface.publishPage(MainPage::rules);
    settle();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(QApplication::focusWidget() == &window.sidebar() ||
                window.sidebar().isAncestorOf(QApplication::focusWidget()))
        << "the sidebar, rebuilt around it, keeps it";

    // A command that brings the window up takes the keyboard to the page's content.
    window.focusPageContent();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(window.page()->isAncestorOf(QApplication::focusWidget()));
}

// A window brought up by a command is shown before the window manager activates it; its pages,
// built anew meanwhile, keep the keyboard it will give to the page (not the sidebar's pill).
TEST_F(MainWindowTest, APageRebuiltBeforeItsWindowIsActiveKeepsTheKeyboardOnThePage) {
    MainWindow window(surface);
    window.show();
    // Another window has the keyboard: this one is shown but not active.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    settle();
    ASSERT_FALSE(window.isActiveWindow());
    for (const MainPage page : {MainPage::overview, MainPage::settings, MainPage::overview}) {
        SCOPED_TRACE(std::string(rawValue(page)));
        surface.publishPage(page);
        window.focusPageContent();
        settle();
        // The page builds itself again, as a state change makes it.
        surface.publish();
        settle();
        QWidget* focused = window.focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused == window.page() || window.page()->isAncestorOf(focused))
            << focused->metaObject()->className();
        EXPECT_EQ(qobject_cast<QAbstractButton*>(focused), nullptr) << "a button Space would press";
    }
}

TEST_F(MainWindowTest, StartingToRecordAHotkeyKeepsTheSettingsPageStill) {
    surface.configValue.language = "en";
    MainWindow window(surface);
    window.resize(960, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    surface.publishPage(MainPage::settings);
    settle();
    for (const char* name : {"settings.hotkey.record", "settings.paletteHotkey.record"}) {
        SCOPED_TRACE(name);
        auto* scroll = window.page()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        auto* record = window.page()->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(record, nullptr);
        // Read from further down the page, the row near the bottom of the window.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        scroll->ensureWidgetVisible(record, 50, 50);
        settle();
        const int position = scroll->verticalScrollBar()->value();
        ASSERT_GT(position, 0) << "the rows lie below the first screen";
        QTest::mouseClick(record, Qt::LeftButton);
        settle();
        EXPECT_EQ(scroll->verticalScrollBar()->value(), position);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), name);
        // Recording again stops it; the page stays where it is.
        QTest::mouseClick(window.page()->findChild<QAbstractButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
        settle();
        EXPECT_EQ(scroll->verticalScrollBar()->value(), position);
    }
}

}  // namespace
}  // namespace glimmet
