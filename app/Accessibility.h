#pragma once

// The roles and names that assistive technologies (AT-SPI through Qt) read for the program's
// windows: the tag popup is a window and the settings dialog a dialog, not plain panes, and
// the settings dialog's font list is named by its label. Installed once, by the main window.
void installAccessibility();
