/*
 * Asks the user, through modal prompts, how to save a file whose path already exists. One prompt
 * is an alert offering replace, save-as or cancel; the other is a save dialog opened in a folder
 * with a proposed name. Both methods return the user's choice directly and keep no state.
 */
#include "FileSaveDialogs.h"

#include "Chat/ChatText.h"
#include "KCAlertPresenter.h"
#include "Utils/KCUtilities.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace parley {

PLFileSaveQuestion::Answer FileSaveDialogs::askOverwrite(const QString &path)
{
    KCAlertRequest request;
    request.key = QLatin1String(kAlertKey);
    request.title = KCLocalizedString(QStringLiteral("FileExistsTitle"));
    // The peer's file name fills our format; it is never a format itself.
    request.message = ChatText::localized("FileExistsMessage", {QFileInfo(path).fileName()});
    request.buttons = {KCLocalizedString(QStringLiteral("FileReplace")), KCLocalizedString(QStringLiteral("FileSaveAs")),
                       KCLocalizedString(QStringLiteral("Cancel"))};
    request.cancelButton = 2;
    request.style = KCAlertRequest::Style::Warning;
    // Buttons are indexed in the order listed: 0 is replace and 1 is save-as. Any other answer,
    // including the cancel button at index 2, becomes Cancel.
    switch (KCAlerts().ask(request).button) {
    case 0:
        return Answer::Overwrite;
    case 1:
        return Answer::SaveAs;
    default:
        return Answer::Cancel;
    }
}

QString FileSaveDialogs::askSavePath(const QString &folder, const QString &proposedName)
{
    const QString chosen = QFileDialog::getSaveFileName(nullptr, KCLocalizedString(QStringLiteral("FileSaveTitle")),
                                                        QDir(folder).filePath(proposedName));
    // A dismissed dialog gives an empty string, which is returned as a null QString.
    return chosen.isEmpty() ? QString() : chosen;
}

} // namespace parley
