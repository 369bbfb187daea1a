// Tag assistance: the tag popup at the caret and the tag list file.
#include "app/Form1.h"

void Form1::m_addcommand_click() {}
void Form1::m_htmltag_Click() {}
void Form1::Text1_KeyPress(int /*KeyAscii*/) {}
void Form1::Text1_MouseMove(int /*Button*/, int /*Shift*/, QPoint /*pos*/) {}
