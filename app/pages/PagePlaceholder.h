#pragma once

#include "app/models/ControlSurface.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// Stands for a page whose widget comes later: its title and a line saying so.
class PagePlaceholder final : public RebuildingView {
  public:
    PagePlaceholder(ControlSurface& surface, MainPage page, QWidget* parent = nullptr);
    MainPage page() const { return page_; }

  protected:
    std::unique_ptr<QWidget> build() override;

  private:
    ControlSurface& surface_;
    MainPage page_;
};

// The title key of a page in the string tables.
std::string_view mainPageTitleKey(MainPage page);

}  // namespace glimmet
