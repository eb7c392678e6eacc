#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/models/ControlSurface.h"
#include "app/models/MainPage.h"

namespace glimmet {

// Makes the widget of one page of the main window; called each time the page is selected, and
// the widget is destroyed when another page is.
using MainPageFactory = std::function<std::unique_ptr<QWidget>(ControlSurface&)>;

// The factory of a page: its own, or a placeholder for a page that has none yet.
MainPageFactory mainPageFactory(MainPage page);

}  // namespace glimmet
