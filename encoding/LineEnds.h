#pragma once

// How a text file's lines end: the form a document is written back in.
enum class LineEnds {
    CrLf, // CR LF, or CR: every file with a CR, and every new document
    Lf,   // LF alone: a file with an LF and no CR
};
