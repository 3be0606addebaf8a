/*
 * Builds a one-button alert keyed "ChatTextSaveAlert", with localized title, message and OK label,
 * parented to the given window, and asks KCAlerts() to show it.
 */
#include "ChatSavedAlert.h"

#include "KCAlertPresenter.h"
#include "Utils/KCUtilities.h"

namespace parley {

void tellChatSaved(QWidget *window)
{
    KCAlertRequest request;
    request.key = QStringLiteral("ChatTextSaveAlert");
    request.title = KCLocalizedString(QStringLiteral("SaveDialog"));
    request.message = KCLocalizedString(QStringLiteral("ChatTextSaveAlert"));
    request.buttons = {KCLocalizedString(QStringLiteral("OK"))};
    request.parent = window;
    KCAlerts().ask(request);
}

} // namespace parley
