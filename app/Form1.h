#pragma once

#include "app/Services.h"
#include "app/StoredSettings.h"
#include "editbox/SearchOptions.h"
#include "encoding/LineEnds.h"
#include "encoding/TextEncoding.h"
#include "platform/FileStamp.h"
#include "platform/IoResult.h"

#include <functional>
#include <memory>
#include <optional>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QAction;
class QMenu;
class QDropEvent;
class BoxClipboard;
class FindBar;
class PopupMenu;
class Form2;
class Form3;
class JournalKeeper;
struct JournalBase;
struct JournalChoice;
struct PageOnDisk;
struct ReadDocument;
class StartupRead;
namespace editbox {
class EditBox;
struct Found;
} // namespace editbox
namespace preview {
class PreviewServer;
}

// The main window: the editor box, the menu bar, start-up and close. Its handlers are grouped
// by the folder that defines them.
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    // `commandLine` is the start-up argument: the program's arguments joined with blanks.
    Form1(const Services& services, const QString& commandLine, QWidget* parent = nullptr);
    ~Form1() override;

    // ---- app/: layout, start-up, close, colours, settings file -------------------------
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload(bool& Cancel, int UnloadMode);
    // What asked for the close, as Form_QueryUnload is told: the window's close box (or the
    // window manager), the program itself, or the system ending the run (a signal, the session
    // manager) with nobody to tell of what went wrong but the error output.
    static constexpr int kUnloadByWindow = 0;
    static constexpr int kUnloadByProgram = 1;
    static constexpr int kUnloadBySystem = 2;
    // The close sequence at the system's request; true when the window closed.
    bool closeAtSystemRequest();
    void ChangeColor();
    // Shows the line numbers beside the editor's text when LineNumbers is 1, hides them else.
    void ShowLineNumbers();
    QString ReadINI(const QString& Section, const QString& Entry) const;
    platform::IoResult WriteINI(const QString& Section, const QString& Entry,
                                const QString& WriteData) const;
    // The settings file: Data.ini in the program's folder, found without case.
    QString settingsFilePath() const;
    // Closes the windows that belong to this one (the tag popup, the settings dialog).
    void closeOwnedWindows();
    // Writes the settings that changed since they were read, the favourites merged with the
    // file's; the first failure, if any.
    platform::IoResult writeSettings();
    // A settings write that failed while the run ends without anyone to ask: the error output.
    void tellSettingsFailureOnStderr(const QString& reason) const;

    // Outer placement in twips, and the window state (0 normal, 1 minimised, 2 maximised).
    double Top() const;
    double Left() const;
    double Width() const;
    double Height() const;
    void setPlacement(double top, double left, double width, double height);
    int windowStateCode() const;
    void setWindowStateCode(int state);
    // The inner area in twips.
    double ScaleWidth() const;
    double ScaleHeight() const;

    // ---- document/: document state, title, text files, file commands -------------------
    void Text1_Change();
    void UpdateTitle();
    // `codePage`: the encoding the user chose to read the page in; "" lets the page's
    // declaration or detection decide.
    platform::IoResult LoadDocument(const QString& path, const QByteArray& codePage = {});
    // The document read from `path` becomes the editor's: its text, encoding, line ends and
    // stamp, the title; then its journals are offered.
    void showReadDocument(const QString& path, ReadDocument&& read);
    platform::IoResult WriteEditorText(const QString& path);
    platform::IoResult SaveDocumentAs(const QString& path);
    // WriteEditorText and SaveDocumentAs in another encoding or with other line ends, which
    // the document takes once it is saved. A character the encoding cannot hold is asked
    // about: written as a numeric character reference, or nothing is written.
    platform::IoResult writeEditorTextAs(const QString& path,
                                         const encodings::TextEncoding& encoding,
                                         LineEnds lineEnds);
    platform::IoResult saveDocumentAs(const QString& path, const encodings::TextEncoding& encoding,
                                      LineEnds lineEnds);
    // Before a save in another encoding: where the page declares its encoding as another, asks
    // whether to rewrite the declaration, and Yes rewrites it in the editor text.
    void offerDeclarationRewrite(const QByteArray& codePage);
    void m_new_Click();
    void m_open_Click();
    void m_save_Click();
    // Save As; true when the document was written.
    bool m_name_Click();
    void m_quit_Click();
    // Start-up: takes the argument as the document to open, or starts "New File"; either way
    // the document is clean and titled.
    void openStartupDocument(const QString& argument);
    // The page of the argument as read while the window was made, which the start takes in
    // place of reading it again (its owner keeps it until the start is over); none by default.
    void setStartupRead(StartupRead* read) { startupRead_ = read; }
    // Asks the save question for a modified document and saves on Yes; false when the
    // command must stop (Cancel, or a Yes that saved nothing).
    bool askToSave(int buttons);
    // The document is saved or loaded as `path`: its name, the clean mark and the title.
    void setCurrentDocument(const QString& path);
    // New: the document has no file any more; its writes use a new document's format.
    void forgetDocumentFile();
    // Before writing over the file that the document was read from or last written to: when
    // another program has changed, replaced or removed it since, asks whether to overwrite.
    // False when the write must not happen.
    bool confirmOverwrite(const QString& path);
    // Writes the editor text to `path` after confirmOverwrite; a failure is shown. True when
    // written. The document state does not change.
    bool writeAndReport(const QString& path);
    // writeAndReport, then the document is saved as `path`.
    bool saveAndReport(const QString& path);
    // The bytes a save of `text` as the document would write (its encoding and line ends);
    // none when it could not be saved so.
    std::optional<QByteArray> bytesToSave(const QString& text) const;
signals:
    // The editor text was written to `path`: by a save, or by the preview.
    void documentWritten(const QString& path);
    // 名前をつけて保存 made `to` the document, which was `from` before.
    void documentSavedAs(const QString& from, const QString& to);

public:
    // Tells the user that a document could not be read or written.
    enum class FileAction { Read, Write };
    void showFileFailure(FileAction action, const QString& path, const QString& reason);
    // Files dropped from a file manager, on the editor too: the first one opens as "開く"
    // opens a page. Dropped text is left to the editor.
    void acceptFileDrops();
    void takeFileDrop(QDropEvent* event);
    void openDroppedFiles(const QList<QUrl>& urls);
    // The end of a run that cannot ask anything (the display is gone): the settings are
    // written and modified text goes to the page's journal, never over the page.
    void rescueWithoutAsking();
    // Names the files that an earlier run rescued its text to.
    void tellRecoveredFiles();
    // Journals of unsaved text: the page's is kept while it is modified (JournalKeeper); those
    // that earlier runs left for the page just opened ("" for a page without a file) are
    // offered back one after the other, newest first, and Yes puts the text of one in the
    // editor as a modified page. True when one was put back.
    void startJournal();
    bool offerJournals(const QString& pagePath);
    // At start-up, for the page that was not read from a file (a new page, or one whose
    // file does not exist yet); a page read from its file was offered its journals as it loaded.
    void offerStartupJournals();
    void restoreJournal(const JournalChoice& choice, const PageOnDisk& page);
    // The page holds no unsaved change any more: its journal goes.
    void forgetJournal();
    JournalKeeper& journal() const { return *journal_; }
    // What the journal's log starts from once the page is clean as `path`: no text, the file
    // as last read or written when it reads back as the editor's text, else nothing known.
    JournalBase journalBase(const QString& path) const;
    // When the window is activated: a page that another program has changed on disk since it
    // was read or written is offered to be read again (the editor's text kept as the undo); a
    // page removed from disk is marked modified.
    void checkPageOnDisk();
    // The encoding and line ends the document is written with: the ones it was read with, the
    // system's code page and CR LF for a new document.
    encodings::TextEncoding DocumentEncoding;
    LineEnds DocumentLineEnds = LineEnds::CrLf;

    // ---- editing/: edit menu, favourites, same-folder files, right-click menus ----------
    void m_hensyu_click();
    void m_moto_Click();
    void m_cut_Click();
    void m_copy_Click();
    void m_paste_Click();
    void m_del_Click();
    void m_paste2_Click();
    void m_cut2_click();
    void m_copy2_click();
    void m_paste3_click();
    void m_del2_click();
    void m_addusefile_click();
    void m_delusefile_Click();
    void RemoveFavorite(const QString& path);
    void m_usefile_Click(int Index);
    void m_samefile_Click(int Index);
    void Text1_MouseDown(int Button, int Shift, QPoint pos);
    // Shows a right-click menu at the pointer. When empty the menu runs modally there; tests
    // set it to see which menu would show, as prepared, without running it.
    std::function<void(PopupMenu&)> showPopup;

private:
    void buildRightClickMenus();
    void prepareRightClick1();
    void prepareRightClick2();
    void buildSameFolderSection();
    // The last folder listing as it came, and sorted.
    QStringList listedPages_;
    QStringList sortedPages_;
    // Replaces the current document with the page at `path`, saving or asking first.
    void openOtherPage(const QString& path);

public:
    // ---- tags/: tag list, tag popup ------------------------------------------------------
    void m_addcommand_click();
    void m_htmltag_Click();
    void Text1_KeyPress(int KeyAscii);
    void Text1_MouseMove(int Button, int Shift, QPoint pos);
    // The tag popup; the first use loads it. loadedTagPopup() is null while it is not loaded.
    Form2& tagPopup();
    Form2* loadedTagPopup() const;
    // Unloads the popup if it is loaded (this window is closing).
    void unloadTagPopup();
    // Character height in pixels of the window's own font, whose size Text1_MouseMove keeps.
    int formFontHeight() const;
    // The popup's typed text; it lives for the whole run, loaded popup or not.
    QString CommandName;

private:
    QPointer<Form2> form2_;   // the loaded popup; it deletes itself once unloaded
    double formFontSize_ = 0; // points; 0 until the mouse first moves over the editor

public:
    // ---- preview/ ------------------------------------------------------------------------
    void m_browser_Click();
    // Gives the browser the way to the page's address on the server; false when that failed.
    bool openPreviewAddress(preview::PreviewServer& server);
    // The kind of the associated browser, "IE" or "Net"; "" until one is found. Found once
    // per run and kept, never stored.
    QString BrowserKind;
    // The preview's web server, started by the first preview and ended with this window; null
    // before, and while it cannot start.
    preview::PreviewServer* previewServer = nullptr;
    // The tab brings the element at the caret into view (Data.ini "previewfollow", not 0).
    bool previewFollowsCaret = true;

    // ---- dialogs/ ------------------------------------------------------------------------
    void m_settei_Click();
    void m_help_Click();
    void m_ver_Click();
    // The settings dialog while it is open, null once it has closed. The dialog deletes itself
    // when it closes, and at the latest goes with this window.
    QPointer<Form3> Form3Window;
    // Deletes the settings dialog if it is open (this window is closing).
    void deleteForm3Window();

    // ---- find/: the find bar at the foot of the window -----------------------------------
    // Ctrl+F, Ctrl+R and Ctrl+G: the bar opens to find, to find and replace, or to go to a
    // line, with the focus in its field. The text to find is the selection when that is one
    // line, else the last one.
    void openFind();
    void openReplace();
    void openGoToLine();
    // Enter and Shift+Enter in the field, F3 and Shift+F3 (from the editor too, with the bar
    // closed): the next or the previous match, from the other end of the page after the last.
    void findAgain(bool forward);
    // 置換(&R): the selected match is replaced and the next one found. すべて置換(&A): every
    // match, as one edit that one undo takes back.
    void replaceOne();
    void replaceAll();
    // Enter in the line field: the caret at the line's start, the bar closed.
    void goToLine();
    // Escape: the bar closes, and the editor has the focus with what was found selected.
    void closeFindBar();
    // The find bar; null until its first use.
    FindBar* findBar() const { return findBar_; }
    // The bar's check boxes, kept in Data.ini.
    editbox::SearchOptions FindOptions;

private:
    void buildFindKeys();
    FindBar& makeFindBar();
    void showFindBar();
    // The text to find was typed or an option changed: the first match from where the search
    // began.
    void searchAsTyped();
    // The search prepared from the bar; false, with the reason in the bar, when there is
    // nothing to look for.
    bool preparePattern();
    void showFound(const editbox::Found& found, bool forward);
    void tellFind(const QString& text, bool fault);
    // Places the open bar at the foot of the inner area; its height, 0 while it is closed.
    int placeFindBar();
    FindBar* findBar_ = nullptr; // a child of the inner area

public:
    // ---- state held for the whole run ----------------------------------------------------
    editbox::EditBox* Text1 = nullptr;
    QString TextFileName;
    QString Status = QStringLiteral(" ");
    QString NowDir;
    int Black = 0;
    // The editor's options, 1 on, anything else off: the markup in colours, the line numbers.
    int Syntax = 0;
    int LineNumbers = 0;
    QStringList UseFiles{QString()}; // slot 0 is never used; entries 1..N

    // ---- menus ---------------------------------------------------------------------------
    QMenu* m_file = nullptr;
    QAction* m_new = nullptr;
    QAction* m_open = nullptr;
    QAction* m_save = nullptr;
    QAction* m_name = nullptr;
    QAction* m_quit = nullptr;
    QMenu* m_hensyu = nullptr;
    QAction* m_moto = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_del = nullptr;
    QMenu* m_func = nullptr;
    QAction* m_settei = nullptr;
    QAction* m_htmltag = nullptr;
    QAction* m_browser = nullptr;
    QMenu* m_hyoji = nullptr;
    QAction* m_help = nullptr;
    QAction* m_ver = nullptr;
    PopupMenu* RightClick1 = nullptr;
    QAction* m_addusefile = nullptr;
    QAction* m_delusefile = nullptr;
    QAction* sep7 = nullptr;
    QList<QAction*> m_usefile; // index a holds item a; index 0 is unused
    QList<QAction*> m_samefile;
    QAction* sep9 = nullptr;
    QAction* m_paste2 = nullptr;
    PopupMenu* RightClick2 = nullptr;
    QAction* m_cut2 = nullptr;
    QAction* m_copy2 = nullptr;
    QAction* m_paste3 = nullptr;
    QAction* m_del2 = nullptr;
    QAction* m_addcommand = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();

    QRectF availableAreaFor(const Placement& placement) const;
    bool frameKnown() const;

    Services services_;
    std::unique_ptr<BoxClipboard> boxClipboard_; // the editor's way to the clipboard
    QString commandLine_;
    StartupRead* startupRead_ = nullptr;
    // The file the document was read from or last written to, as it was then; no path when
    // there is none.
    QString stampedPath_;
    platform::FileStamp stamp_;
    // That file reads back as the editor's text as it was then, so it can be the journal's base.
    bool stampReadsBack_ = false;
    // The change on disk that the user chose not to read: not asked about again.
    std::optional<platform::FileStamp> declinedStamp_;
    bool checkingDisk_ = false;
    // Start-up's values of Data.ini by key, and its favourites: a close writes only what this
    // copy changed.
    QHash<QString, QString> settingsRead_;
    QStringList favoritesRead_;
    bool settingsFailureShown_ = false;
    int unloadMode_ = -1; // set while a close at the system's request runs
    // The placement still to apply once the window manager has framed the window.
    std::optional<Placement> pendingPlacement_;
    QWidget* inner_ = nullptr; // the inner area; the editor sits at its top-left corner
    JournalKeeper* journal_ = nullptr;
};
