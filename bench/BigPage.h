#pragma once

#include <QByteArray>

// The 10 MB page of the window's benchmarks: 200,000 CR LF lines of Japanese and markup.
inline QByteArray bigPage() {
    QByteArray page;
    page.reserve(10'500'000);
    for (int i = 0; i < 200'000; ++i)
        page += "<p class=\"line\">日本語の行 " + QByteArray::number(i) + " ........</p>\r\n";
    return page;
}
