// The settings dialog, help and the version window: the dialog's rules as tables, the windows on
// the offscreen platform.
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "dialogs/SettingsRules.h"
#include "editbox/EditBox.h"
#include "platform/Fonts.h"
#include "platform/ScreenUnits.h"
#include "support/MainWindowFixture.h"

#include <climits>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QtTest>

namespace {

// A screen font that is installed, for a choice the dialog can make.
QString someInstalledFont(const QString& besides = QString()) {
    // Goes through the same filter as the dialog's list, so the name found can be chosen there.
    // Passing the editor's present font as besides makes sure that choosing the result is a real
    // change.
    for (const QString& name : fontListItems(QFontDatabase::families()))
        if (name != besides)
            return name;
    // Empty when nothing suitable is installed; the callers then skip their test.
    return {};
}

// The rectangle of a twips layout row in pixels of the given window.
QRect twipsRect(const QWidget* w, double left, double top, double width, double height) {
    // Each of the four values is converted by itself. A right edge is thus the sum of two rounded
    // numbers, as it is in a geometry set from converted position and size.
    return {platform::twipsToPixelsX(w, left), platform::twipsToPixelsY(w, top),
            platform::twipsToPixelsX(w, width), platform::twipsToPixelsY(w, height)};
}

// A started main window with its settings dialog open.
struct SettingsFixture : MainWindowFixture {
    // Size and Black are set before the click, since the dialog reads them when it loads and does
    // not follow later changes. The reference stays good while the main window holds the dialog:
    // after OK!, Cancel or a close it must not be used.
    Form3& open(double editorSize = 12, int black = 0) {
        Form1& w = start();
        w.Text1->setFontSize(editorSize);
        w.Black = black;
        w.m_settei_Click();
        return *w.Form3Window;
    }
};

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // rules
    void sizeBoxText_data();
    void sizeBoxText();
    void leadingNumber_data();
    void leadingNumber();
    void steppedSize_data();
    void steppedSize();
    void fontListNames_data();
    void fontListNames();
    void fontListSelection_data();
    void fontListSelection();
    void fontSizeToApply_data();
    void fontSizeToApply();
    void blackAndCheckState_data();
    void blackAndCheckState();

    // settings dialog
    void loadPresetsControls();
    void loadSelectsEditorFont();
    void windowsFaceNameIsOffered();
    void loadShowsBlack_data();
    void loadShowsBlack();
    void layoutTabOrderAndFocus();
    void spinner_data();
    void spinner();
    void dragStepsOnce();
    void okApplies();
    void okWithUnusableSize_data();
    void okWithUnusableSize();
    void okWithUnknownFontTakesFirst();
    void editorOptions_data();
    void editorOptions();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void cancelAndCloseBoxChangeNothing_data();
    void cancelAndCloseBoxChangeNothing();
    void secondOpenOnlyRaises();
    void reopenLoadsAfresh();
    void closesWithMainWindow();
    void goesWithDestroyedMainWindow_data();
    void goesWithDestroyedMainWindow();

    // help and version
    void helpOpensReadme();
    void helpFindsReadmeInOtherCase();
    void versionWindowLayout();
    void versionIsModalUntilClosed_data();
    void versionIsModalUntilClosed();
    void versionEscapeKeepsItOpen();
    void readmeIsUtf8WithCrLf();
};

// ---- rules -------------------------------------------------------------------------------

void TestDialogs::sizeBoxText_data() {
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("expected");
    QTest::newRow("13.5 half up") << 13.5 << "14";
    // Halves go up here, for the number shown when the dialog opens. steppedSize rounds a half to
    // the even number instead, so the two must not share one rounding.
    QTest::newRow("12.5 half up, not to even") << 12.5 << "13";
    QTest::newRow("9.75") << 9.75 << "10";
    QTest::newRow("10.4") << 10.4 << "10";
    QTest::newRow("whole") << 11.0 << "11";
    QTest::newRow("0.5") << 0.5 << "1";
}

void TestDialogs::sizeBoxText() {
    QFETCH(double, points);
    QFETCH(QString, expected);
    // The leading :: reaches the function under test, which the slot of the same name would
    // otherwise hide.
    QCOMPARE(::sizeBoxText(points), expected);
}

// The number is read from the start of the text up to the first character that cannot belong to
// it, and 0 stands for none. Blanks are skipped wherever they are, so " 2 0" is 20. The letter D
// works like E, so "3D2" is 3 x 100 = 300, and an exponent letter without digits is left out.
void TestDialogs::leadingNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("digits") << "20" << 20.0;
    QTest::newRow("blanks anywhere") << " 2 0\t" << 20.0;
    QTest::newRow("stops at letters") << "12pt" << 12.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("negative") << "-3" << -3.0;
    QTest::newRow("plus") << "+7" << 7.0;
    QTest::newRow("fraction") << "10.5" << 10.5;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("comma stops") << "1,5" << 1.0;
    QTest::newRow("exponent") << "1.5e1" << 15.0;
    QTest::newRow("D exponent") << "3D2" << 300.0;
    QTest::newRow("letter without exponent digits") << "1e" << 1.0;
    QTest::newRow("sign alone") << "-" << 0.0;
}

void TestDialogs::leadingNumber() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(::leadingNumber(text), expected);
}

// The scroll bar serves as two arrows: what counts is whether the position went below or above the
// previous one, not how far. Below is up and adds one, above takes one off, and the result is at
// least 1.
void TestDialogs::steppedSize_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expected");
    QTest::newRow("up arrow") << "10" << 50 << 49 << 11;
    QTest::newRow("down arrow") << "10" << 50 << 51 << 9;
    QTest::newRow("down at 1") << "1" << 50 << 51 << 1;
    QTest::newRow("typed 20, up") << "20" << 50 << 49 << 21;
    // Letters read as 0, so up gives 1. Down gives -1, which the lower limit turns into 1 as well.
    QTest::newRow("letters, up") << "abc" << 50 << 49 << 1;
    QTest::newRow("letters, down") << "abc" << 50 << 51 << 1;
    // Fifty positions in one move still change the size by one, 10 to 11.
    QTest::newRow("far move is one step") << "10" << 50 << 0 << 11;
    QTest::newRow("from the top end, down") << "30" << 0 << 1 << 29;
    QTest::newRow("unmoved keeps the number") << "14" << 50 << 50 << 14;
    // With no move the text is just made a whole number: 10.5 becomes 10 and 11.5 becomes 12, the
    // even neighbour both times.
    QTest::newRow("half to even, down") << "10.5" << 50 << 50 << 10;
    QTest::newRow("half to even, up") << "11.5" << 50 << 50 << 12;
    QTest::newRow("zero becomes 1") << "0" << 50 << 50 << 1;
    QTest::newRow("negative becomes 1") << "-8" << 50 << 49 << 1;
    // The number has to be limited before it is made an int, as 1e300 is far outside that range.
    QTest::newRow("huge stays in range") << "1e300" << 50 << 49 << INT_MAX;
}

void TestDialogs::steppedSize() {
    QFETCH(QString, text);
    QFETCH(int, previous);
    QFETCH(int, position);
    QFETCH(int, expected);
    QCOMPARE(::steppedSize(text, previous, position), expected);
}

void TestDialogs::fontListNames_data() {
    QTest::addColumn<QStringList>("screen");
    QTest::addColumn<QStringList>("items");
    // A name is dropped for an @ at its front, which marks a vertical face; a lone @ goes too.
    // "Alpha@" stays, as the sign is at its end.
    QTest::newRow("vertical faces dropped")
        << QStringList{"Zeta", "@IPAGothic", "IPAGothic", "Alpha@", "@", "Beta"}
        << QStringList{"Zeta", "IPAGothic", "Alpha@", "Beta"};
    // A family of several foundries comes once, by its plain name, where it first appears.
    QTest::newRow("foundries merged")
        << QStringList{"C059 [UKWN]", "Nimbus Sans [urw]", "Arial", "Nimbus Sans [URW ]", "C059"}
        << QStringList{"C059", "Nimbus Sans", "Arial"};
    // A foundry is a bracketed part at the very end with a name before it. "[Mono]" has no name
    // before it, "Odd [x] Sans" goes on after it, and the last two lack one of the brackets.
    QTest::newRow("brackets inside a name stay")
        << QStringList{"[Mono]", "Odd [x] Sans", "Sans [a", "Mono]"}
        << QStringList{"[Mono]", "Odd [x] Sans", "Sans [a", "Mono]"};
    QTest::newRow("vertical face with a foundry")
        << QStringList{"@IPAGothic [ipa]", "IPAGothic [ipa]"} << QStringList{"IPAGothic"};
}

void TestDialogs::fontListNames() {
    QFETCH(QStringList, screen);
    QFETCH(QStringList, items);
    QCOMPARE(::fontListItems(screen), items);
}

// The comparison is exact, letter case included. The last match wins, no match selects the first
// entry, and an empty list gives -1, which is a combo box's index for no selection.
void TestDialogs::fontListSelection_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal") << QStringList{"A", "B", "C"} << "B" << 1;
    QTest::newRow("last of two equal") << QStringList{"B", "A", "B", "C"} << "B" << 2;
    QTest::newRow("none equal") << QStringList{"A", "B"} << "Gone" << 0;
    QTest::newRow("other letter case") << QStringList{"A", "ipagothic"} << "IPAGothic" << 0;
    QTest::newRow("empty list") << QStringList{} << "A" << -1;
}

void TestDialogs::fontListSelection() {
    QFETCH(QStringList, items);
    QFETCH(QString, font);
    QFETCH(int, expected);
    QCOMPARE(::fontListSelection(items, font), expected);
}

void TestDialogs::fontSizeToApply_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected"); // 0: the editor keeps its size
    QTest::newRow("whole") << "12" << 12.0;
    QTest::newRow("fraction") << "10.5" << 10.5;
    QTest::newRow("blanks") << " 14 " << 14.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("negative") << "-5" << 0.0;
    QTest::newRow("largest") << "400" << 400.0;
    // Too large a number is cut to 400, while zero, a negative number or letters leave the size
    // alone. 1e400 in the next row does not even fit a double and must still end at 400.
    QTest::newRow("above largest") << "401" << 400.0;
    QTest::newRow("far above") << "1e400" << 400.0;
}

void TestDialogs::fontSizeToApply() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    // The function returns an optional. An empty one, meaning that the size is not to be changed,
    // shows up as 0 here, which is no valid result itself.
    QCOMPARE(::fontSizeToApply(text).value_or(0), expected);
}

// Just 0, 1 and 2 survive the way there and back. Other stored numbers show as off and come back
// as 0, so pressing OK! turns a 3 into a 0.
void TestDialogs::blackAndCheckState_data() {
    QTest::addColumn<int>("black");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("back");
    QTest::newRow("0") << 0 << int(Qt::Unchecked) << 0;
    QTest::newRow("1") << 1 << int(Qt::Checked) << 1;
    QTest::newRow("2 greyed") << 2 << int(Qt::PartiallyChecked) << 2;
    QTest::newRow("3") << 3 << int(Qt::Unchecked) << 0;
    QTest::newRow("-1") << -1 << int(Qt::Unchecked) << 0;
}

void TestDialogs::blackAndCheckState() {
    QFETCH(int, black);
    QFETCH(int, state);
    QFETCH(int, back);
    QCOMPARE(int(checkStateForBlack(black)), state);
    QCOMPARE(blackForCheckState(checkStateForBlack(black)), back);
}

// ---- settings dialog ---------------------------------------------------------------------

void TestDialogs::loadPresetsControls() {
    SettingsFixture f;
    // A size of 13.5 shows whether the box rounds: 14 is displayed although the editor keeps its
    // fraction.
    const Form3& d = f.open(13.5);
    QCOMPARE(d.windowTitle(), QStringLiteral("設定"));
    QVERIFY(d.isVisible());
    QCOMPARE(d.Text1->text(), QStringLiteral("14"));
    // The bar starts halfway between 0 and 100, so that it can move both ways. LastScrollValue has
    // to hold the same 50, because the first step is judged against it.
    QCOMPARE(d.VScroll1->value(), 50);
    QCOMPARE(d.VScroll1->maximum(), 100);
    QCOMPARE(d.VScroll1->minimum(), 0);
    QCOMPARE(d.LastScrollValue, std::optional<int>(50));
    QStringList items;
    for (int i = 0; i < d.Combo1->count(); ++i)
        items << d.Combo1->itemText(i);
    QCOMPARE(items, fontListItems(platform::screenFontFamilies()));
    // Each family once, by its plain name.
    QCOMPARE(QSet<QString>(items.begin(), items.end()).size(), items.size());
    // plainFamilyName leaves a plain name alone, so an item that changes here still carries a
    // foundry.
    for (const QString& item : items)
        QCOMPARE(plainFamilyName(item), item);
    QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(d.windowFlags() & Qt::WindowMinimizeButtonHint));
    // A dialog to the window manager, which offers no maximising of it.
    QCOMPARE(d.windowType(), Qt::Dialog);
    // Modeless: the main window stays usable.
    QVERIFY(!d.isModal());
    // Without a parent, Qt does not delete the dialog along with the main window. The main
    // window's Form3Window has to see to that, which goesWithDestroyedMainWindow checks.
    QCOMPARE(d.parentWidget(), nullptr);
}

void TestDialogs::loadSelectsEditorFont() {
    const QString font = someInstalledFont();
    if (font.isEmpty())
        QSKIP("no screen fonts");
    SettingsFixture f;
    Form1& w = f.start();
    // The font is set between start and opening the dialog, which loads its list selection once.
    // That is why this test does without open().
    w.Text1->setFontName(font);
    w.m_settei_Click();
    const Form3& d = *w.Form3Window;
    QCOMPARE(d.Combo1->currentText(), font);
    QCOMPARE(d.Combo1->currentIndex(),
             ::fontListSelection(fontListItems(platform::screenFontFamilies()), font));
}

// The stored Windows face name stands for an installed face: the dialog offers it, so "OK!"
// keeps the editor's font instead of switching to the list's first face. fontconfig names the
// face in the locale's language (IPAゴシック under ja_JP.UTF-8): hasFamily knows either name.
void TestDialogs::windowsFaceNameIsOffered() {
    // The editor's default face is a Windows name that is not in the list of installed families by
    // itself. The substitute has to be installed for the dialog to offer that name.
    if (!QFontDatabase::hasFamily(QStringLiteral("IPAGothic")))
        QSKIP("IPAGothic is not installed");
    SettingsFixture f;
    Form1& w = f.start();
    QCOMPARE(w.Text1->fontName(), QStringLiteral("ＭＳ ゴシック"));
    w.m_settei_Click();
    Form3& d = *w.Form3Window;
    QCOMPARE(d.Combo1->currentText(), QStringLiteral("ＭＳ ゴシック"));
    d.Command1_Click();
    QCOMPARE(w.Text1->fontName(), QStringLiteral("ＭＳ ゴシック"));
}

void TestDialogs::loadShowsBlack_data() {
    QTest::addColumn<int>("black");
    QTest::addColumn<int>("state");
    QTest::newRow("0") << 0 << int(Qt::Unchecked);
    QTest::newRow("1") << 1 << int(Qt::Checked);
    QTest::newRow("2") << 2 << int(Qt::PartiallyChecked);
    QTest::newRow("7") << 7 << int(Qt::Unchecked);
}

void TestDialogs::loadShowsBlack() {
    QFETCH(int, black);
    QFETCH(int, state);
    SettingsFixture f;
    Form3& d = f.open(12, black);
    QCOMPARE(int(d.Check2->checkState()), state);
    // A click never leads to the greyed state: on from greyed or off, off from on.
    QTest::mouseClick(d.Check2, Qt::LeftButton);
    // A check box with three states goes through the greyed one when clicked, as Qt does it by
    // itself. From 2 the clicks must give on and then off; from 1, off and then on.
    QCOMPARE(d.Check2->checkState(), state == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    QTest::mouseClick(d.Check2, Qt::LeftButton);
    QCOMPARE(d.Check2->checkState(), state == Qt::Checked ? Qt::Checked : Qt::Unchecked);
}

void TestDialogs::layoutTabOrderAndFocus() {
    SettingsFixture f;
    const Form3& d = f.open();
    // The numbers are twips as in the layout, converted for this very window, so the test holds at
    // other screen resolutions.
    QCOMPARE(d.width(), twipsRect(&d, 0, 0, 5220, 0).width());
    QCOMPARE(d.Combo1->geometry(), twipsRect(&d, 480, 720, 2775, 300));
    QCOMPARE(d.Text1->geometry(), twipsRect(&d, 3480, 720, 735, 300));
    QCOMPARE(d.VScroll1->geometry(), twipsRect(&d, 4200, 720, 375, 300));
    QCOMPARE(d.Check2->geometry(), twipsRect(&d, 480, 1800, 2535, 255));
    QCOMPARE(d.Command1->geometry(), twipsRect(&d, 2520, 2160, 975, 255));
    QCOMPARE(d.Command3->geometry(), twipsRect(&d, 3840, 2160, 975, 255));
    QCOMPARE(d.Label3->pos(), twipsRect(&d, 120, 120, 0, 0).topLeft());
    QCOMPARE(d.Label3->text(), QStringLiteral("[フォントの設定]"));
    QCOMPARE(d.Label14->text(), QStringLiteral("[その他]"));
    QCOMPARE(d.Label1->text(), QStringLiteral("Font Name"));
    QCOMPARE(d.Label2->text(), QStringLiteral("Font Size"));
    QCOMPARE(d.Check2->text(), QStringLiteral("背景を黒、文字を白に"));
    QCOMPARE(d.Command1->text(), QStringLiteral("OK!"));
    QCOMPARE(d.Command3->text(), QStringLiteral("Cancel"));
    QCOMPARE(d.Check3->text(), QStringLiteral("タグに色を付ける"));
    QCOMPARE(d.Check4->text(), QStringLiteral("行番号を表示する"));
    // The two options: a column under the colour scheme's check box, each as wide as its
    // caption needs, clear of every other control; the dialog grows by the rows they take and
    // keeps its room below them.
    const QList<const QWidget*> controls{d.Label3,   d.Label1,  d.Combo1, d.Label2,   d.Text1,
                                         d.VScroll1, d.Label14, d.Check2, d.Command1, d.Command3};
    for (const QCheckBox* option : {d.Check3, d.Check4}) {
        QCOMPARE(option->x(), d.Check2->x());
        QVERIFY(option->y() > d.Check2->geometry().bottom());
        // The captions are Japanese and their width depends on the font found, so the width is
        // checked against the size hint and not against a fixed number.
        QVERIFY(option->width() >= option->sizeHint().width());
        QCOMPARE(option->height(), d.Check2->height());
        for (const QWidget* other : controls)
            QVERIFY2(!option->geometry().intersects(other->geometry()),
                     qPrintable(other->objectName() + QLatin1Char(' ') + option->text()));
    }
    QVERIFY(d.Check4->y() > d.Check3->geometry().bottom());
    // 2625 - 2160 - 255 = 210 twips is the room the layout leaves between the button row and the
    // dialog's lower edge. The same room must remain below the second option, wherever the added
    // rows put it.
    QCOMPARE(d.height(), d.Check4->geometry().bottom() + 1 +
                             twipsRect(&d, 0, 0, 0, 2625 - 2160 - 255).height());
    // The dialog may grow by at most two rows of 360 twips, to 3345.
    QVERIFY(d.height() <= twipsRect(&d, 0, 0, 0, 2625 + 2 * 360).height());
    QVERIFY(d.Label1->font().bold());
    QVERIFY(!d.Command1->isDefault() && !d.Command3->isDefault());
    QCOMPARE(d.focusWidget(), d.Command1);

    // Tab goes OK!, Cancel, font list, size box, check box, spinner, the two options, and
    // round again.
    QList<QWidget*> order;
    QWidget* w = d.Command1;
    // The focus chain is a ring that also holds labels and other widgets Tab does not stop at,
    // hence the filter. The walk ends when it is back at OK!.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order << w;
        w = w->nextInFocusChain();
    } while (w != d.Command1);
    QCOMPARE(order, (QList<QWidget*>{d.Command1, d.Command3, d.Combo1, d.Text1, d.Check2,
                                     d.VScroll1, d.Check3, d.Check4}));
}

void TestDialogs::spinner_data() {
    QTest::addColumn<double>("editorSize");
    QTest::addColumn<QString>("typed"); // empty: as loaded
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("expected");
    // A scroll bar's value falls as its thumb goes up, so the up arrow is the Sub action although
    // it makes the font larger.
    const int up = QAbstractSlider::SliderSingleStepSub;
    const int down = QAbstractSlider::SliderSingleStepAdd;
    // The step starts from the number shown, not from the editor's size: 9.75 is displayed as 10,
    // and up makes it 11.
    QTest::newRow("up arrow adds one") << 9.75 << "" << up << "11";
    QTest::newRow("down arrow takes one") << 9.75 << "" << down << "9";
    QTest::newRow("down at 1 stays 1") << 1.0 << "" << down << "1";
    QTest::newRow("typed 20, up") << 12.0 << "20" << up << "21";
    QTest::newRow("letters, up") << 12.0 << "abc" << up << "1";
    QTest::newRow("letters, down") << 12.0 << "abc" << down << "1";
    // A click in the track moves the bar by a page and a jump to the end by fifty, yet both count
    // as one step from 12 to 13.
    QTest::newRow("track click up")
        << 12.0 << "" << int(QAbstractSlider::SliderPageStepSub) << "13";
    QTest::newRow("to the top end") << 12.0 << "" << int(QAbstractSlider::SliderToMinimum) << "13";
}

void TestDialogs::spinner() {
    QFETCH(double, editorSize);
    QFETCH(QString, typed);
    QFETCH(int, action);
    QFETCH(QString, expected);
    SettingsFixture f;
    Form3& d = f.open(editorSize);
    if (!typed.isEmpty())
        d.Text1->setText(typed);
    d.VScroll1->triggerAction(QAbstractSlider::SliderAction(action));
    QCOMPARE(d.Text1->text(), expected);
    // The remembered value has to follow each move. If it stayed at 50, the next move would be
    // compared with the wrong position and could step the wrong way.
    QCOMPARE(d.LastScrollValue, std::optional<int>(d.VScroll1->value()));
}

void TestDialogs::dragStepsOnce() {
    SettingsFixture f;
    Form3& d = f.open(12);
    // The thumb dragged from the middle to the top end, then from there one click down.
    d.VScroll1->setSliderDown(true);
    // The thumb passes fifty positions before it is let go. Were each counted, the size would be
    // 62; the whole drag must add one and give 13.
    for (int position = 49; position >= 0; --position)
        d.VScroll1->setSliderPosition(position);
    d.VScroll1->setSliderDown(false);
    QCOMPARE(d.VScroll1->value(), 0);
    QCOMPARE(d.Text1->text(), QStringLiteral("13"));
    // From the top end the bar can go down, 0 to 1, and the size returns to 12. This works just
    // when the remembered value is the end position and not the middle.
    d.VScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(d.Text1->text(), QStringLiteral("12"));
}

void TestDialogs::okApplies() {
    SettingsFixture f;
    Form3& d = f.open(12, 0);
    Form1& w = *f.form;
    // A font other than the editor's present one, or the comparison after OK! would hold without
    // anything having been applied.
    const QString font = someInstalledFont(w.Text1->fontName());
    if (font.isEmpty())
        QSKIP("no screen fonts");
    d.Combo1->setCurrentIndex(d.Combo1->findText(font));
    // A fraction typed into the box is applied as it is. Rounding belongs to the display at
    // opening and to the spinner.
    d.Text1->setText(QStringLiteral("20.5"));
    d.Check2->setChecked(true);
    QTest::mouseClick(d.Command1, Qt::LeftButton);
    QCOMPARE(w.Text1->fontName(), font);
    QCOMPARE(w.Text1->fontSize(), 20.5);
    QCOMPARE(w.Black, 1);
    QCOMPARE(w.Text1->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(w.Text1->palette().color(QPalette::Text), QColor(Qt::white));
    QVERIFY(!w.Form3Window);

    // The next close stores them.
    QVERIFY(f.close());
    // OK! changes the editor and the main window's fields; the settings file gets them when the
    // main window closes, so it is read after that.
    const QByteArray ini = f.readFile("Data.ini");
    QVERIFY2(ini.contains("black=1"), ini.constData());
    QVERIFY2(ini.contains("fontsize=20.5"), ini.constData());
    QVERIFY2(ini.contains("fontname=" + font.toUtf8()), ini.constData());
}

void TestDialogs::okWithUnusableSize_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("expected");
    QTest::newRow("empty") << "" << 12.0;
    QTest::newRow("letters") << "abc" << 12.0;
    QTest::newRow("zero") << "0" << 12.0;
    QTest::newRow("negative") << "-4" << 12.0;
    QTest::newRow("above 400") << "5000" << 400.0;
}

void TestDialogs::okWithUnusableSize() {
    QFETCH(QString, typed);
    QFETCH(double, expected);
    SettingsFixture f;
    // The dialog opens with Black at 1 and the box is then cleared, so that a size that cannot be
    // used can be seen not to hold back the colour change.
    Form3& d = f.open(12, 1);
    d.Check2->setChecked(false);
    d.Text1->setText(typed);
    d.Command1_Click();
    Form1& w = *f.form;
    QCOMPARE(w.Text1->fontSize(), expected);
    // The other settings still apply.
    QCOMPARE(w.Black, 0);
    QCOMPARE(w.Text1->palette().color(QPalette::Base), QColor(Qt::white));
    QVERIFY(!w.Form3Window);
}

void TestDialogs::okWithUnknownFontTakesFirst() {
    SettingsFixture f;
    Form1& w = f.start();
    // An unknown face matches nothing in the list, and fontListSelection answers 0. OK! applies
    // what the list shows, so it replaces the unknown name with the first face.
    w.Text1->setFontName(QStringLiteral("No Such Face Anywhere"));
    w.m_settei_Click();
    Form3& d = *w.Form3Window;
    if (d.Combo1->count() == 0)
        QSKIP("no screen fonts");
    QCOMPARE(d.Combo1->currentIndex(), 0);
    d.Command1_Click();
    QCOMPARE(w.Text1->fontName(), d.Combo1->itemText(0));
}

// The after column is the whole [check] section. It shows that a key missing from the file stays
// missing until its option is changed, and that an option turned off is written as 0 and not
// removed.
void TestDialogs::editorOptions_data() {
    QTest::addColumn<QByteArray>("stored"); // the lines of [check] after black
    QTest::addColumn<bool>("toggle");       // both check boxes clicked
    QTest::addColumn<bool>("ok");           // else Cancel
    QTest::addColumn<int>("on");            // both options afterwards, 0 or 1
    QTest::addColumn<QByteArray>("after");  // [check] at the next close
    QTest::newRow("missing, OK!") << QByteArray() << false << true << 0
                                  << QByteArray("[check]\r\nblack=0\r\n");
    QTest::newRow("missing, both on, OK!")
        << QByteArray() << true << true << 1
        << QByteArray("[check]\r\nblack=0\r\nsyntax=1\r\nlinenumbers=1\r\n");
    QTest::newRow("missing, both on, Cancel")
        << QByteArray() << true << false << 0 << QByteArray("[check]\r\nblack=0\r\n");
    QTest::newRow("on, both off, OK!")
        << QByteArray("syntax=1\r\nlinenumbers=1\r\n") << true << true << 0
        << QByteArray("[check]\r\nblack=0\r\nsyntax=0\r\nlinenumbers=0\r\n");
    // Unchanged options are not written again, however they were written.
    QTest::newRow("on as other numbers, OK!")
        << QByteArray("syntax=1.0\r\nlinenumbers= 1\r\n") << false << true << 1
        << QByteArray("[check]\r\nblack=0\r\nsyntax=1.0\r\nlinenumbers= 1\r\n");
    QTest::newRow("off as 0, OK!") << QByteArray("syntax=0\r\n") << false << true << 0
                                   << QByteArray("[check]\r\nblack=0\r\nsyntax=0\r\n");
    // An option is on when its value reads as the number 1. Both 2 and letters are off, and the
    // file keeps them as they were since nothing changed.
    QTest::newRow("not 1 is off") << QByteArray("syntax=2\r\nlinenumbers=x\r\n") << false << false
                                  << 0
                                  << QByteArray("[check]\r\nblack=0\r\nsyntax=2\r\n"
                                                "linenumbers=x\r\n");
}

// The two options: read from Data.ini at start-up (a missing key is 0) and shown in the editor;
// the dialog presets its check boxes from them; "OK!" applies them to the editor at once,
// "Cancel" drops them; the close writes them beside black only when they changed.
void TestDialogs::editorOptions() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, toggle);
    QFETCH(bool, ok);
    QFETCH(int, on);
    QFETCH(QByteArray, after);
    SettingsFixture f;
    // Data.ini has to be written before start(), which reads it.
    f.writeFile("Data.ini", "[Data]\r\nwindowstate=0\r\n[check]\r\nblack=0\r\n" + stored);
    Form1& w = f.start();
    // In each row the two options agree, at the start and afterwards, so one flag stands for both.
    const bool was = w.Syntax == 1;
    QCOMPARE(w.LineNumbers == 1, was);
    QCOMPARE(w.Text1->markupColoured(), was);
    QCOMPARE(w.Text1->lineNumbers(), was);
    w.m_settei_Click();
    Form3& d = *w.Form3Window;
    QCOMPARE(d.Check3->isChecked(), was);
    QCOMPARE(d.Check4->isChecked(), was);
    if (toggle) {
        QTest::mouseClick(d.Check3, Qt::LeftButton);
        QTest::mouseClick(d.Check4, Qt::LeftButton);
        // Nothing reaches the editor before "OK!".
        QCOMPARE(w.Text1->markupColoured(), was);
        QCOMPARE(w.Text1->lineNumbers(), was);
    }
    QTest::mouseClick(ok ? d.Command1 : d.Command3, Qt::LeftButton);
    QVERIFY(!w.Form3Window);
    QCOMPARE(w.Syntax == 1, on == 1);
    QCOMPARE(w.LineNumbers == 1, on == 1);
    QCOMPARE(w.Text1->markupColoured(), on == 1);
    QCOMPARE(w.Text1->lineNumbers(), on == 1);
    // Line numbers need a gutter. With the option off its width must be 0, or the text would keep
    // an empty margin.
    QCOMPARE(w.Text1->gutterWidth() > 0, on == 1);
    QVERIFY(f.close());
    const QByteArray ini = f.readFile("Data.ini");
    // Comparing from [check] to the end of the file also proves that nothing was added behind the
    // section.
    QCOMPARE(ini.mid(ini.indexOf("[check]")), after);
}

void TestDialogs::enterPressesFocusedButton_data() {
    QTest::addColumn<QString>("focus"); // OK!, Cancel, size box, check box
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("black"); // afterwards; the check box is ticked before the key
    QTest::newRow("OK!, Return") << "OK!" << int(Qt::Key_Return) << true << 1;
    QTest::newRow("OK!, keypad Enter") << "OK!" << int(Qt::Key_Enter) << true << 1;
    QTest::newRow("Cancel, Return") << "Cancel" << int(Qt::Key_Return) << true << 0;
    // Neither button is the default one: Enter elsewhere presses nothing.
    QTest::newRow("size box, Return") << "size box" << int(Qt::Key_Return) << false << 0;
    QTest::newRow("check box, Return") << "check box" << int(Qt::Key_Return) << false << 0;
}

void TestDialogs::enterPressesFocusedButton() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, closed);
    QFETCH(int, black);
    SettingsFixture f;
    Form3& d = f.open(12, 0);
    // The tick makes the outcome visible in Black: 1 means that the key pressed OK!, 0 that the
    // tick was dropped or has not been applied yet.
    d.Check2->setChecked(true);
    const QMap<QString, QWidget*> widgets{{"OK!", d.Command1},
                                          {"Cancel", d.Command3},
                                          {"size box", d.Text1},
                                          {"check box", d.Check2}};
    QWidget* target = widgets.value(focus);
    target->setFocus();
    // The keypad's Enter arrives with the keypad modifier set, which a check for a bare key would
    // miss.
    QTest::keyClick(target, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(!f.form->Form3Window, closed);
    QCOMPARE(f.form->Black, black);
}

void TestDialogs::cancelAndCloseBoxChangeNothing_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void TestDialogs::cancelAndCloseBoxChangeNothing() {
    QFETCH(bool, closeBox);
    SettingsFixture f;
    Form3& d = f.open(12, 0);
    Form1& w = *f.form;
    const QString font = w.Text1->fontName();
    // Font, size and colour are all altered before leaving, so that applying one of them by
    // mistake would show.
    if (d.Combo1->count() > 1)
        d.Combo1->setCurrentIndex(d.Combo1->count() - 1);
    d.Text1->setText(QStringLiteral("30"));
    d.Check2->setChecked(true);
    QPointer<Form3> dialog(&d);
    if (closeBox)
        d.close();
    else
        QTest::mouseClick(d.Command3, Qt::LeftButton);
    QVERIFY(!w.Form3Window);
    QCOMPARE(w.Text1->fontName(), font);
    QCOMPARE(w.Text1->fontSize(), 12.0);
    QCOMPARE(w.Black, 0);
    QCOMPARE(w.Text1->palette().color(QPalette::Base), QColor(Qt::white));
    // Closing destroys the dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());
}

void TestDialogs::secondOpenOnlyRaises() {
    SettingsFixture f;
    Form3& d = f.open(12);
    d.Text1->setText(QStringLiteral("33"));
    // The bar goes from 50 to 51 and 33 becomes 32. Together with the editor's new size of 20 this
    // tells a raised dialog, which keeps 32 and 51, from one loaded again, which would show 20 and
    // 50.
    d.VScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    f.form->Text1->setFontSize(20);
    f.form->m_settei_Click();
    QCOMPARE(f.form->Form3Window.get(), &d);
    QCOMPARE(d.Text1->text(), QStringLiteral("32"));
    QCOMPARE(d.VScroll1->value(), 51);
}

void TestDialogs::reopenLoadsAfresh() {
    SettingsFixture f;
    Form3& d = f.open(12);
    d.VScroll1->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(d.Text1->text(), QStringLiteral("11"));
    // From here on d must not be used: the main window has let go of that dialog and its deletion
    // is due. The next click makes a new one.
    d.Command3_Click();
    f.form->m_settei_Click();
    const Form3& again = *f.form->Form3Window;
    QCOMPARE(again.Text1->text(), QStringLiteral("12"));
    QCOMPARE(again.VScroll1->value(), 50);
    // The spinner counts from the middle again.
    f.form->Form3Window->VScroll1->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(again.Text1->text(), QStringLiteral("13"));
}

void TestDialogs::closesWithMainWindow() {
    SettingsFixture f;
    Form3& d = f.open();
    QPointer<Form3> dialog(&d);
    // The fixture keeps the main window object after closing it, so its Form3Window can still be
    // read below.
    QVERIFY(f.close());
    QVERIFY(dialog.isNull());
    QVERIFY(!f.form->Form3Window);
}

void TestDialogs::goesWithDestroyedMainWindow_data() {
    QTest::addColumn<bool>("closedFirst");
    QTest::newRow("open") << false;
    // Closed, its deletion still waiting: it must not be deleted twice.
    QTest::newRow("closed, not yet deleted") << true;
}

// The dialog has no parent; a main window destroyed without closing (as at the end of a run)
// leaves no dialog behind.
void TestDialogs::goesWithDestroyedMainWindow() {
    QFETCH(bool, closedFirst);
    SettingsFixture f;
    Form3& d = f.open();
    QPointer<Form3> dialog(&d);
    if (closedFirst)
        d.Command3_Click();
    f.form.reset();
    // Checked before any posted events are delivered: the main window's destructor must delete the
    // dialog itself, even one already closed and waiting for its deletion.
    QVERIFY(dialog.isNull());
    // Delivers what is still posted. A second deletion of the same dialog would come to light
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto left = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(left.begin(), left.end(),
                         [](QWidget* t) { return qobject_cast<Form3*>(t) != nullptr; }));
}

// ---- help and version --------------------------------------------------------------------

void TestDialogs::helpOpensReadme() {
    MainWindowFixture f;
    Form1& w = f.start();
    // Without the file the shell is still asked, and fails quietly.
    f.shell.openSucceeds = false;
    w.m_help_Click();
    QCOMPARE(f.shell.opened, QStringList{f.path("Readme.txt")});
    QVERIFY(f.messages.asked.isEmpty());
    // Chosen twice, it opens twice.
    f.shell.openSucceeds = true;
    f.writeFile("Readme.txt", "help\r\n");
    w.m_help_Click();
    w.m_help_Click();
    // One failed call and two good ones: each choice of the command reaches the shell anew, with
    // no memory of a file already open.
    QCOMPARE(f.shell.opened.size(), 3);
    QCOMPARE(f.shell.opened.last(), f.path("Readme.txt"));
}

void TestDialogs::helpFindsReadmeInOtherCase() {
    MainWindowFixture f;
    Form1& w = f.start();
    f.writeFile("README.TXT", "help\r\n");
    // Triggered through the first action of the menu and not through the handler, so the menu's
    // connection is tested too. The shell must get the name as it is spelled on the disk.
    w.m_hyoji->actions().at(0)->trigger();
    QCOMPARE(f.shell.opened, QStringList{f.path("README.TXT")});
}

void TestDialogs::versionWindowLayout() {
    const Form4 v;
    QCOMPARE(v.windowTitle(), QStringLiteral("Version"));
    QCOMPARE(v.size(), twipsRect(&v, 0, 0, 3030, 2265).size());
    QVERIFY(v.windowFlags() & Qt::Window);
    QVERIFY(!v.Picture1->pixmap().isNull());
    QCOMPARE(v.Picture1->pixmap().size(), QSize(180, 50));
    // The picture is 180 x 50 pixels and the frame adds 2 on each side, hence 184 x 54. Its
    // position is in twips, but its size is in pixels and does not scale with the screen.
    QCOMPARE(v.Picture1->geometry(),
             QRect(twipsRect(&v, 120, 240, 0, 0).topLeft(), QSize(184, 54)));
    QCOMPARE(v.Label1->text(), QStringLiteral("Marlune Project"));
    QCOMPARE(v.Label2->text(), QStringLiteral("Version " MARLUNE_VERSION));
    QVERIFY(!v.Label1->font().bold());
    QVERIFY(v.Label2->font().bold());
    QCOMPARE(v.Label1->pos(), twipsRect(&v, 600, 1200, 0, 0).topLeft());
    QCOMPARE(v.Label2->pos(), twipsRect(&v, 240, 1440, 0, 0).topLeft());
    QCOMPARE(v.Command1->text(), QStringLiteral("OK"));
    QCOMPARE(v.Command1->geometry(), twipsRect(&v, 960, 1800, 975, 255));
    QVERIFY(v.Command1->font().bold());
    QVERIFY(!v.Command1->isDefault() && !v.Command1->autoDefault());
    QList<QWidget*> order;
    // The walk begins behind Picture1 and stops on returning to it, so the order lists what else
    // Tab can reach. The picture holds the focus at first, so Enter does not press OK right after
    // opening.
    for (QWidget* w = v.Picture1->nextInFocusChain(); w != v.Picture1; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            order << w;
    QCOMPARE(order, QList<QWidget*>{v.Command1});
    QCOMPARE(v.focusWidget(), v.Picture1);
    // The active border's colour, as Windows shows it by default.
    QVERIFY(v.autoFillBackground());
    QCOMPARE(v.backgroundRole(), QPalette::Window);
    QCOMPARE(v.palette().color(QPalette::Window), QColor(0xB4, 0xB4, 0xB4));
}

void TestDialogs::versionIsModalUntilClosed_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("OK") << false;
    QTest::newRow("close box") << true;
}

void TestDialogs::versionIsModalUntilClosed() {
    QFETCH(bool, closeBox);
    MainWindowFixture f;
    Form1& w = f.start();
    QString seen;
    bool modal = false;
    bool menuBlocked = false;
    bool noModalWindow = false;
    // Must be set up before m_ver_Click, which does not return while the window is up. The timer
    // fires in the window's own event loop. The captured locals are still alive then, as this
    // function is waiting in that call.
    QTimer::singleShot(0, [&] {
        auto* v = qobject_cast<Form4*>(QApplication::activeModalWidget());
        if (!v) {
            // Not the modal window looked for: close what is up so that m_ver_Click returns
            // and the test fails instead of hanging.
            noModalWindow = true;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(t); dialog && dialog->isVisible())
                    dialog->reject();
            return;
        }
        seen = v->windowTitle();
        modal = v->windowModality() == Qt::ApplicationModal;
        // A click on the main window's menu bar opens no menu while the window is up.
        const QRect menuItem = w.menuBar()->actionGeometry(w.menuBar()->actions().at(3));
        // The click is given to the native window and not to the menu bar widget. Modality blocks
        // input at the window level; an event sent straight to a widget would go past it and open
        // the menu.
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {},
                          w.menuBar()->mapTo(&w, menuItem.center()));
        menuBlocked = QApplication::activePopupWidget() == nullptr;
        if (closeBox)
            v->close();
        else
            QTest::mouseClick(v->Command1, Qt::LeftButton);
    });
    w.m_ver_Click(); // returns once the window has closed
    // The findings are checked here and not in the timer's function, where a failing QVERIFY would
    // return from that function alone and leave the window open.
    QVERIFY2(!noModalWindow, "no version window was modal while m_ver_Click ran");
    QCOMPARE(seen, QStringLiteral("Version"));
    QVERIFY(modal);
    QVERIFY(menuBlocked);
    // Afterwards the menus react again.
    const QRect menuItem = w.menuBar()->actionGeometry(w.menuBar()->actions().at(3));
    // The same click at the same place now opens the menu. This proves that it was aimed right and
    // that the modal window was what stopped it before.
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {},
                      w.menuBar()->mapTo(&w, menuItem.center()));
    QCOMPARE(QApplication::activePopupWidget(), w.m_hyoji);
    w.m_hyoji->close();
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    const auto left = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(left.begin(), left.end(),
                         [](QWidget* t) { return qobject_cast<Form4*>(t) != nullptr; }));
}

void TestDialogs::versionEscapeKeepsItOpen() {
    Form4 v;
    // Shown with show() and not exec(), so that the test goes on while the window is up.
    v.show();
    // A QDialog closes on Escape by default, so the window has to swallow the key. Return closes
    // it once the button has the focus.
    QTest::keyClick(&v, Qt::Key_Escape);
    QVERIFY(v.isVisible());
    QCOMPARE(v.result(), 0);
    v.Command1->setFocus();
    QTest::keyClick(v.Command1, Qt::Key_Return);
    QVERIFY(!v.isVisible());
}

void TestDialogs::readmeIsUtf8WithCrLf() {
    QFile file(qEnvironmentVariable("MARLUNE_TEST_DATA") +
               QStringLiteral("/../resources/Readme.txt"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();
    // The decoder remembers invalid bytes, so hasError must be asked after the text has been
    // decoded.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    QVERIFY(!utf8.hasError());
    QVERIFY(text.endsWith(QStringLiteral("\r\n")));
    // If each line feed belongs to a pair and each carriage return does too, the file has no lone
    // one of either kind. Comparing one count alone would let the other kind through.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
    // It explains every command of the menus.
    for (const char* caption : {"新規作成",
                                "開く",
                                "上書き保存",
                                "名前をつけて保存",
                                "終了",
                                "元に戻す",
                                "切り取り",
                                "コピー",
                                "張り付け",
                                "削除",
                                "設定一般",
                                "タグの設定",
                                "ファイルをブラウザで開く",
                                "ヘルプ",
                                "バージョン",
                                "よく使うファイル",
                                "HTMLタグに登録",
                                "Data.ini",
                                "HTML_Tag.txt",
                                "MARLUNE_HOME"})
        QVERIFY2(text.contains(QString::fromUtf8(caption)), caption);
    // Captions as the menus show them, without the "&" that marks their key.
    QVERIFY(!text.contains(u'&'));
    // And what the program does beyond its menus.
    for (const char* topic : {"file://", "--help", "上書きしますか？", "ドロップ", "UTF-8",
                              "~/.config/marlune/", "復元"})
        QVERIFY2(text.contains(QString::fromUtf8(topic)), topic);
}

// These tests create widgets and so need a full QApplication, unlike a guiless main.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
