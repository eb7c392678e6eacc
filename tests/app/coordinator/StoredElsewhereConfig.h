/*
 * Builds a configuration as another system would have stored it, for tests that load such settings
 * here. storedElsewhere() starts from the defaults and overwrites or extends single fields, with
 * storedAction() making the custom actions it appends. Whatever it does not touch keeps its
 * default value, so a change of the defaults changes this fixture too.
 */
#pragma once

#include <string>
#include <utility>

#include "core/config/AppConfig.h"

namespace glimmet::testing_support {

// Fills in the listed fields only and leaves the rest of the action at its defaults. The strings
// are taken by value and moved in, so literals and temporaries can both be passed.
inline CustomActionConfig storedAction(std::string id, std::string name, CustomActionExecutionKind kind,
                                       std::string iconName, std::string templateText) {
    CustomActionConfig action;
    action.id = std::move(id);
    action.name = std::move(name);
    action.iconName = std::move(iconName);
    action.executionKind = kind;
    action.template_ = std::move(templateText);
    return action;
}

// The settings another system wrote: its terminal, engine and hotkey labels, a reveal action,
// AppleScript and Shortcuts actions drawn with its symbols, its default rules by bundle
// identifier, and its desktop AI application as the active target.
inline AppConfig storedElsewhere() {
    AppConfig config = AppConfig::defaultConfig();
    config.terminal.app = TerminalApp::formerDefault;
    config.translate.engine = TranslationEngine::apertium;
    config.hotkey = {49, 2048, "⌥ Space"};
    config.paletteHotkey = {5, 256 | 2048, "⌥⌘G"};
    // The three actions are appended, so custom actions already in the defaults stay in front of
    // them.
    config.customActions.push_back(storedAction("script-1", "Notes", CustomActionExecutionKind::appleScript,
                                                "note.text", "tell application \"Notes\" to activate"));
    config.customActions.push_back(storedAction(
        "shortcut-1", "Quick Note", CustomActionExecutionKind::shortcut, "command", "Quick Note"));
    config.customActions.push_back(storedAction("shell-1", "Count", CustomActionExecutionKind::shell,
                                                "chevron.left.forwardslash.chevron.right", "wc -c"));
    // Assigned as a whole, unlike the actions above: rules from the default configuration do not
    // survive. The entries are identifiers of the other system and not executable names.
    config.rules.excludedBundleIDs = {"com.figma.Desktop",
                                      "com.parallels.desktop.console",
                                      "com.vmware.fusion",
                                      "com.utmapp.UTM",
                                      "org.virtualbox.app.VirtualBoxVM",
                                      "com.microsoft.rdc.macos",
                                      "com.apple.ScreenSharing",
                                      "com.teamviewer.TeamViewer",
                                      "com.philandro.anydesk",
                                      "tv.parsec.www",
                                      "com.p5sys.jump.mac.viewer",
                                      "com.apple.iphonesimulator",
                                      "com.adobe.Photoshop",
                                      "com.adobe.illustrator",
                                      "com.pixelmatorteam.pixelmator.x",
                                      "com.bohemiancoding.sketch3",
                                      "org.blenderfoundation.blender",
                                      "com.apple.Safari"};
    // Only the active ID is set; no target with this ID is added here, so whether it resolves
    // depends on the targets in the defaults.
    config.ai.askAI.activeTargetID = "chatgpt-desktop";
    return config;
}

}  // namespace glimmet::testing_support
