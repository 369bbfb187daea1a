#pragma once

// Menu item arrays are indexed with 16-bit signed numbers: no item beyond this one exists.
constexpr int kMaxItemIndex = 32767;
