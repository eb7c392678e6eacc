#include "app/pages/PagePlaceholder.h"

#include "app/models/SurfaceTexts.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/MainSidebar.h"

namespace glimmet {

// A linear search; a page without a sidebar entry gets the fallback key at the end, so the result
// is not empty for it.
std::string_view mainPageTitleKey(MainPage page) {
    for (const auto& entry : MainSidebar::entries()) {
        if (entry.page == page) {
            return entry.titleKey;
        }
    }
    return "总览";
}

// A base constructor cannot reach this class's build(), so the first build is asked for here, once
// surface_ and page_ are set.
PagePlaceholder::PagePlaceholder(ControlSurface& surface, MainPage page, QWidget* parent)
    : RebuildingView(parent), surface_(surface), page_(page) {
    setObjectName(QStringLiteral("page.") + QString::fromUtf8(rawValue(page).data()));
    rebuildNow();
}

std::unique_ptr<QWidget> PagePlaceholder::build() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const SurfaceTexts texts(std::nullopt, surface_.config().language);
    auto root = std::make_unique<QWidget>();
    // The layout installs itself on root, which then owns it; release() prevents a second delete.
    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(root.get()).release();
    column.setContentsMargins(28, 24, 28, 24);
    column.setSpacing(6);
    addTo<SurfaceLabel>(column, QString::fromStdString(texts.key(mainPageTitleKey(page_))), 22, QFont::Bold,
                        theme.inkStrong())
        ->setObjectName(QStringLiteral("pageTitle"));
    addTo<SurfaceLabel>(column,
                        QString::fromStdString(texts.pair("此页面即将推出。", "This page is coming soon.")),
                        12, QFont::Normal, theme.muted());
    column.addStretch(1);
    return root;
}

}  // namespace glimmet
