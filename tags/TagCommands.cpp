// Tag assistance: the tag popup at the caret and the tag list file.
#include "app/Form1.h"

#include "editbox/EditBox.h"
#include "encoding/CodePage.h"
#include "platform/ScreenUnits.h"
#include "tags/Form2.h"
#include "tags/TagList.h"
#include "tags/TagPlacement.h"

#include <QFontMetrics>

void Form1::m_addcommand_click() {
    const QString selected = Text1->selText();
    if (selected.isEmpty())
        return;
    // The same file the popup reads, whichever spellings of its name the folder holds. One
    // that cannot take the entry is left as it is, and the user hears why, as after a save.
    const QString path = tagListPath();
    if (const platform::IoResult r = appendTagEntry(path, selected, encodings::systemCodePage());
        !r)
        showFileFailure(FileAction::Write, path, r.reason);
}

void Form1::m_htmltag_Click() {
    services_.shell.openFile(tagListPath());
}

Form2& Form1::tagPopup() {
    if (!form2_) {
        // The popup owns itself (see Form2); form2_ only follows it until it unloads.
        Form2* const popup = new Form2(*Text1, CommandName);
        connect(popup, &Form2::unloaded, this, [this, popup] {
            if (form2_ == popup)
                form2_.clear();
        });
        form2_ = popup;
    }
    return *form2_;
}

Form2* Form1::loadedTagPopup() const {
    return form2_.data();
}

void Form1::unloadTagPopup() {
    // This window is closing: no key can come back to it, so the popup goes at once.
    if (const QPointer<Form2> popup = form2_) {
        popup->unload();
        if (popup)
            popup->deleteLater();
    }
}

int Form1::formFontHeight() const {
    QFont own = font();
    if (formFontSize_ > 0)
        own.setPointSizeF(formFontSize_);
    return QFontMetrics(own, this).height();
}

void Form1::Text1_KeyPress(int KeyAscii) {
    if (KeyAscii != 60)
        return;
    // The box's outer corner, frame included, plus the caret in the box's text area: the sum
    // lies the frame's width right of and below the caret itself, and that is where the popup
    // goes.
    const QPoint caret = Text1->cursorRect().topLeft();
    const QPoint box = Text1->mapToGlobal(QPoint(0, 0));
    Form2& popup = tagPopup();
    PlacementInput in;
    in.twipsPerPixelX = platform::twipsPerPixelX(Text1);
    in.twipsPerPixelY = platform::twipsPerPixelY(Text1);
    in.boxLeft = box.x();
    in.boxTop = box.y();
    in.caretX = caret.x();
    in.caretY = caret.y();
    in.popupHeight = popup.Height();
    in.fontHeight = formFontHeight();
    const PopupPlace place = placeTagPopup(in);
    popup.setTop(place.top);
    popup.setLeft(place.left);
    popup.showPopup();
    CommandName = QStringLiteral("<");
}

void Form1::Text1_MouseMove(int /*Button*/, int /*Shift*/, QPoint /*pos*/) {
    // Only the window's own drawing font follows; its menus keep theirs.
    formFontSize_ = Text1->fontSize();
}
