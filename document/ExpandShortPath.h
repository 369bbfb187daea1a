#pragma once

#include "platform/IoResult.h"

#include <optional>
#include <QString>

// The long form of a path whose components may be 8.3 aliases: each component is looked up in
// the folder found so far, without case or by its alias, and replaced by its stored name.
// A relative path is taken from the current directory. Nothing when no entry exists at the path,
// or when a part of it cannot be found or its folder cannot be listed.
std::optional<QString> ExpandShortPath(const QString& path);

// The start-up argument as a path: one pair of enclosing quotation marks removed, then a
// file:// address turned into its path. An address that names no file here fails with the
// reason.
platform::IoResult startupPath(const QString& argument, QString& path);

// The page the start-up argument names, as the start opens it: the argument as a path
// (startupPath), made absolute and its short components expanded. A failure carries the reason
// to tell and, in `named`, the name to tell it of; an empty path names no page.
platform::IoResult startupDocumentPath(const QString& argument, QString& path, QString& named);
