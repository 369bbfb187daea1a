// The pages of the current document's folder, in the right-click menu.
#include "app/Form1.h"

void Form1::m_samefile_Click(int /*Index*/) {}
