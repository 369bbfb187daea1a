// Wildcard matching agrees with a small reference matcher: "*" any run of characters, "?" one
// character (a code point), the rest equal after case folding; "*" and "*.*" match every name.
#include "FuzzSupport.h"
#include "platform/WinNames.h"
#include "PrepareOnce.h"

#include <vector>

namespace {

std::vector<char32_t> foldedCodePoints(const QString& s) {
    std::vector<char32_t> out;
    for (const char32_t c : s.toUcs4())
        out.push_back(QChar::toCaseFolded(c));
    return out;
}

// Whole-table dynamic programming: at[i][j] says whether the first i pattern characters
// match the first j name characters.
bool referenceMatch(const QString& pattern, const QString& name) {
    if (pattern == u"*" || pattern == u"*.*")
        return true;
    const std::vector<char32_t> p = foldedCodePoints(pattern);
    const std::vector<char32_t> n = foldedCodePoints(name);
    std::vector<std::vector<bool>> at(p.size() + 1, std::vector<bool>(n.size() + 1, false));
    at[0][0] = true;
    for (size_t i = 1; i <= p.size(); ++i) {
        for (size_t j = 0; j <= n.size(); ++j) {
            if (p[i - 1] == U'*')
                at[i][j] = at[i - 1][j] || (j > 0 && at[i][j - 1]);
            else if (j > 0)
                at[i][j] = at[i - 1][j - 1] && (p[i - 1] == U'?' || p[i - 1] == n[j - 1]);
        }
    }
    return at[p.size()][n.size()];
}

// Letters whose case folding matters (ß, Σ σ ς, İ ı, the Kelvin sign), names' usual
// characters, Japanese and an astral character.
const QStringList kAlphabet = fuzz::characters(QStringLiteral("*?.aAbB~_ ßẞΣσςİı\u212Akéあアｱ日😀"));

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareOnce();
    platform::wildcardMatch(QStringLiteral("*\u3042?.htm"), QStringLiteral("x\u3042y.HTM"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString pattern = fuzz::textFrom(in, kAlphabet, 12);
    const QString name = fuzz::textFrom(in, kAlphabet, 16);
    const bool expected = referenceMatch(pattern, name);
    fuzz::check(platform::wildcardMatch(pattern, name) == expected,
                "wildcard matching agrees with the reference",
                "pattern " + fuzz::shown(pattern) + "\nname    " + fuzz::shown(name) +
                    "\nreference says " + (expected ? "match" : "no match"));
    return 0;
}
