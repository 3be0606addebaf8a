#pragma once

// Keys of the details a switchboard session reports, which the chat
// manager reads back.

#include <QString>

namespace parley::sskeys {

inline const QString kVelaID = QStringLiteral("velaID");
inline const QString kUserID = QStringLiteral("userID");
inline const QString kMessage = QStringLiteral("message");
inline const QString kType = QStringLiteral("type");

} // namespace parley::sskeys
