/*
 * Writes export bytes through a QSaveFile, either on the calling thread or inside a BackgroundJob
 * that passes the result to a callback.
 */
#include "PGHExportWriter.h"

#include "BackgroundJob.h"
#include "SaveFile.h"

#include <QSaveFile>

#include <utility>

namespace pigeonhole {

bool PGHExportWriter::writeNow(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // Every step must succeed, and a short write counts as a failure. A QSaveFile that is not
    // committed discards what was written when it goes out of scope.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && parley::commitWholeFile(file))
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

void PGHExportWriter::write(const QString &path, const QByteArray &bytes, QObject *context, Done done)
{
    // Not the owner's to wait for: the program's end waits for the file.
    parley::BackgroundJob::run(
        context,
        [path, bytes] {
            // The job owns its own copies of path and bytes, so it does not depend on the caller's
            // objects.
            QString error;
            const bool ok = writeNow(path, bytes, &error);
            return std::pair(ok, error);
        },
        [done = std::move(done)](const std::pair<bool, QString> &written) { done(written.first, written.second); });
}

} // namespace pigeonhole
