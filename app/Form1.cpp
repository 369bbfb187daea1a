#include "app/Form1.h"

#include "app/BoxClipboard.h"
#include "app/EditorKeys.h"
#include "app/Mybas.h"
#include "app/StoredSettings.h"
#include "app/WindowIcon.h"
#include "editbox/EditBox.h"
#include "editbox/MarkupLexer.h"
#include "platform/KeyCode.h"
#include "platform/NumberText.h"
#include "platform/ProfileFile.h"
#include "platform/ScreenUnits.h"
#include "platform/WinNames.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <utility>

namespace {

// The inner area of the window before any stored placement is applied.
constexpr double kBuiltInInnerWidth = 4995;
constexpr double kBuiltInInnerHeight = 3555;
// The strip left empty below the editor box.
constexpr double kBottomStrip = 100;

QAction* addItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(caption);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

} // namespace

Form1::Form1(const Services& services, const QString& commandLine, QWidget* parent)
    : QMainWindow(parent)
    , services_(services)
    , boxClipboard_(std::make_unique<BoxClipboard>(services.clipboard))
    , commandLine_(commandLine) {
    // The icon the desktop shows for the installed program, decoded while the window is made.
    WindowIconImages iconImages;
    setWindowTitle(QStringLiteral(" Form1"));
    forgetDocumentFile(); // a new document's encoding and line ends until one is read

    inner_ = new QWidget(this);
    setCentralWidget(inner_);
    inner_->installEventFilter(this);
    installEventFilter(this); // placement once the window manager has framed the window

    Text1 = new editbox::EditBox(inner_);
    Text1->move(0, 0);
    Text1->setClipboard(boxClipboard_.get());
    Text1->setColors(Qt::white, Qt::black);
    QFont font(QStringLiteral("FixedSys"));
    font.setPointSizeF(13.5);
    Text1->setFont(font);
    Text1->setAccessibleName(QStringLiteral("本文"));
    new EditorKeys(*Text1); // owned by the editor
    connect(Text1, &editbox::EditBox::changed, this, &Form1::Text1_Change);
    // The key handler sees each key's character code, and each character an input method
    // commits, before it goes in.
    connect(Text1, &editbox::EditBox::keyPressed, this, [this](const QKeyEvent& event) {
        if (const int code = platform::keyCode(event); code >= 0)
            Text1_KeyPress(code);
    });
    connect(Text1, &editbox::EditBox::textCommitted, this, [this](const QString& text) {
        for (const QChar c : text)
            Text1_KeyPress(c.unicode());
    });
    connect(Text1, &editbox::EditBox::mouseDown, this, &Form1::Text1_MouseDown);
    connect(Text1, &editbox::EditBox::mouseMoved, this, &Form1::Text1_MouseMove);
    acceptFileDrops();

    startJournal();

    buildMenus();
    buildRightClickMenus();
    buildFindKeys();

    const int innerWidth = platform::twipsToPixelsX(this, kBuiltInInnerWidth);
    const int innerHeight = platform::twipsToPixelsY(this, kBuiltInInnerHeight);
    resize(innerWidth, innerHeight + menuBar()->sizeHint().height());
    setWindowIcon(iconImages.icon());
}

Form1::~Form1() = default;

void Form1::buildMenus() {
    QMenuBar* bar = menuBar();
    m_file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    m_new = addItem(m_file, QStringLiteral("新規作成"), QKeySequence(Qt::CTRL | Qt::Key_N));
    m_open = addItem(m_file, QStringLiteral("開く(&O)"), QKeySequence(Qt::CTRL | Qt::Key_O));
    m_save = addItem(m_file, QStringLiteral("上書き保存(&S)"), QKeySequence(Qt::CTRL | Qt::Key_S));
    m_name = addItem(m_file, QStringLiteral("名前をつけて保存(A&)"));
    m_file->addSeparator(); // sep20
    m_quit = addItem(m_file, QStringLiteral("終了"), QKeySequence(Qt::CTRL | Qt::Key_Q));

    m_hensyu = bar->addMenu(QStringLiteral("編集(&E)"));
    m_moto = addItem(m_hensyu, QStringLiteral("元に戻す"), QKeySequence(Qt::CTRL | Qt::Key_U));
    m_hensyu->addSeparator(); // sep6
    m_cut = addItem(m_hensyu, QStringLiteral("切り取り(&T)"));
    m_copy = addItem(m_hensyu, QStringLiteral("コピー(&C)"));
    m_paste = addItem(m_hensyu, QStringLiteral("張り付け(&P)"));
    m_del = addItem(m_hensyu, QStringLiteral("削除(&D)"));

    m_func = bar->addMenu(QStringLiteral("機能(&K)"));
    m_settei = addItem(m_func, QStringLiteral("設定一般(&S)"));
    m_htmltag = addItem(m_func, QStringLiteral("タグの設定(&T)"));
    m_func->addSeparator(); // sep3
    m_browser = addItem(m_func, QStringLiteral("ファイルをブラウザで開く"),
                        QKeySequence(Qt::CTRL | Qt::Key_B));

    m_hyoji = bar->addMenu(QStringLiteral("表示(&V)"));
    m_help = addItem(m_hyoji, QStringLiteral("ヘルプ(&H)"));
    m_ver = addItem(m_hyoji, QStringLiteral("バージョン(&V)"));

    // Shortcuts work while the editor has the focus: the actions live on the window.
    for (QMenu* menu : {m_file, m_hensyu, m_func, m_hyoji})
        addActions(menu->actions());

    connect(m_new, &QAction::triggered, this, &Form1::m_new_Click);
    connect(m_open, &QAction::triggered, this, &Form1::m_open_Click);
    connect(m_save, &QAction::triggered, this, &Form1::m_save_Click);
    connect(m_name, &QAction::triggered, this, [this] { m_name_Click(); });
    connect(m_quit, &QAction::triggered, this, &Form1::m_quit_Click);
    connect(m_hensyu, &QMenu::aboutToShow, this, &Form1::m_hensyu_click);
    // The flags are for the open menu only: the undo shortcut asks the editor whatever they
    // were, and Qt ignores the shortcut of a disabled action.
    connect(m_hensyu, &QMenu::aboutToHide, this, [this] { m_moto->setEnabled(true); });
    connect(m_moto, &QAction::triggered, this, &Form1::m_moto_Click);
    connect(m_cut, &QAction::triggered, this, &Form1::m_cut_Click);
    connect(m_copy, &QAction::triggered, this, &Form1::m_copy_Click);
    connect(m_paste, &QAction::triggered, this, &Form1::m_paste_Click);
    connect(m_del, &QAction::triggered, this, &Form1::m_del_Click);
    connect(m_settei, &QAction::triggered, this, &Form1::m_settei_Click);
    connect(m_htmltag, &QAction::triggered, this, &Form1::m_htmltag_Click);
    connect(m_browser, &QAction::triggered, this, &Form1::m_browser_Click);
    connect(m_help, &QAction::triggered, this, &Form1::m_help_Click);
    connect(m_ver, &QAction::triggered, this, &Form1::m_ver_Click);
}

// ---- placement in twips ----------------------------------------------------------------

double Form1::Top() const {
    return platform::pixelsToTwipsY(this, frameGeometry().top());
}

double Form1::Left() const {
    return platform::pixelsToTwipsX(this, frameGeometry().left());
}

double Form1::Width() const {
    return platform::pixelsToTwipsX(this, frameGeometry().width());
}

double Form1::Height() const {
    return platform::pixelsToTwipsY(this, frameGeometry().height());
}

double Form1::ScaleWidth() const {
    return platform::pixelsToTwipsX(this, inner_->width());
}

double Form1::ScaleHeight() const {
    return platform::pixelsToTwipsY(this, inner_->height());
}

void Form1::setPlacement(double top, double left, double width, double height) {
    // The stored size is the outer one; the frame's share is known once the window is shown.
    const int frameWidth = frameGeometry().width() - geometry().width();
    const int frameHeight = frameGeometry().height() - geometry().height();
    move(platform::twipsToPixelsX(this, left), platform::twipsToPixelsY(this, top));
    resize(std::max(1, platform::twipsToPixelsX(this, width) - frameWidth),
           std::max(1, platform::twipsToPixelsY(this, height) - frameHeight));
}

int Form1::windowStateCode() const {
    if (isMinimized())
        return 1;
    if (isMaximized())
        return 2;
    return 0;
}

void Form1::setWindowStateCode(int state) {
    switch (state) {
    case 0:
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    case 1:
        setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        break;
    case 2:
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        break;
    default: // not a window state: the window stays as it is
        break;
    }
}

// ---- start-up --------------------------------------------------------------------------

void Form1::Form_Load() {
    // A folder that cannot be made shows at close, when the settings cannot be written there.
    prepareAppFolder(currentAppFolders());
    settingsRead_.clear();
    const auto read = [this](const QString& section, const QString& key) {
        const QString value = ReadINI(section, key);
        settingsRead_.insert(key, value);
        return value;
    };
    const QString dataSection = QStringLiteral("Data");
    const int state = readInteger(read(dataSection, QStringLiteral("windowstate")));
    Placement placement{double(readInteger(read(dataSection, QStringLiteral("top")))),
                        double(readInteger(read(dataSection, QStringLiteral("left")))),
                        double(readInteger(read(dataSection, QStringLiteral("width")))),
                        double(readInteger(read(dataSection, QStringLiteral("height"))))};
    // A size of 0 is the default; so is a negative one, which cannot be shown.
    if (placement.width <= 0)
        placement.width = 8000;
    if (placement.height <= 0)
        placement.height = 6000;
    if (state == 0) {
        placement = clampPlacement(placement, availableAreaFor(placement));
        setPlacement(placement.top, placement.left, placement.width, placement.height);
    }

    show();
    QCoreApplication::processEvents();
    if (state == 0) {
        // Now with the frame's size known; a window manager that frames the window later has
        // it placed again then (eventFilter).
        setPlacement(placement.top, placement.left, placement.width, placement.height);
        if (!frameKnown())
            pendingPlacement_ = placement;
    }

    QString fontName = read(dataSection, QStringLiteral("fontname"));
    int fontSize = readInteger(read(dataSection, QStringLiteral("fontsize")));
    QString usefile = read(dataSection, QStringLiteral("usefile"));
    Black = readInteger(read(QStringLiteral("check"), QStringLiteral("black")));
    for (const FindOptionKey& k : kFindOptionKeys)
        FindOptions.*k.option = readCheckBox(read(QStringLiteral("check"), k.key.toString()));
    Syntax = readInteger(read(QStringLiteral("check"), QStringLiteral("syntax")));
    LineNumbers = readInteger(read(QStringLiteral("check"), QStringLiteral("linenumbers")));
    // previewfollow=0: the browser's tab does not follow the caret.
    previewFollowsCaret = read(dataSection, QStringLiteral("previewfollow")).trimmed() != u"0";
    if (fontName.isEmpty())
        fontName = QStringLiteral("ＭＳ ゴシック");
    fontSize = clampFontSize(fontSize); // 0 and what the settings dialog cannot give: 11
    if (usefile.isEmpty())
        usefile = QStringLiteral(",");

    setWindowStateCode(state);
    Text1->setFontName(fontName);
    Text1->setFontSize(fontSize); // a size that cannot be set leaves the font as it was
    UseFiles = ParseFavorites(usefile);
    favoritesRead_ = UseFiles;
    services_.clipboard.clear();
    openStartupDocument(commandLine_);
    offerStartupJournals();
    UpdateTitle();
    ChangeColor();
    ShowLineNumbers();
    tellRecoveredFiles();
}

QRectF Form1::availableAreaFor(const Placement& placement) const {
    const QPoint centre(platform::twipsToPixelsX(this, placement.left + placement.width / 2),
                        platform::twipsToPixelsY(this, placement.top + placement.height / 2));
    const QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area = screen->availableGeometry();
    return {platform::pixelsToTwipsX(this, area.left()), platform::pixelsToTwipsY(this, area.top()),
            platform::pixelsToTwipsX(this, area.width()),
            platform::pixelsToTwipsY(this, area.height())};
}

bool Form1::frameKnown() const {
    return frameGeometry() != geometry();
}

// ---- resize ----------------------------------------------------------------------------

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inner_ && event->type() == QEvent::Resize)
        Form_Resize();
    // Back from another program, which may have changed the page on disk: looked at once the
    // activation is over.
    if (watched == this && event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, &Form1::checkPageOnDisk);
    // The window manager has framed the window since start-up placed it: the stored size is
    // the outer one, so the inner size is set again with the frame taken off.
    if (watched == this && pendingPlacement_ && frameKnown() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const Placement p = *std::exchange(pendingPlacement_, std::nullopt);
        if (windowStateCode() == 0)
            setPlacement(p.top, p.left, p.width, p.height);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::Form_Resize() {
    if (isMinimized())
        return;
    // The box fills the inner area but for a strip at the bottom, and the find bar below the
    // strip while it is open; with less room than those it has no height at all.
    const int bar = placeFindBar();
    const int height =
        std::max(0, inner_->height() - bar - platform::twipsToPixelsY(this, kBottomStrip));
    Text1->setGeometry(0, 0, inner_->width(), height);
}

// ---- close -----------------------------------------------------------------------------

void Form1::closeEvent(QCloseEvent* event) {
    // Every request closes the window, its close box too while the tag popup takes the keys
    // (Alt+F4 in the popup, once it has the window manager's focus, is the popup's own).
    bool cancel = false;
    const int mode = unloadMode_ >= 0       ? unloadMode_
                     : event->spontaneous() ? kUnloadByWindow
                                            : kUnloadByProgram;
    Form_QueryUnload(cancel, mode);
    if (cancel)
        event->ignore();
    else
        event->accept();
}

bool Form1::closeAtSystemRequest() {
    const int before = std::exchange(unloadMode_, kUnloadBySystem);
    const bool closed = close();
    unloadMode_ = before;
    return closed;
}

void Form1::Form_QueryUnload(bool& Cancel, int UnloadMode) {
    if (const platform::IoResult r = writeSettings(); !r) {
        if (UnloadMode == kUnloadBySystem) {
            // The run is ending: a message would wait for an answer nobody may give.
            tellSettingsFailureOnStderr(r.reason);
        } else if (!settingsFailureShown_) {
            settingsFailureShown_ = true; // once a run: the next close would fail the same way
            showFileFailure(FileAction::Write, settingsFilePath(), r.reason);
        }
    }

    // The user's text is never dropped by a close that could not save it.
    if (!askToSave(platform::mb::YesNo)) {
        Cancel = true;
        return;
    }
    forgetJournal(); // saved, or given up by the answer
    closeOwnedWindows();
}

platform::IoResult Form1::writeSettings() {
    // Another copy of the program may have written the file since start-up read it: only what
    // this copy changed is written, and the favourites are merged with the file's list.
    const QString dataSection = QStringLiteral("Data");
    const QString usefileNow = ReadINI(dataSection, QStringLiteral("usefile"));
    const QString usefile =
        JoinFavorites(mergeFavorites(favoritesRead_, UseFiles, ParseFavorites(usefileNow)));

    // Written in one pass over the file: a read and a write, whatever the number of settings.
    QList<platform::ProfileSetting> settings;
    const auto write = [&](const QString& section, const QString& key, const QString& value,
                           const QString& before) {
        if (value != before)
            settings.append({section, key, value});
    };
    const auto changed = [&](const QString& section, const QString& key, const QString& value) {
        write(section, key, value, settingsRead_.value(key));
    };
    changed(dataSection, QStringLiteral("top"), singleText(float(Top())));
    changed(dataSection, QStringLiteral("left"), singleText(float(Left())));
    changed(dataSection, QStringLiteral("width"), singleText(float(Width())));
    changed(dataSection, QStringLiteral("height"), singleText(float(Height())));
    changed(QStringLiteral("data"), QStringLiteral("fontname"), Text1->fontName());
    changed(QStringLiteral("data"), QStringLiteral("fontsize"),
            singleText(float(Text1->fontSize())));
    write(dataSection, QStringLiteral("usefile"), usefile, usefileNow);
    changed(dataSection, QStringLiteral("windowstate"), integerText(windowStateCode()));
    changed(QStringLiteral("check"), QStringLiteral("black"), integerText(Black));
    // A check box is written when it was turned, not merely because the file lacks it.
    for (const FindOptionKey& k : kFindOptionKeys) {
        const bool on = FindOptions.*k.option;
        if (on != readCheckBox(settingsRead_.value(k.key.toString())))
            settings.append({QStringLiteral("check"), k.key.toString(), integerText(on)});
    }
    // The editor's options are written once they differ from what was read (a missing key
    // is 0), so a file that never had them gets none.
    for (const auto& [key, value] : {std::pair{QStringLiteral("syntax"), Syntax},
                                     std::pair{QStringLiteral("linenumbers"), LineNumbers}})
        if (value != readInteger(settingsRead_.value(key)))
            settings.append({QStringLiteral("check"), key, integerText(value)});
    platform::IoResult written = platform::IoResult::success();
    if (!settings.isEmpty() &&
        !platform::writeProfileStrings(AppFolder() + QStringLiteral("Data.ini"), settings)) {
        // One setting the file cannot take keeps none of the others from it: each on its own,
        // the first failure reported.
        for (const platform::ProfileSetting& s : settings)
            if (const platform::IoResult r = WriteINI(s.section, s.key, s.value); !r && written)
                written = r;
    }
    // What is in the file now is what a later close compares with (one reading of the file).
    QList<std::pair<QString, QString>> keys;
    for (const QString& key : settingsRead_.keys()) {
        const bool check =
            key == u"black" || key == u"syntax" || key == u"linenumbers" || isFindOptionKey(key);
        keys.append({check ? QStringLiteral("check") : dataSection, key});
    }
    const QStringList now =
        platform::readProfileStrings(AppFolder() + QStringLiteral("data.ini"), keys);
    for (qsizetype i = 0; i < keys.size(); ++i)
        settingsRead_[keys.at(i).second] = now.at(i);
    favoritesRead_ = UseFiles;
    return written;
}

void Form1::tellSettingsFailureOnStderr(const QString& reason) const {
    QString line = QStringLiteral("marlune: ファイルを保存できませんでした: %1: %2")
                       .arg(settingsFilePath(), reason);
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    qWarning("%s", qUtf8Printable(line));
}

// ---- colours and settings file ---------------------------------------------------------

void Form1::ChangeColor() {
    if (Black == 1) {
        Text1->setColors(Qt::black, Qt::white);
        Text1->setMarkupPalette(editbox::MarkupPalette::forBlack());
    } else {
        Text1->setColors(Qt::white, Qt::black);
        Text1->setMarkupPalette(editbox::MarkupPalette::forWhite());
    }
    Text1->setMarkupColoured(Syntax == 1);
}

void Form1::ShowLineNumbers() {
    Text1->setLineNumbers(LineNumbers == 1);
}

QString Form1::ReadINI(const QString& Section, const QString& Entry) const {
    return platform::readProfileString(settingsFilePath(), Section, Entry);
}

platform::IoResult Form1::WriteINI(const QString& Section, const QString& Entry,
                                   const QString& WriteData) const {
    return platform::writeProfileString(settingsFilePath(), Section, Entry, WriteData);
}

QString Form1::settingsFilePath() const {
    // Reads and writes name the file alike, so that with "Data.ini" and "data.ini" both in the
    // folder they take the same one: "Data.ini" itself, else the first spelling in sorted order.
    return platform::resolveName(AppFolder() + QStringLiteral("Data.ini"));
}

void Form1::closeOwnedWindows() {
    deleteForm3Window(); // the settings dialog closes with this window
    unloadTagPopup();    // so does the tag popup; its typed text stays
}
