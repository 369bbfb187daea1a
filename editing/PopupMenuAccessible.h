#pragma once

// Makes every PopupMenu known to the accessibility tools as a pop-up menu whose children are
// its rows: menu items (with a press action) and separators. Idempotent.
void installPopupMenuAccessibility();
