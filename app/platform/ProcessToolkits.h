#pragma once

namespace glimmet {

// What the names of the libraries a process maps tell of the toolkit its windows are built on.
struct ProcessToolkits {
    // GTK 3 or 4, Qt 5 or 6.
    bool gtkOrQt = false;
    // Chromium's engine (a browser, an Electron or CEF program, Qt WebEngine), which maps GTK or Qt
    // as well but selects in pages of its own.
    bool chromiumEngine = false;
    // Gecko (Firefox, Thunderbird).
    bool gecko = false;
    // LibreOffice's own toolkit, whichever desktop plugin draws it.
    bool libreOffice = false;
    // A terminal widget: VTE, qtermwidget or Konsole's part. Editors and file managers load one for
    // a terminal panel beside their text.
    bool terminalWidget = false;
    // WebKit (WebKitGTK, Qt WebKit): pages of its own inside a GTK or Qt program.
    bool webKit = false;

    // The toolkit's text widgets put every selection of visible text made with the mouse into
    // PRIMARY (checked with GTK 3, GTK 4, Qt 5 and Qt 6 entries; Chromium does not).
    bool claimsEverySelection() const { return gtkOrQt && !chromiumEngine; }
    // Its text widgets copy, cut and paste on Ctrl+C, Ctrl+X and Ctrl+V.
    // A hidden field's text never reaches PRIMARY: GTK puts its mask characters there, Qt nothing.
    // Web engines and LibreOffice are not known to keep it out.
    bool keepsHiddenTextOutOfPrimary() const {
        return gtkOrQt && !chromiumEngine && !gecko && !libreOffice && !webKit;
    }
    bool textTakesClipboardKeys() const { return gtkOrQt || chromiumEngine || gecko || libreOffice; }
    bool operator==(const ProcessToolkits&) const = default;
};

}  // namespace glimmet
