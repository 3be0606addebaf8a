#pragma once

// The file name an export proposes: the memo's subject made safe to be one
// file name ("/" and NUL removed, no leading dots, not longer than a file
// name may be), with ".txt".

#include <QString>

namespace pigeonhole {

class PGHExportFileName
{
public:
    static QString fromSubject(const QString &subject);
    // The chosen path with ".txt" when it has no suffix.
    static QString withTextSuffix(const QString &path);
    // Where the save dialog starts: the proposed name (none: the folder
    // itself) in the documents folder, or in the home folder when there is
    // no documents folder (a dialog given a missing folder opens in the
    // working directory, or proposes the folder's name as the file's).
    static QString startPath(const QString &documentsFolder, const QString &homeFolder, const QString &proposedName);
};

} // namespace pigeonhole
