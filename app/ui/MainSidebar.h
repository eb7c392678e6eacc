#pragma once

#include <memory>
#include <string_view>

#include "app/models/ControlSurface.h"
#include "app/models/MainPage.h"
#include "app/models/SurfaceTexts.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// The main window's left column: brand, engine status with the two trigger toggles and the
// Accessibility row, the page list and the footer with Settings and the version line.
class MainSidebar final : public RebuildingView {
  public:
    static constexpr int minimumColumnWidth = 228;
    static constexpr int idealColumnWidth = 248;
    static constexpr int maximumColumnWidth = 280;

    struct Entry {
        MainPage page;
        std::string_view titleKey;
        std::string_view symbol;
    };
    // The page list: the first five under "常用", the next two under "效率与工具", then Settings.
    static const std::array<Entry, 8>& entries();

    explicit MainSidebar(ControlSurface& surface, QWidget* parent = nullptr);

    // The badge beside the actions entry (the enabled action count).
    QString actionsBadgeText() const;

  protected:
    std::unique_ptr<QWidget> build() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    SurfaceTexts texts() const;
    void addNavButton(QBoxLayout& layout, const Entry& entry, const GlimmetTheme& theme);

    ControlSurface& surface_;
};

}  // namespace glimmet
