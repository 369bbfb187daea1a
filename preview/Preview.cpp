// Browser preview of the current page: write it, bring a running browser forward, show it.
#include "app/Form1.h"
#include "encoding/TextEncoding.h"
#include "preview/PreviewServer.h"
#include "preview/RedirectFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The preview's server, started at its first use; null when it cannot start. Every write of
// the editor text reaches it, so that the tabs showing that file reload.
preview::PreviewServer* startedServer(Form1& form) {
    if (form.previewServer)
        return form.previewServer;
    auto* const server = new preview::PreviewServer(QDir::homePath(), &form);
    if (!server->start()) {
        delete server;
        return nullptr;
    }
    // The page being edited goes out as its bytes on disk, named with the charset it was read in.
    server->charsetFor = [&form](const QString& file) {
        if (QFileInfo(form.TextFileName).canonicalFilePath() != file)
            return QByteArray();
        return encodings::encodingDisplayName(form.DocumentEncoding.codePage).toLatin1();
    };
    QObject::connect(&form, &Form1::documentWritten, server, &preview::PreviewServer::fileWritten);
    // The tab follows the page to its new name.
    QObject::connect(&form, &Form1::documentSavedAs, server, &preview::PreviewServer::pageMoved);
    form.previewServer = server;
    return server;
}

} // namespace

void Form1::m_browser_Click() {
    // A plain substring test: ".html" passes, and so does ".htm" anywhere in the path.
    if (!TextFileName.toLower().contains(u".htm"))
        return;

    // A page that cannot be written is reported, and the preview goes on: the browser then
    // shows what is on disk. Status and the title stay as they are: a modified page keeps its
    // "*". A write tells the tabs showing the page to reload.
    const bool written = writeAndReport(TextFileName);

    if (BrowserKind.isEmpty()) {
        QString program = services_.shell.browserExecutable();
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

    // Each step runs only when the one before it worked.
    if (BrowserKind == u"Net") {
        if (services_.shell.activateWindow(QStringLiteral("Netscape")) &&
            services_.shell.sendKeys(QStringLiteral("%V")))
            services_.shell.sendKeys(QStringLiteral("R"));
    } else if (BrowserKind == u"IE") {
        services_.shell.activateWindow(TextFileName);
    }

    // A tab that shows the page already is reloaded instead of opening another, and its window
    // is brought forward (it shows the page's title); the page is opened by its address on the
    // preview's server, or as a file when that cannot serve it.
    preview::PreviewServer* const server = startedServer(*this);
    if (server && server->tabsShowing(TextFileName) > 0) {
        if (!written)
            server->reloadPage(TextFileName);
        if (const QString title = server->tabTitle(TextFileName); !title.isEmpty())
            services_.shell.activateWindow(title);
        return;
    }
    if (server && openPreviewAddress(*server))
        return;
    services_.shell.openInBrowser(TextFileName);
}

bool Form1::openPreviewAddress(preview::PreviewServer& server) {
    // Every local user can read a program's command line: the browser is given a file of the
    // user's own that leads to the address. A browser that cannot read it (a Snap or Flatpak
    // package) is given an address with a key that works once.
    if (!services_.shell.browserIsConfined()) {
        const QString file = server.redirectFile(TextFileName, preview::redirectFolder());
        if (!file.isEmpty())
            return services_.shell.openInBrowser(file);
    }
    const QUrl address = server.keyAddress(TextFileName);
    return !address.isEmpty() &&
           services_.shell.openInBrowser(address.toString(QUrl::FullyEncoded));
}
