/*
 * Turns a memo subject into a proposed export file name, adds ".txt" to a chosen path that has no
 * suffix, and picks the path where the save dialog starts. The three functions are static and
 * share no state.
 */
#include "PGHExportFileName.h"

#include <QDir>
#include <QFileInfo>

namespace pigeonhole {

namespace {

constexpr int kMaxBytes = 255 - 4; // room for ".txt"

} // namespace

QString PGHExportFileName::fromSubject(const QString &subject)
{
    QString name = subject;
    name.remove(QLatin1Char('/'));
    name.remove(QChar(u'\0'));
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    name.replace(QLatin1Char('\r'), QLatin1Char(' '));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // Shorten at character boundaries until the UTF-8 name fits.
    while (name.toUtf8().size() > kMaxBytes) {
        // When chopping one unit leaves a lone high surrogate at the end, that is dropped too, so
        // a character outside the BMP goes whole.
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    // A subject of only slashes, dots or blanks gives an empty string rather than a name that is
    // just ".txt".
    if (name.trimmed().isEmpty())
        return QString();
    return name + QStringLiteral(".txt");
}

QString PGHExportFileName::withTextSuffix(const QString &path)
{
    // An empty path stays empty, and "notes.md" keeps its own suffix.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".txt");
}

QString PGHExportFileName::startPath(const QString &documentsFolder, const QString &homeFolder,
                                     const QString &proposedName)
{
    const QString folder =
        !documentsFolder.isEmpty() && QFileInfo(documentsFolder).isDir() ? documentsFolder : homeFolder;
    // With no proposed name, the trailing slash makes the path name the folder itself.
    return proposedName.isEmpty() ? QDir(folder).absolutePath() + QLatin1Char('/') : QDir(folder).filePath(proposedName);
}

} // namespace pigeonhole
