/*
 * Compares a recorded message box with the expected one and puts the mismatch into words. An empty
 * string means a match, which is what VERIFY_MESSAGE tests for.
 */
#include "support/MessageChecks.h"

#include "platform/MessageBox.h"

#include <QStringList>

namespace mb = platform::mb;

QString messageFlagNames(int flags) {
    QStringList names;
    switch (flags & 0x70) {
    case 0:
        break;
    case mb::IconWarning:
        names << QStringLiteral("IconWarning");
        break;
    case mb::IconInformation:
        names << QStringLiteral("IconInformation");
        break;
    default:
        names << QString::number(flags & 0x70);
    }
    switch (flags & 0x0F) {
    case mb::Ok:
        names << QStringLiteral("Ok");
        break;
    case mb::YesNoCancel:
        names << QStringLiteral("YesNoCancel");
        break;
    case mb::YesNo:
        names << QStringLiteral("YesNo");
        break;
    default:
        names << QString::number(flags & 0x0F);
    }
    // The masks 0x70 and 0x0F together cover 0x7F, so this picks up whatever neither switch read:
    // YesNo with 0x100 added gives "YesNo + 256".
    if (const int rest = flags & ~0x7F)
        names << QString::number(rest);
    return names.join(QStringLiteral(" + "));
}

QString messageDifference(const AskedMessage& asked, const QString& text, const QString& title,
                          int flags) {
    QStringList differences;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the recorded text
    // stays as it is.
    if (asked.text != text)
        differences << QStringLiteral("text [%1], expected [%2]").arg(asked.text, text);
    if (asked.title != title)
        differences << QStringLiteral("title [%1], expected [%2]").arg(asked.title, title);
    // Compares the whole value; the names only serve the report.
    if (asked.flags != flags)
        differences << QStringLiteral("flags %1, expected %2")
                           .arg(messageFlagNames(asked.flags), messageFlagNames(flags));
    if (differences.isEmpty())
        return {};
    return QStringLiteral("the message box differs: ") + differences.join(QStringLiteral("; "));
}
