#pragma once

// A window's or a person's name as the text of a menu item: "&" doubled, so
// that a name never makes a shortcut.

#include <QString>

namespace parley {

inline QString KCMenuTitle(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace parley
