/*
 * Maps a button's index to its role, the cancel index taking precedence over index 0.
 */
#include "KCAlertButtonRoles.h"

QDialogButtonBox::ButtonRole KCAlertButtonRole(int index, int cancelButton)
{
    if (index == cancelButton)
        return QDialogButtonBox::RejectRole;
    return index == 0 ? QDialogButtonBox::AcceptRole : QDialogButtonBox::ActionRole;
}
