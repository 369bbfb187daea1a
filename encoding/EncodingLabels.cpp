/*
 * Maps between the several names one encoding goes by, all of it driven by a single constant
 * table. A charset label from a page is turned into a code page name by searching the labels of
 * each row; that name is then the key with which the other lookups find the row again and hand
 * back its converter, its common name or its dialog text. Nothing is changed after start-up, so
 * the order of calls does not matter. A code page without a row is not an error: the lookups
 * answer it with its own name or with nothing.
 */
#include "encoding/EncodingLabels.h"

#include <algorithm>
#include <iterator>

namespace encodings {

namespace {

// One row of the table. The strings are kept apart because they differ where it matters:
// windows-31j is shown as Shift_JIS, and windows-1254 is listed as windows-1254 (ISO-8859-9) while
// its converter is ibm-5350_P100-1998.
struct Encoding {
    // The key of find(), compared byte for byte, so a new spelling here would leave a TextEncoding
    // that holds the old one without a row.
    const char* codePage;  // as a TextEncoding holds it
    const char* name;      // as users and pages know it
    const char* converter; // ICU's converter by its exact name; "" for none
    const char* listed;    // in the open dialog's list
    // Written in lower case, because codePageForLabel lowers what it is given and then compares
    // exactly; a capital letter here would make the label unreachable.
    std::initializer_list<const char*> labels;
};

// In the order the open dialog lists them. The labels are those of the WHATWG Encoding
// Standard, with a few more that Japanese pages use.
const Encoding kEncodings[] = {
    {"UTF-8",
     "UTF-8",
     "",
     "UTF-8",
     {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {"windows-31j",
     "Shift_JIS",
     "",
     "Shift_JIS",
     {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis",
      "cp932"}},
    {"EUC-JP",
     "EUC-JP",
     "",
     "EUC-JP",
     {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp", "eucjp", "euc-jp-ms", "eucjp-ms"}},
    {"UTF-16LE",
     "UTF-16LE",
     "",
     "UTF-16 LE",
     {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
    {"UTF-16BE", "UTF-16BE", "", "UTF-16 BE", {"unicodefffe", "utf-16be"}},
    {"windows-1252",
     "windows-1252",
     "ibm-5348_P100-1997",
     "windows-1252 (ISO-8859-1)",
     {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
      "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
      "us-ascii", "windows-1252", "x-cp1252"}},
    {"ISO-8859-2",
     "ISO-8859-2",
     "ibm-912_P100-1995",
     "ISO-8859-2",
     {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
      "iso_8859-2:1987", "l2", "latin2"}},
    {"ISO-8859-3",
     "ISO-8859-3",
     "ibm-913_P100-2000",
     "ISO-8859-3",
     {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
      "iso_8859-3:1988", "l3", "latin3"}},
    {"ISO-8859-4",
     "ISO-8859-4",
     "ibm-914_P100-1995",
     "ISO-8859-4",
     {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
      "iso_8859-4:1988", "l4", "latin4"}},
    {"ISO-8859-5",
     "ISO-8859-5",
     "ibm-915_P100-1995",
     "ISO-8859-5",
     {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
      "iso_8859-5", "iso_8859-5:1988"}},
    {"ISO-8859-6",
     "ISO-8859-6",
     "ibm-1089_P100-1995",
     "ISO-8859-6",
     {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
      "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
      "iso_8859-6", "iso_8859-6:1987"}},
    {"ISO-8859-7",
     "ISO-8859-7",
     "ibm-9005_X110-2007",
     "ISO-8859-7",
     {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
      "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    // ISO-8859-8-I differs only in the order text is shown in, which bytes do not carry.
    {"ISO-8859-8",
     "ISO-8859-8",
     "ibm-5012_P100-1999",
     "ISO-8859-8",
     {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
      "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual", "csiso88598i",
      "iso-8859-8-i", "logical"}},
    {"windows-1254",
     "windows-1254",
     "ibm-5350_P100-1998",
     "windows-1254 (ISO-8859-9)",
     {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
      "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
    {"ISO-8859-10",
     "ISO-8859-10",
     "iso-8859_10-1998",
     "ISO-8859-10",
     {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {"windows-874",
     "windows-874",
     "windows-874-2000",
     "windows-874 (ISO-8859-11)",
     {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {"ISO-8859-13",
     "ISO-8859-13",
     "ibm-921_P100-1995",
     "ISO-8859-13",
     {"iso-8859-13", "iso8859-13", "iso885913"}},
    {"ISO-8859-14",
     "ISO-8859-14",
     "iso-8859_14-1998",
     "ISO-8859-14",
     {"iso-8859-14", "iso8859-14", "iso885914"}},
    {"ISO-8859-15",
     "ISO-8859-15",
     "ibm-923_P100-1998",
     "ISO-8859-15",
     {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {"ISO-8859-16", "ISO-8859-16", "", "ISO-8859-16", {"iso-8859-16"}},
    // Browsers read GBK and GB2312 pages with the GB18030 decoder, which reads them all.
    {"GB18030",
     "GB18030",
     "gb18030",
     "GB18030 (GBK)",
     {"gb18030", "chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk",
      "iso-ir-58", "x-gbk"}},
    {"Big5",
     "Big5",
     "ibm-1375_P100-2008",
     "Big5",
     {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {"EUC-KR",
     "EUC-KR",
     "windows-949-2000",
     "EUC-KR",
     {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
      "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
};

// The row of a code page, or null when it has none. The match is exact in case and spelling: sjis
// is a label, not a code page, and finds nothing, so labels have to go through codePageForLabel
// first. The pointer is into the constant table and stays valid.
const Encoding* find(const QByteArray& codePage) {
    const auto it = std::find_if(std::begin(kEncodings), std::end(kEncodings),
                                 [&](const Encoding& e) { return codePage == e.codePage; });
    return it == std::end(kEncodings) ? nullptr : &*it;
}

} // namespace

QByteArray codePageForLabel(QByteArrayView label) {
    // For example Latin1 with a space on each side is trimmed and lowered to latin1, which stands
    // in the windows-1252 row.
    const QByteArray wanted = label.trimmed().toByteArray().toLower();
    if (wanted.isEmpty())
        return {};
    // Rows are tried in table order and the first match wins, so a label put under two rows would
    // belong to the upper one.
    for (const Encoding& e : kEncodings)
        for (const char* l : e.labels)
            if (wanted == l)
                return e.codePage;
    return {};
}

// A page without a row and a row without a converter give the same empty answer, so a caller
// cannot tell them apart by it.
QByteArray icuConverterFor(const QByteArray& codePage) {
    const Encoding* e = find(codePage);
    return e ? QByteArray(e->converter) : QByteArray();
}

QString encodingNameOf(const QByteArray& codePage) {
    const Encoding* e = find(codePage);
    return e ? QString::fromLatin1(e->name) : QString::fromLatin1(codePage);
}

// Follows the table row by row, so adding an encoding there also adds it here, at the same place.
QList<QByteArray> readableCodePages() {
    QList<QByteArray> pages;
    for (const Encoding& e : kEncodings)
        pages << e.codePage;
    return pages;
}

QString listedNameOf(const QByteArray& codePage) {
    const Encoding* e = find(codePage);
    return e ? QString::fromUtf8(e->listed) : QString::fromLatin1(codePage);
}

} // namespace encodings
