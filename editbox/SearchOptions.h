#pragma once

namespace editbox {

// How a search compares the text: letter case, a regular expression, and the widths of
// characters (full-width and half-width forms, and the other compatibility forms).
struct SearchOptions {
    bool matchCase = false;
    bool regex = false;
    bool ignoreWidth = false;
    bool operator==(const SearchOptions&) const = default;
};

} // namespace editbox
