#pragma once

// What the user reads of a plug-in record (the Window menu, the Plug-ins
// pane, the update question): the message box by its name and description
// in the interface language, any other plug-in by its record's own texts.

#include <QString>
#include <QVariantMap>

namespace parley::shell {

QString plugInDisplayName(const QVariantMap &record);
QString plugInDisplayDescription(const QVariantMap &record);

} // namespace parley::shell
