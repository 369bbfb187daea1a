#pragma once

namespace platform {

// Maps the Windows face names that settings files carry ("ＭＳ ゴシック", "ＭＳ
// Ｐゴシック", "FixedSys", ...) to installed Japanese faces, so a stored name
// keeps working while the editor still reports the name the user chose.
void installFontSubstitutions();

} // namespace platform
