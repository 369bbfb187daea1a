#pragma once

// For the targets that reach the text encodings.

#include "encoding/CodePage.h"
#include "FuzzSupport.h"

namespace fuzz {

// Builds what the first input would otherwise pay for, in LLVMFuzzerInitialize: the Japanese
// code pages' tables (made from iconv on first use: seconds under instrumentation and load)
// and the folder for the target's files. libFuzzer's per-input timeout then measures one input.
inline void prepareOnce() {
    const QString sample = QStringLiteral("<p>\u3042\u65e5\uff76\u301c\u2460</p>\r\n");
    for (const QByteArray page : {"UTF-8", "windows-31j", "EUC-JP"}) {
        const encodings::Encoded encoded = encodings::encode(sample, page);
        check(encoded.ok && encodings::decode(encoded.bytes, page).ok,
              "the code page's tables are built", page);
    }
    scratchFolder();
}

} // namespace fuzz
