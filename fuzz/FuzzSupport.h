#pragma once

// Shared by the fuzz targets: building Qt values from the fuzzer's bytes, a folder for files,
// the check that ends the run, showing what differed, when a property does not hold.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>

namespace fuzz {

// A string for a message: printable ASCII as it is, everything else as \uXXXX.
inline QByteArray shown(const QString& s) {
    QByteArray out = "\"";
    for (const QChar c : s) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\' && c != u'"')
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out + "\"";
}

inline QByteArray shown(const QByteArray& bytes) {
    return bytes.isNull() ? QByteArray("(none)") : bytes.toHex(' ');
}

inline QByteArray shown(const QStringList& list) {
    QByteArray out = "[";
    for (const QString& s : list)
        out += (out.size() > 1 ? ", " : "") + shown(s);
    return out + "]";
}

// Ends the run (libFuzzer keeps the input as a crash file) when `holds` is false.
inline void check(bool holds, const char* property, const QByteArray& detail = {}) {
    if (holds)
        return;
    std::fprintf(stderr, "property does not hold: %s\n%s\n", property, detail.constData());
    std::abort();
}

// `s` with each JIS and Microsoft twin (U+301C and U+FF5E, U+2212 and U+FF0D, ...) as one of the
// two: an encoding that holds only one form of a pair writes the other as it, so a character
// can read back as its twin.
inline QString foldedTwins(QString s) {
    static const std::pair<char16_t, char16_t> twins[] = {
        {u'\u301C', u'\uFF5E'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uFF0D'},
        {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'},
        {u'\u2014', u'\u2015'}, {u'\u00A6', u'\uFFE4'}};
    for (QChar& c : s)
        for (const auto& [jis, microsoft] : twins)
            if (c == QChar(microsoft))
                c = QChar(jis);
    return s;
}

inline QStringList foldedTwins(QStringList list) {
    for (QString& s : list)
        s = foldedTwins(s);
    return list;
}

// The characters (code points) of `s`, each as a string: an alphabet for textFrom.
inline QStringList characters(const QString& s) {
    QStringList out;
    for (const char32_t c : s.toUcs4())
        out << QString::fromUcs4(&c, 1);
    return out;
}

// Up to `maxLength` characters, each one of `alphabet` chosen by one byte of the input.
inline QString textFrom(FuzzedDataProvider& in, const QStringList& alphabet, size_t maxLength) {
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, maxLength);
    QString out;
    for (size_t i = 0; i < length && in.remaining_bytes() > 0; ++i)
        out += alphabet.at(in.ConsumeIntegralInRange<qsizetype>(0, alphabet.size() - 1));
    return out;
}

// One of the code pages users' desktops run in.
inline QByteArray systemPageFrom(FuzzedDataProvider& in) {
    static const QByteArray pages[] = {"UTF-8", "windows-31j", "EUC-JP"};
    return pages[in.ConsumeIntegralInRange<int>(0, 2)];
}

// A folder for the target's files, made once, inside $MARLUNE_FUZZ_SCRATCH when it is set
// (scripts/ci-fuzz.sh removes that folder, also after a target stopped at a failure), else on
// a memory file system when there is one, as the safe writes sync every file.
inline const QString& scratchFolder() {
    static const QString base = qEnvironmentVariableIsSet("MARLUNE_FUZZ_SCRATCH")
                                    ? qEnvironmentVariable("MARLUNE_FUZZ_SCRATCH")
                                : QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm")
                                                            : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/marlune-fuzz-XXXXXX"));
    static const QString path = dir.path();
    return path;
}

// The file's bytes; a null array when it is not there.
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    if (bytes.isNull())
        bytes = QByteArray(""); // there, and empty
    return bytes;
}

// Writes the bytes to the file, or removes the file when `bytes` is null.
inline void setFile(const QString& path, const QByteArray& bytes) {
    QFile::remove(path);
    if (bytes.isNull())
        return;
    QFile f(path);
    check(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size(),
          "the fuzz file is written");
}

} // namespace fuzz
