#!/usr/bin/env python3
"""Gathers real Japanese text from what Debian installs, for bench_encodings --strings.

Usage: bench/japanese_strings.py OUT_FOLDER

Writes two files of UTF-8 strings, each string ended by a NUL byte:
  strings  - every Japanese translation in the message catalogues under /usr/share/locale/ja*
             (one string per message, plural forms each), and every line holding non-ASCII text
             in the Japanese manual pages under /usr/share/man/ja (more with manpages-ja);
  katakana - every run of katakana in those strings, in half-width form, and
  halfwidth - every string holding katakana, with its katakana in half-width form: the text
             of the pages written for older mobile phones.
Strings are taken as they are, each once.
"""

import glob
import gettext
import gzip
import os
import sys
import unicodedata


def catalogue_strings():
    for path in sorted(glob.glob("/usr/share/locale/ja*/LC_MESSAGES/*.mo")):
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except (OSError, UnicodeDecodeError, gettext.error if hasattr(gettext, "error") else OSError):
            continue
        for key, value in catalog.items():
            if key == "" or (isinstance(key, tuple) and key[0] == ""):
                continue  # the catalogue's header
            yield value


def manual_lines():
    for path in sorted(glob.glob("/usr/share/man/ja/**/*.gz", recursive=True)):
        try:
            with gzip.open(path, "rb") as f:
                text = f.read().decode("utf-8")
        except (OSError, UnicodeDecodeError, EOFError):
            continue
        for line in text.splitlines():
            yield line


def half_width_map():
    # Each half-width katakana (U+FF61-FF9F) is the compatibility form of one full-width
    # character; voiced kana are a letter and a voicing mark.
    table = {}
    for code in range(0xFF61, 0xFFA0):
        full = unicodedata.normalize("NFKC", chr(code))
        table.setdefault(full, chr(code))
    for code in range(0xFF76, 0xFF8F):
        for mark in ("\uFF9E", "\uFF9F"):
            full = unicodedata.normalize("NFKC", chr(code) + mark)
            if len(full) == 1:
                table.setdefault(full, chr(code) + mark)
    return table


def katakana_runs(strings, table):
    for s in strings:
        run = ""
        for c in s + "\0":
            if c in table and "\u30A1" <= c <= "\u30FC":
                run += table[c]
            else:
                if len(run) >= 2:
                    yield run
                run = ""


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seen = set()
    strings = []
    for s in list(catalogue_strings()) + list(manual_lines()):
        if s and any(ord(c) > 0x7F for c in s) and s not in seen:
            seen.add(s)
            strings.append(s)
    table = half_width_map()
    runs = list(dict.fromkeys(katakana_runs(strings, table)))
    halfwidth = [
        t for t in ("".join(table.get(c, c) if "\u30A1" <= c <= "\u30FC" else c for c in s)
                    for s in strings) if t not in seen
    ]
    for name, items in (("strings", strings), ("katakana", runs), ("halfwidth", halfwidth)):
        with open(os.path.join(out, name), "wb") as f:
            for s in items:
                f.write(s.encode("utf-8") + b"\0")
        print(f"{name}: {len(items)}")


if __name__ == "__main__":
    main()
