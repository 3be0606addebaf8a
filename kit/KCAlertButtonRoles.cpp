#include "KCAlertButtonRoles.h"

#include "Utils/KCUtilities.h"

QDialogButtonBox::ButtonRole KCAlertButtonRole(const QString &title, int index)
{
    if (index > 0 && title == parley::KCLocalizedString(QStringLiteral("Cancel")))
        return QDialogButtonBox::RejectRole;
    return index == 0 ? QDialogButtonBox::AcceptRole : QDialogButtonBox::ActionRole;
}
