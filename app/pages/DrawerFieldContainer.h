#pragma once

#include <QLineEdit>
#include <optional>

#include "app/ui/GlimmetTheme.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// The framed box that holds a text field inside an option drawer; a fixed width, or the width its
// row leaves.
class DrawerFieldContainer final : public SurfacePlate {
  public:
    DrawerFieldContainer(const GlimmetTheme& theme, std::optional<int> width,
                         std::unique_ptr<QWidget> content);
};

// A frameless one-line field in the drawer's look.
std::unique_ptr<QLineEdit> makeDrawerLineEdit(const GlimmetTheme& theme, const QString& text,
                                              const QString& placeholder, bool monospaced);

}  // namespace glimmet
