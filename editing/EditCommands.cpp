// The edit menu and its right-click twins.
#include "app/Form1.h"

void Form1::m_hensyu_click() {}
void Form1::m_moto_Click() {}
void Form1::m_cut_Click() {}
void Form1::m_copy_Click() {}
void Form1::m_paste_Click() {}
void Form1::m_del_Click() {}
void Form1::m_paste2_Click() {}
void Form1::m_cut2_click() {}
void Form1::m_copy2_click() {}
void Form1::m_paste3_click() {}
void Form1::m_del2_click() {}
