#pragma once

// Small pieces the sessions' handler files share.

#include "Packet/PLRecvPacket.h"

#include <QString>

#include <typeinfo>

namespace parley::dphandlers {

// The tid of a received line as the details dictionaries carry it.
inline QString tidOf(const PLRecvPacket &packet) { return QString::number(packet.tID()); }

// The packet as the class its word decodes to; nullptr when it is not one.
// A handler almost always gets exactly that class, which a type comparison
// tells for less than a dynamic_cast's walk of the hierarchy (bulk lists run
// through here once per line).
template <typename Packet> Packet *as(PLRecvPacket &packet)
{
    if (typeid(packet) == typeid(Packet))
        return static_cast<Packet *>(&packet);
    return dynamic_cast<Packet *>(&packet);
}

} // namespace parley::dphandlers
