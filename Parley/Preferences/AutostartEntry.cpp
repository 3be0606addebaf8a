/*
 * Writes or removes a per-user autostart desktop entry that starts the running executable at
 * login. The executable path becomes the Exec value: it is quoted as that key requires, then
 * escaped like any desktop-file string. apply is the switch: on writes the entry for the current
 * binary, off deletes it.
 */
#include "AutostartEntry.h"

#include "SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace parley {

namespace {

// Characters that make an Exec argument need quotes.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// The escapes every string value of a desktop file takes.
QString escapeValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // For example, a value with a tab comes out with backslash-t in its place, keeping the entry
    // on one line.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString AutostartEntry::path()
{
    // GenericConfigLocation is the user's configuration folder, so the entry affects only this
    // user.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/parley.desktop");
}

QString AutostartEntry::execArgument(const QString &argument)
{
    // An empty argument still gets quotes, so it stays one argument ("").
    bool needsQuotes = argument.isEmpty();
    QString body;
    for (const QChar c : argument) {
        if (kReserved.contains(c))
            needsQuotes = true;
        // A percent sign starts a field code: doubled, it stands for itself.
        if (c == QLatin1Char('%')) {
            body += QLatin1String("%%");
            continue;
        }
        // Inside quotes these four take a backslash (all four are reserved,
        // so they never appear unquoted).
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            body += QLatin1Char('\\');
        body += c;
    }
    // The escapes stack: a path a\b is reserved, so it is quoted. The body becomes a\\b, and
    // escapeValue doubles both backslashes, writing "a\\\\b".
    return escapeValue(needsQuotes ? QLatin1Char('"') + body + QLatin1Char('"') : body);
}

QString AutostartEntry::desktopFileText(const QString &executable)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Parley\n"
                          "Exec=%1\n"
                          "Terminal=false\n")
        .arg(execArgument(executable));
}

bool AutostartEntry::install(const QString &executable)
{
    const QString file = path();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // QSaveFile replaces the file only on commit, so a failed write leaves any earlier entry
    // whole.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(desktopFileText(executable).toUtf8());
    return commitWholeFile(out);
}

bool AutostartEntry::remove()
{
    const QString file = path();
    // A missing file counts as removed, so turning autostart off twice succeeds.
    return !QFileInfo::exists(file) || QFile::remove(file);
}

void AutostartEntry::apply(bool autoStart)
{
    // applicationFilePath is the running binary's absolute path, so the entry starts whichever
    // copy applied the setting.
    if (autoStart)
        install(QCoreApplication::applicationFilePath());
    else
        remove();
}

} // namespace parley
