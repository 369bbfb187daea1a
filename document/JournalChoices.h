#pragma once

#include "editbox/TextStore.h"
#include "encoding/LineEnds.h"
#include "encoding/TextEncoding.h"
#include "platform/FileStamp.h"
#include "platform/JournalFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What the journals that earlier runs left for a page give back, judged against the page as it
// is on disk now: which of them to offer, what to say of each, and which to give up unasked.

// The page's file now.
struct PageOnDisk {
    bool exists = false;
    platform::FileStamp stamp;
    QByteArray bytes;      // as they are on disk
    bool readable = false; // it reads as a page
    QString readFailure;   // why not, when it exists
    QString text;          // as a page: the editor's text, its encoding and line ends
    encodings::TextEncoding encoding;
    LineEnds lineEnds = LineEnds::CrLf;
};

// Reads the page for the comparison; nothing for "" (a page without a file).
PageOnDisk readPageOnDisk(const QString& path);

// One journal left behind, with what it gives back.
struct JournalChoice {
    platform::Journal journal;
    QString text;
    encodings::TextEncoding encoding;
    LineEnds lineEnds = LineEnds::CrLf;
    bool damaged = false; // a length or check did not hold: the part that did is given back
    // The text the log starts from, the page as it was, is neither on disk nor kept: nothing
    // can be given back.
    bool lost = false;
    // Nothing to give back: the page holds the text, or the save that the journal marks went
    // through.
    bool redundant = false;
    bool baseIsPage = false; // the log starts from the page's file as it is now
    QString baseCopy;        // the copy of the page's old bytes that the log starts from
    // The page on disk is not the one the journal was written against: another program has
    // changed, replaced or removed it since (never set for a journal of a save cut short).
    bool pageChanged = false;
};

// The journals `found` for the page `page` (newest first, copies of old bytes among them), each
// with what it gives back: the journals of text first, newest first, then the copies of old
// bytes. A copy that served as the base of a journal that is given up unasked goes with it.
QList<JournalChoice> journalChoices(const QList<platform::Journal>& found, const PageOnDisk& page);

// Whether a page written from this editor text (with these line ends) reads back as exactly
// this text, so that its file can be the base of the journal's log.
bool readsBackAs(const editbox::TextStore& text, LineEnds lineEnds);
