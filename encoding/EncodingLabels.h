#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace encodings {

// The encodings a page is read and written in, each under the code page name a TextEncoding
// holds (and a journal records): "UTF-8", "UTF-16LE", "UTF-16BE", "windows-31j", "EUC-JP",
// "windows-1252", "ISO-8859-2" ... "ISO-8859-16" (but -1, -9, -11, -12), "windows-1254",
// "windows-874", "GB18030", "Big5", "EUC-KR".

// The code page a charset label names (a <meta> tag's, an XML declaration's), in any case and
// with spaces around it: every label browsers know for these encodings, where ISO-8859-1 and
// ASCII are windows-1252, ISO-8859-9 windows-1254, ISO-8859-11 windows-874 and GBK and GB2312
// GB18030, as browsers read them; "" for a label of another encoding or none.
QByteArray codePageForLabel(QByteArrayView label);

// The ICU converter that reads and writes a code page of the list beyond UTF-8, UTF-16 and
// the Japanese ones, by its exact name (a label opens an ambiguous or a narrower converter);
// "" for the others, and for ISO-8859-16, which Debian's ICU lacks.
QByteArray icuConverterFor(const QByteArray& codePage);

// The name users and pages know a code page by ("Shift_JIS" for windows-31j); the code page
// itself for one not in the list.
QString encodingNameOf(const QByteArray& codePage);

// The code pages a page can be read in, in the order the open dialog lists them, and the text
// it shows for each ("windows-1252 (ISO-8859-1)", "UTF-16 LE").
QList<QByteArray> readableCodePages();
QString listedNameOf(const QByteArray& codePage);

} // namespace encodings
