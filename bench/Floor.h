#pragma once

// What the machine itself takes for the work the file benchmarks time, measured in the same
// run: reading a file, decoding and encoding text with the libraries' own converters (Qt's
// UTF-8, glibc's iconv), a plain loop over the bytes, writing a file and syncing it.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <iconv.h>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace machine {

// Every large block from a fresh mapping, as in a program just started: without this the
// allocator keeps freed blocks in its heap, and a run after the first finds its memory there,
// already mapped.
inline void freshMemory() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

// Keeps a result from being optimised away.
inline void keep(qsizetype value) {
    static volatile qsizetype sink = 0;
    sink = sink + value;
}

// The median of `runs` timings of `work` (ms), after one run that warms the caches.
inline double median(int runs, const std::function<void()>& work) {
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The file read through, as cat reads it: into one buffer of 128 KB, again and again. Its
// size.
inline qsizetype readThrough(const QByteArray& path) {
    std::vector<char> buffer(128 * 1024);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    qsizetype total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    return total;
}

// The file read whole with read(2), into a buffer of its size.
inline QByteArray readFile(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    bytes.resize(qsizetype(size));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

// The line ends and the characters of UTF-8 bytes, one byte at a time (a C loop any program
// reading the file must at least match).
inline qsizetype countLines(const QByteArray& bytes) {
    qsizetype lines = 0;
    qsizetype chars = 0;
    for (const char c : bytes) {
        lines += c == '\n';
        chars += (uchar(c) & 0xC0) != 0x80;
    }
    keep(chars);
    return lines;
}

// Converted by glibc's iconv; empty when it cannot.
inline QByteArray iconvConvert(const QByteArray& in, const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return {};
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char* source = const_cast<char*>(in.constData());
    size_t sourceLeft = size_t(in.size());
    char* target = out.data();
    size_t targetLeft = size_t(out.size());
    const size_t r = iconv(cd, &source, &sourceLeft, &target, &targetLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return {};
    out.truncate(out.size() - qsizetype(targetLeft));
    return out;
}

// Decoding with the libraries: Qt's own UTF-8 decoder, iconv for the legacy encodings.
inline qsizetype decode(const QByteArray& bytes, const char* iconvName) {
    if (!iconvName)
        return QString::fromUtf8(bytes).size();
    return iconvConvert(bytes, "UTF-16LE", iconvName).size();
}

// Writes the bytes to a new file and syncs it, as `dd conv=fsync` does.
inline bool writeSynced(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace machine
