#include "app/Form1.h"

#include "app/Mybas.h"
#include "document/TextFile.h"
#include "editing/Favorites.h"
#include "platform/EditBox.h"
#include "platform/NumberText.h"
#include "platform/ProfileFile.h"
#include "platform/ScreenUnits.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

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
    , commandLine_(commandLine) {
    setWindowTitle(QStringLiteral(" Form1"));
    DocumentEncoding = newDocumentEncoding();
    setWindowIcon(QIcon(QStringLiteral(":/marlune.xpm")));

    inner_ = new QWidget(this);
    setCentralWidget(inner_);
    inner_->installEventFilter(this);

    Text1 = new platform::EditBox(inner_);
    Text1->move(0, 0);
    Text1->setColors(Qt::white, Qt::black);
    QFont font(QStringLiteral("FixedSys"));
    font.setPointSizeF(13.5);
    Text1->setFont(font);
    connect(Text1, &platform::EditBox::changed, this, &Form1::Text1_Change);
    connect(Text1, &platform::EditBox::keyPressed, this, &Form1::Text1_KeyPress);
    connect(Text1, &platform::EditBox::mouseDown, this, &Form1::Text1_MouseDown);
    connect(Text1, &platform::EditBox::mouseMoved, this, &Form1::Text1_MouseMove);

    buildMenus();
    buildRightClickMenus();

    const int innerWidth = platform::twipsToPixelsX(this, kBuiltInInnerWidth);
    const int innerHeight = platform::twipsToPixelsY(this, kBuiltInInnerHeight);
    resize(innerWidth, innerHeight + menuBar()->sizeHint().height());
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

void Form1::buildRightClickMenus() {
    RightClick1 = new QMenu(QStringLiteral("右クリック1"), this);
    m_addusefile = addItem(RightClick1, QStringLiteral("\"よく使うファイル\"に加える"));
    m_delusefile = addItem(RightClick1, QStringLiteral("”よく使うファイル\"から消す"));
    RightClick1->addSeparator(); // sep4
    m_usefile.append(nullptr);
    for (int a = 1; a <= 4; ++a) {
        QAction* item = addItem(RightClick1, QStringLiteral("File"));
        connect(item, &QAction::triggered, this, [this, a] { m_usefile_Click(a); });
        m_usefile.append(item);
    }
    sep7 = RightClick1->addSeparator();
    QAction* same = addItem(RightClick1, QStringLiteral("SameFile"));
    connect(same, &QAction::triggered, this, [this] { m_samefile_Click(0); });
    m_samefile.append(same);
    sep9 = RightClick1->addSeparator();
    m_paste2 = addItem(RightClick1, QStringLiteral("張り付け(&P)"));
    connect(m_addusefile, &QAction::triggered, this, &Form1::m_addusefile_click);
    connect(m_delusefile, &QAction::triggered, this, &Form1::m_delusefile_Click);
    connect(m_paste2, &QAction::triggered, this, &Form1::m_paste2_Click);

    RightClick2 = new QMenu(QStringLiteral("右クリック２"), this);
    m_cut2 = addItem(RightClick2, QStringLiteral("切り取り(&T)"));
    m_copy2 = addItem(RightClick2, QStringLiteral("コピー(&C)"));
    m_paste3 = addItem(RightClick2, QStringLiteral("張り付け(&P)"));
    m_del2 = addItem(RightClick2, QStringLiteral("削除(&D)"));
    RightClick2->addSeparator(); // sep8
    m_addcommand = addItem(RightClick2, QStringLiteral("HTMLタグに登録"));
    connect(m_cut2, &QAction::triggered, this, &Form1::m_cut2_click);
    connect(m_copy2, &QAction::triggered, this, &Form1::m_copy2_click);
    connect(m_paste3, &QAction::triggered, this, &Form1::m_paste3_click);
    connect(m_del2, &QAction::triggered, this, &Form1::m_del2_click);
    connect(m_addcommand, &QAction::triggered, this, &Form1::m_addcommand_click);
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

int Form1::WindowState() const {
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
    const int state = readInteger(ReadINI(QStringLiteral("Data"), QStringLiteral("windowstate")));
    const int top = readInteger(ReadINI(QStringLiteral("Data"), QStringLiteral("top")));
    const int left = readInteger(ReadINI(QStringLiteral("Data"), QStringLiteral("left")));
    int width = readInteger(ReadINI(QStringLiteral("Data"), QStringLiteral("width")));
    int height = readInteger(ReadINI(QStringLiteral("Data"), QStringLiteral("height")));
    if (width == 0)
        width = 8000;
    if (height == 0)
        height = 6000;
    // A negative size cannot be shown; the default takes its place.
    if (width < 0)
        width = 8000;
    if (height < 0)
        height = 6000;
    if (state == 0)
        setPlacement(top, left, width, height);

    show();
    QCoreApplication::processEvents();
    if (state == 0)
        setPlacement(top, left, width, height); // now with the frame's size known

    QString fontName = ReadINI(QStringLiteral("Data"), QStringLiteral("fontname"));
    int fontSize = readInteger(ReadINI(QStringLiteral("Data"), QStringLiteral("fontsize")));
    QString usefile = ReadINI(QStringLiteral("Data"), QStringLiteral("usefile"));
    Black = readInteger(ReadINI(QStringLiteral("check"), QStringLiteral("black")));
    if (fontName.isEmpty())
        fontName = QStringLiteral("ＭＳ ゴシック");
    if (fontSize == 0)
        fontSize = 11;
    if (usefile.isEmpty())
        usefile = QStringLiteral(",");

    setWindowStateCode(state);
    Text1->setFontName(fontName);
    Text1->setFontSize(fontSize); // a size that cannot be set leaves the font as it was
    UseFiles = ParseFavorites(usefile);
    services_.clipboard.clear();
    Status = QStringLiteral(" ");
    OpenStartupDocument(commandLine_);
    UpdateTitle();
    ChangeColor();
}

// ---- resize ----------------------------------------------------------------------------

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inner_ && event->type() == QEvent::Resize)
        Form_Resize();
    return QMainWindow::eventFilter(watched, event);
}

void Form1::Form_Resize() {
    if (isMinimized())
        return;
    // The box fills the inner area but for a strip at the bottom; with less room than the
    // strip it has no height at all.
    const int height = std::max(0, inner_->height() - platform::twipsToPixelsY(this, kBottomStrip));
    Text1->setGeometry(0, 0, inner_->width(), height);
}

// ---- close -----------------------------------------------------------------------------

void Form1::closeEvent(QCloseEvent* event) {
    bool cancel = false;
    Form_QueryUnload(cancel, event->spontaneous() ? 0 : 1);
    if (cancel)
        event->ignore();
    else
        event->accept();
}

void Form1::Form_QueryUnload(bool& Cancel, int /*UnloadMode*/) {
    const QString usefile = JoinFavorites(UseFiles); // "," when no entry is left

    // A failed settings write leaves Data.ini as it was; the close goes on.
    const QString section = QStringLiteral("Data");
    WriteINI(section, QStringLiteral("top"), singleText(float(Top())));
    WriteINI(section, QStringLiteral("left"), singleText(float(Left())));
    WriteINI(section, QStringLiteral("width"), singleText(float(Width())));
    WriteINI(section, QStringLiteral("height"), singleText(float(Height())));
    WriteINI(QStringLiteral("data"), QStringLiteral("fontname"), Text1->fontName());
    WriteINI(QStringLiteral("data"), QStringLiteral("fontsize"),
             singleText(float(Text1->fontSize())));
    WriteINI(section, QStringLiteral("usefile"), usefile);
    WriteINI(section, QStringLiteral("windowstate"), integerText(WindowState()));
    WriteINI(QStringLiteral("check"), QStringLiteral("black"), integerText(Black));

    // The user's text is never dropped by a close that could not save it.
    if (!AskToSave(platform::mb::YesNo)) {
        Cancel = true;
        return;
    }
    CloseOwnedWindows();
}

// ---- colours and settings file ---------------------------------------------------------

void Form1::ChangeColor() {
    if (Black == 1)
        Text1->setColors(Qt::black, Qt::white);
    else
        Text1->setColors(Qt::white, Qt::black);
}

QString Form1::ReadINI(const QString& Section, const QString& Entry) const {
    return platform::readProfileString(AppFolder() + QStringLiteral("data.ini"), Section, Entry);
}

platform::IoResult Form1::WriteINI(const QString& Section, const QString& Entry,
                                   const QString& WriteData) const {
    return platform::writeProfileString(AppFolder() + QStringLiteral("Data.ini"), Section, Entry,
                                        WriteData);
}

void Form1::CloseOwnedWindows() {
    DeleteForm3Window(); // the settings dialog closes with this window
    UnloadTagPopup();    // so does the tag popup; its typed text stays
}
