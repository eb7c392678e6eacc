#include "app/models/SystemAppearanceMonitor.h"

namespace glimmet {

SystemAppearanceMonitor::SystemAppearanceMonitor(SystemAppearance& source) : source_(source) {
    source_.setOnChange([this] { emit changed(); });
}

SystemAppearanceMonitor::~SystemAppearanceMonitor() {
    source_.setOnChange({});
}

}  // namespace glimmet
