#pragma once

// A source file as the logs name it (`__FILE__`): its path in the source
// tree, or its name alone when it lies outside; never the folders of the
// machine that built the program.

#include <QString>

namespace parley {

QString plSourcePath(const char *file);

} // namespace parley
