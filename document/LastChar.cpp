#include "document/LastChar.h"

int LastChar(const QString& Letters, const QString& Char) {
    if (Char.isEmpty())
        return 0;
    // The last start from which `Char` is found is the last occurrence, overlapping or not.
    return int(Letters.lastIndexOf(Char) + 1);
}
