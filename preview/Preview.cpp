// Browser preview of the current page: write it, bring a running browser forward, show it.
#include "app/Form1.h"
#include "editbox/EditBox.h"
#include "encoding/TextEncoding.h"
#include "preview/LiveEditor.h"
#include "preview/PreviewServer.h"
#include "preview/RedirectFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The window's page, as the preview follows it: its text as typed, and as a save would write it.
class FormEditor final : public QObject, public preview::LiveEditor {
public:
    FormEditor(Form1& form, preview::PreviewServer& server)
        : QObject(&server)
        , form_(form) {
        editbox::EditBox* const box = form.Text1;
        preview::LiveUpdates& live = server.live();
        connect(box, &editbox::EditBox::changed, this, [this, &live] {
            ++revision_;
            live.textChanged();
        });
        // The caret has moved once the box has taken the key or the click.
        const auto moved = [this, &live] {
            QMetaObject::invokeMethod(
                this, [&live] { live.caretMoved(); }, Qt::QueuedConnection);
        };
        connect(box, &editbox::EditBox::keyPressed, this, moved);
        connect(box, &editbox::EditBox::mouseDown, this, moved);
        connect(box, &editbox::EditBox::mouseMoved, this, [moved](int button, int, QPoint) {
            if (button != 0)
                moved();
        });
        live.setFollowsCaret(form.previewFollowsCaret);
        live.setEditor(this);
    }

    QString page() const override { return QFileInfo(form_.TextFileName).canonicalFilePath(); }
    QString text() const override { return form_.Text1->text(); }
    quint64 revision() const override { return revision_; }
    qsizetype caret() const override { return form_.Text1->cursorPosition(); }
    std::optional<QByteArray> bytesOf(const QString& text) const override {
        return form_.bytesToSave(text);
    }

private:
    Form1& form_;
    quint64 revision_ = 1;
};

// The preview's server, started at its first use; null when it cannot start. Every write of
// the editor text reaches it, so that the tabs of the pages that loaded that file reload; the
// page being edited goes out as the editor's text, and its tabs follow the typing.
preview::PreviewServer* startedServer(Form1& form) {
    if (form.previewServer)
        return form.previewServer;
    auto* const server = new preview::PreviewServer(QDir::homePath(), &form);
    if (!server->start()) {
        delete server;
        return nullptr;
    }
    // The page being edited is named with the charset it was read in.
    server->charsetFor = [&form](const QString& file) {
        if (QFileInfo(form.TextFileName).canonicalFilePath() != file)
            return QByteArray();
        return encodings::encodingDisplayName(form.DocumentEncoding.codePage).toLatin1();
    };
    new FormEditor(form, *server);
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
        // A tab that follows the text is reloaded too: the command starts the page afresh.
        if (!written || server->channel().liveTabs(QFileInfo(TextFileName).canonicalFilePath()))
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
