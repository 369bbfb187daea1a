#pragma once

#include <QStringList>

namespace platform {

// Maps the Windows face names that settings files carry ("ＭＳ ゴシック", "ＭＳ
// Ｐゴシック", "FixedSys", ...) to installed Japanese faces, so a stored name
// keeps working while the editor still reports the name the user chose.
void installFontSubstitutions();

// The screen's font families, followed by the Windows face names above whose stand-in is
// installed, so that a stored "ＭＳ ゴシック" can be chosen again.
QStringList screenFontFamilies();

} // namespace platform
