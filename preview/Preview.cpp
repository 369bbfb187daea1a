// Browser preview of the current page.
#include "app/Form1.h"

void Form1::m_browser_Click() {}
