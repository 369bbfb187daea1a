#pragma once

#include <QString>
#include <QStringList>

// The favourite list: entries 1..N (slot 0 is never used), "" for a removed entry.
// Stored as every non-empty entry followed by ",".

// Builds the list from the stored value; a value without "," gives one empty entry.
QStringList ParseFavorites(const QString& value);

// The value to store; "," when no entry is left. An entry holding "," or a line break cannot
// be stored (it would come back as other entries) and is left out.
QString JoinFavorites(const QStringList& useFiles);
