#pragma once

#include <QString>

// The program's own folder, ending in "/": where Data.ini, HTML_Tag.txt and Readme.txt live.
// The environment variable MARLUNE_HOME, when set, names it instead.
QString AppFolder();
