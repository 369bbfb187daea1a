// Browser preview of the current page: write it, bring a running browser forward, open it.
#include "app/Form1.h"

namespace {

// The page is shown by the desktop's browser, never by a program that its name would choose
// ("page.htm.sh", "x.htm.desktop").
QString pageType() {
    return QStringLiteral("text/html");
}

} // namespace

void Form1::m_browser_Click() {
    // A plain substring test: ".html" passes, and so does ".htm" anywhere in the path.
    if (!TextFileName.toLower().contains(u".htm"))
        return;

    // A page that cannot be written is reported, and the preview goes on: the browser then
    // shows what is on disk. Status and the title stay as they are: a modified page keeps its
    // "*".
    writeAndReport(TextFileName);

    if (BrowserKind.isEmpty()) {
        QString program = services_.shell.findExecutableFor(pageType());
        // The path is the text up to the first zero, as the lookup's buffer held it.
        if (const qsizetype zero = program.indexOf(QChar(0)); zero >= 0)
            program.truncate(zero);
        const QString lowered = program.toLower();
        if (lowered.contains(u"explo"))
            BrowserKind = QStringLiteral("IE");
        // Tested independently: a path with both texts gives "Net".
        if (lowered.contains(u"net"))
            BrowserKind = QStringLiteral("Net");
    }

    // Each step runs only when the one before it worked; the page is opened in any case.
    if (BrowserKind == u"Net") {
        if (services_.shell.activateWindow(QStringLiteral("Netscape")) &&
            services_.shell.sendKeys(QStringLiteral("%V")))
            services_.shell.sendKeys(QStringLiteral("R"));
    } else if (BrowserKind == u"IE") {
        services_.shell.activateWindow(TextFileName);
    }

    services_.shell.openFileAs(TextFileName, pageType());
}
