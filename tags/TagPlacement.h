#pragma once

// Where the tag popup opens for a "<" typed in the editor: above the caret's line when the popup
// fits more than its own height below the top of the screen, otherwise below the line.

struct PopupPlace {
    double top = 0;  // outer top edge, twips
    double left = 0; // outer left edge, twips
};

struct PlacementInput {
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;
    int boxLeft = 0; // the editor's reference point on the screen, pixels
    int boxTop = 0;
    int caretX = 0; // the caret relative to that point, pixels
    int caretY = 0;
    double popupHeight = 0; // H: the popup's outer height, twips
    int fontHeight = 0;     // character height of the main window's font, pixels
};

PopupPlace placeTagPopup(const PlacementInput& in);
