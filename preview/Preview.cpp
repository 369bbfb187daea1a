// Browser preview of the current page: write it, bring a running browser forward, show it.
#include "app/Form1.h"
#include "encoding/TextEncoding.h"
#include "preview/PreviewServer.h"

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

    // A tab that shows the page already is reloaded instead of opening another; the page is
    // opened by its address on the preview's server, or as a file when that cannot serve it.
    preview::PreviewServer* const server = startedServer(*this);
    if (server && server->tabsShowing(TextFileName) > 0) {
        if (!written)
            server->reloadPage(TextFileName);
        return;
    }
    const QUrl address = server ? server->openAddress(TextFileName) : QUrl();
    if (address.isEmpty() || !services_.shell.openInBrowser(address.toString(QUrl::FullyEncoded)))
        services_.shell.openInBrowser(TextFileName);
}
