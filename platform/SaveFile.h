#pragma once

// Puts a QSaveFile in place only when every byte reached the file. Qt 6.4's
// commit() renames the file over the old one even when the bytes it still
// held were refused (a full disk; EFBIG past the file-size limit): a cut
// file, reported as written. Flushed first, a refused write cancels the file
// instead, the old one stays, and errorString() says why.

#include <QSaveFile>

namespace parley {

inline bool commitWholeFile(QSaveFile &file)
{
    if (!file.flush())
        file.cancelWriting();
    return file.commit();
}

} // namespace parley
