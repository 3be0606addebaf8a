#pragma once

// Every alert lays its buttons out in the desktop's order (a
// QDialogButtonBox), whatever order the request names them in: the first
// button is the default and accepts, the request's cancel button rejects
// (Escape and the window's close button choose it), any other is an action
// of its own.

#include <QDialogButtonBox>

QDialogButtonBox::ButtonRole KCAlertButtonRole(int index, int cancelButton);
