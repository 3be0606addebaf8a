#pragma once

// Reading the details dictionaries the sessions report with, by key.

#include <QString>
#include <QVariantMap>

namespace parley::infofields {

inline QString text(const QVariantMap &map, const char *key) { return map.value(QLatin1String(key)).toString(); }
inline bool has(const QVariantMap &map, const char *key) { return map.contains(QLatin1String(key)); }

} // namespace parley::infofields
