/*
 * Stores the published page before signalling, so a slot reads the new one.
 */
#include "app/models/MainWindowModel.h"

namespace glimmet {

void MainWindowModel::setSelectedPage(MainPage page) {
    if (page != selectedPage_) {
        selectedPage_ = page;
        emit selectedPageChanged();
    }
}

}  // namespace glimmet
