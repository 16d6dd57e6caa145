#pragma once

// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.

#include "DataMessageTable.h"

// The messages of the centre-display service that this service listens to.
namespace CenterDisplayServiceMessages {

constexpr std::uint32_t kSignature = 0x24973F7D;

constexpr DataMessageInfo kGUIOptions{0xB8C96D77, "GUIOptions", 185};
constexpr DataMessageInfo kGUIData{0xDACE4DA0, "GUIData", 88};
constexpr DataMessageInfo kGUIRunState{0xEA27E4B3, "GUIRunState", 37};

constexpr DataMessageInfo kMessages[] = {kGUIOptions, kGUIData, kGUIRunState};

constexpr DataElementInfo kGUI_language{kGUIOptions.number, 40, "GUI_language"};
constexpr DataElementInfo kGUI_navLanguage{kGUIOptions.number, 41, "GUI_navLanguage"};
constexpr DataElementInfo kGUI_logLocationData{kGUIOptions.number, 57, "GUI_logLocationData"};
constexpr DataElementInfo kGUI_navMountStatus{kGUIData.number, 27, "GUI_navMountStatus"};
constexpr DataElementInfo kGUI_audioReady{kGUIRunState.number, 0, "GUI_audioReady"};

constexpr DataElementInfo kElements[] = {kGUI_language, kGUI_navLanguage, kGUI_logLocationData, kGUI_navMountStatus,
                                         kGUI_audioReady};

} // namespace CenterDisplayServiceMessages
