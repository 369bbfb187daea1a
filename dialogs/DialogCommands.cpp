// The settings dialog, help and the version window.
#include "app/Form1.h"

void Form1::m_settei_Click() {}
void Form1::m_help_Click() {}
void Form1::m_ver_Click() {}
