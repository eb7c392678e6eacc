/*
 * Maps each page of the main window to its stored name, one switch case per enumerator.
 */
#include "app/models/MainPage.h"

namespace glimmet {

std::string_view rawValue(MainPage page) {
    switch (page) {
        case MainPage::overview:
            return "overview";
        case MainPage::actions:
            return "actions";
        case MainPage::translate:
            return "translate";
        case MainPage::ai:
            return "ai";
        case MainPage::rules:
            return "rules";
        case MainPage::custom:
            return "custom";
        case MainPage::logs:
            return "logs";
        case MainPage::settings:
            return "settings";
    }
    // Reached only by a value outside the enumeration, which then reads as the overview page.
    return "overview";
}

}  // namespace glimmet
