#include "tags/TagPlacement.h"

#include <cmath>

PopupPlace placeTagPopup(const PlacementInput& in) {
    // The top that puts the popup's lower edge on the caret line's upper edge; halves round to
    // the even neighbour (nearbyint under the default rounding mode).
    const double above = std::nearbyint(in.twipsPerPixelY * in.boxTop +
                                        in.twipsPerPixelY * in.caretY - in.popupHeight);
    PopupPlace place;
    // Below the line: the factor 20 is fixed, whatever the screen's twips per pixel.
    place.top = in.popupHeight < above ? above : above + in.popupHeight + 20.0 * in.fontHeight;
    place.left = in.twipsPerPixelX * in.boxLeft + in.twipsPerPixelX * in.caretX;
    return place;
}
