#pragma once

// Checks of the message boxes a test recorded (ScriptedMessageBox::asked): text, title and
// flags at once, the flags named as the commands name them (IconWarning + YesNo).

#include "support/Doubles.h"

#include <QString>
#include <QtTest>

// The flags in words, "IconWarning + YesNoCancel"; unnamed bits as numbers.
QString messageFlagNames(int flags);

// "" when the message has exactly this text, title and flags; otherwise what differs, with
// the recorded and the expected values.
QString messageDifference(const AskedMessage& asked, const QString& text, const QString& title,
                          int flags);

// In a test function: fails it, saying what differs, unless the recorded message `asked` has
// this text, title and flags.
#define VERIFY_MESSAGE(asked, text, title, flags)                                                  \
    do {                                                                                           \
        const QString messageDifference_ = messageDifference((asked), (text), (title), (flags));   \
        QVERIFY2(messageDifference_.isEmpty(), qPrintable(messageDifference_));                    \
    } while (false)
