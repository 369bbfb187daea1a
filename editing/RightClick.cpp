// The editor's right-click menus.
#include "app/Form1.h"

void Form1::Text1_MouseDown(int /*Button*/, int /*Shift*/, QPoint /*pos*/) {}
