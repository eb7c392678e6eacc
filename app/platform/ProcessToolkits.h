#pragma once

namespace glimmet {

// What the names of the libraries a process maps tell of the toolkit its windows are built on.
struct ProcessToolkits {
    // GTK 3 or 4, Qt 5 or 6.
    bool gtkOrQt = false;
    // Chromium's engine (a browser, an Electron or CEF program, Qt WebEngine), which maps GTK or Qt
    // as well but selects in pages of its own.
    bool chromiumEngine = false;

    // The toolkit's text widgets put every selection of visible text made with the mouse into
    // PRIMARY (checked with GTK 3, GTK 4, Qt 5 and Qt 6 entries; Chromium does not).
    bool claimsEverySelection() const { return gtkOrQt && !chromiumEngine; }
    bool operator==(const ProcessToolkits&) const = default;
};

}  // namespace glimmet
