#pragma once

// Every alert lays its buttons out in the desktop's order (a
// QDialogButtonBox), whatever order the request names them in: the first
// button is the default and accepts, the one titled with the localized
// "Cancel" rejects (Escape and the window's close button choose it), any
// other is an action of its own.

#include <QDialogButtonBox>
#include <QString>

QDialogButtonBox::ButtonRole KCAlertButtonRole(const QString &title, int index);
