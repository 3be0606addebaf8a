/*
 * Maps the first word of each received server line to a decoder object and hands that object the
 * whole line. One shared builder, built on first use, fills two tables once: a hash from word to
 * factory, and a second hash for four-character words keyed by the word packed into 64 bits, so
 * that lookup needs no QString. setPacketString picks the packet from whichever table fits the
 * word, falls back to an error packet for a nonzero numeric word, and passes the line to
 * setParams. The two-argument form first tries to refill a spare packet of the same command.
 */
#include "PLRecvPacketBuilder.h"

#include "Log.h"
#include "PLRecvERRPacket.h"
#include "Utils/ParleyStringAdditions.h"

// Decoder classes: one line each, enabled as the class arrives.
#include "PLRecvPVERPacket.h"
#include "PLRecvAUTHPacket.h"
#include "PLRecvREQSPacket.h"
#include "PLRecvLSINPacket.h"
#include "PLRecvLIN4Packet.h"
#include "PLRecvCONFPacket.h"
#include "PLRecvLOPTPacket.h"
#include "PLRecvGLSTPacket.h"
#include "PLRecvLISTPacket.h"
#include "PLRecvNCPTPacket.h"
#include "PLRecvPRVKPacket.h"
#include "PLRecvONSTPacket.h"
#include "PLRecvPINGPacket.h"
#include "PLRecvPONGPacket.h"
#include "PLRecvINFYPacket.h"
#include "PLRecvNTFYPacket.h"
#include "PLRecvCPRFPacket.h"
#include "PLRecvNPRFPacket.h"
#include "PLRecvKILLPacket.h"
#include "PLRecvCNIKPacket.h"
#include "PLRecvNNIKPacket.h"
#include "PLRecvADSBPacket.h"
#include "PLRecvADDBPacket.h"
#include "PLRecvPACKPacket.h"
#include "PLRecvPNAKPacket.h"
#include "PLRecvADDGPacket.h"
#include "PLRecvRMVGPacket.h"
#include "PLRecvRENGPacket.h"
#include "PLRecvRMVBPacket.h"
#include "PLRecvCTOCPacket.h"
#include "PLRecvENTRPacket.h"
#include "PLRecvUSERPacket.h"
#include "PLRecvMESGPacket.h"
#include "PLRecvWHSPPacket.h"
#include "PLRecvSPSHPacket.h"
#include "PLRecvRESSPacket.h"
#include "PLRecvCPBGPacket.h"
#include "PLRecvMVBGPacket.h"
#include "PLRecvRMBGPacket.h"
#include "PLRecvPBLKPacket.h"
#include "PLRecvESSKPacket.h"
#include "PLRecvJOINPacket.h"
#include "PLRecvQUITPacket.h"
#include "PLRecvSMSGPacket.h"
#include "PLRecvPTPCPacket.h"
#include "PLRecvFILEPacket.h"
#include "PLRecvATHCPacket.h"
#include "PLRecvCMSGPacket.h"
#include "PLRecvTICKPacket.h"
#include "PLRecvTOKNPacket.h"
#include "PLRecvALRMPacket.h"
#include "PLRecvCALMPacket.h"
#include "PLRecvREFRPacket.h"
#include "PLRecvFRINPacket.h"
#include "PLRecvRCONPacket.h"
#include "PLRecvCRPTPacket.h"
#include "PLRecvWGETPacket.h"
#include "PLRecvMCNTPacket.h"
#include "PLRecvMLSTPacket.h"
#include "PLRecvDSELPacket.h"
#include "PLRecvKILSPacket.h"
#include "PLRecvIPRMPacket.h"

namespace parley {

PLRecvPacketBuilder &PLRecvPacketBuilder::sharedRecvPacketBuilder()
{
    // A function-local static, so the builder and its tables are built on the first call, and C++
    // runs that construction once even when threads race to it.
    static PLRecvPacketBuilder instance;
    return instance;
}

PLRecvPacketBuilder::PLRecvPacketBuilder()
{
    loadPLRecvPacketClassObjectList();
}

void PLRecvPacketBuilder::loadPLRecvPacketClassObjectList()
{
    // A second call returns at once, so no word is registered twice.
    if (!mDictRecvPacket.isEmpty())
        return;
    // In the order of the protocol's word list; PMSG is decoded like CMSG and
    // keeps its own word. There is no entry for "ERR".
    add<PLRecvPVERPacket>("PVER");
    add<PLRecvAUTHPacket>("AUTH");
    add<PLRecvREQSPacket>("REQS");
    add<PLRecvLSINPacket>("LSIN");
    add<PLRecvLIN4Packet>("LIN4");
    add<PLRecvCONFPacket>("CONF");
    add<PLRecvLOPTPacket>("LOPT");
    add<PLRecvGLSTPacket>("GLST");
    add<PLRecvLISTPacket>("LIST");
    add<PLRecvNCPTPacket>("NCPT");
    add<PLRecvPRVKPacket>("PRVK");
    add<PLRecvONSTPacket>("ONST");
    add<PLRecvPINGPacket>("PING");
    add<PLRecvPONGPacket>("PONG");
    add<PLRecvINFYPacket>("INFY");
    add<PLRecvNTFYPacket>("NTFY");
    add<PLRecvCPRFPacket>("CPRF");
    add<PLRecvNPRFPacket>("NPRF");
    add<PLRecvKILLPacket>("KILL");
    add<PLRecvCNIKPacket>("CNIK");
    add<PLRecvNNIKPacket>("NNIK");
    add<PLRecvADSBPacket>("ADSB");
    add<PLRecvADDBPacket>("ADDB");
    add<PLRecvPACKPacket>("PACK");
    add<PLRecvPNAKPacket>("PNAK");
    add<PLRecvADDGPacket>("ADDG");
    add<PLRecvRMVGPacket>("RMVG");
    add<PLRecvRENGPacket>("RENG");
    add<PLRecvRMVBPacket>("RMVB");
    add<PLRecvCTOCPacket>("CTOC");
    add<PLRecvENTRPacket>("ENTR");
    add<PLRecvUSERPacket>("USER");
    add<PLRecvMESGPacket>("MESG");
    add<PLRecvWHSPPacket>("WHSP");
    add<PLRecvSPSHPacket>("SPSH");
    add<PLRecvRESSPacket>("RESS");
    add<PLRecvCPBGPacket>("CPBG");
    add<PLRecvMVBGPacket>("MVBG");
    add<PLRecvRMBGPacket>("RMBG");
    add<PLRecvPBLKPacket>("PBLK");
    add<PLRecvESSKPacket>("ESSK");
    add<PLRecvJOINPacket>("JOIN");
    add<PLRecvQUITPacket>("QUIT");
    add<PLRecvSMSGPacket>("SMSG");
    add<PLRecvPTPCPacket>("PTPC");
    add<PLRecvFILEPacket>("FILE");
    add<PLRecvATHCPacket>("ATHC");
    add<PLRecvCMSGPacket>("CMSG");
    add<PLRecvCMSGPacket>("PMSG");
    add<PLRecvTICKPacket>("TICK");
    add<PLRecvTOKNPacket>("TOKN");
    add<PLRecvALRMPacket>("ALRM");
    add<PLRecvCALMPacket>("CALM");
    add<PLRecvREFRPacket>("REFR");
    add<PLRecvFRINPacket>("FRIN");
    add<PLRecvRCONPacket>("RCON");
    add<PLRecvCRPTPacket>("CRPT");
    add<PLRecvWGETPacket>("WGET");
    add<PLRecvMCNTPacket>("MCNT");
    add<PLRecvMLSTPacket>("MLST");
    add<PLRecvDSELPacket>("DSEL");
    add<PLRecvKILSPacket>("KILS");
    add<PLRecvIPRMPacket>("IPRM");
}

void PLRecvPacketBuilder::addFactory(const QString &word, Factory factory)
{
    // QHash::insert replaces an existing entry, so registering a word again keeps only the later
    // factory, in both tables.
    mDictRecvPacket.insert(word, factory);
    // Only four-character words go into the packed table: four 16-bit UTF-16 units fill the 64-bit
    // key exactly, so no two such words collide.
    if (word.size() == 4)
        mFourLetterWords.insert(packedWord(word), {word, factory});
}

// Shifts in one UTF-16 unit of 16 bits at a time; for "PING" the units 0x50, 0x49, 0x4E and 0x47
// give 0x00500049004E0047. A word longer than four units would push its first units out of the
// top.
quint64 PLRecvPacketBuilder::packedWord(QStringView word)
{
    quint64 packed = 0;
    for (QChar c : word)
        packed = (packed << 16) | c.unicode();
    return packed;
}

// Calls the factory registered for the word, so each call makes a new packet that the caller owns;
// an unknown word gives nullptr.
std::unique_ptr<PLRecvPacket> PLRecvPacketBuilder::recvPacketForCommand(const QString &word) const
{
    const auto it = mDictRecvPacket.constFind(word);
    return it == mDictRecvPacket.constEnd() ? nullptr : (*it)();
}

std::unique_ptr<PLRecvPacket> PLRecvPacketBuilder::packetForWord(QStringView word) const
{
    // Words of any other length, the empty word of a blank line included, go through the QString
    // table.
    if (word.size() != 4)
        return recvPacketForCommand(word.toString());
    const auto it = mFourLetterWords.constFind(packedWord(word));
    if (it == mFourLetterWords.constEnd())
        return nullptr;
    std::unique_ptr<PLRecvPacket> packet = it->factory();
    // The command is copied from the stored QString, not from the view, whose text belongs to the
    // caller's line.
    packet->setCommand(it->word);
    return packet;
}

std::unique_ptr<PLRecvPacket> PLRecvPacketBuilder::setPacketString(const QString &line)
{
    // Only a null line stops here; an empty line is not null and goes on with an empty word.
    if (line.isNull())
        return nullptr;
    // The word is everything before the first space, or the whole line when there is none; "PING
    // 12" gives "PING" with space 4, and "PING" alone gives "PING" with space -1.
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QStringView word = space < 0 ? QStringView(line) : QStringView(line).first(space);
    std::unique_ptr<PLRecvPacket> packet = sharedRecvPacketBuilder().packetForWord(word);
    if (packet) {
        // Every known command has a tid; a bare word is dropped here rather
        // than handed to a decoder that would read past the line.
        if (space < 0) {
            plLog(QStringLiteral("Error: %1 without tid dropped: %2").arg(word, line));
            return nullptr;
        }
    } else if (plIntValue(word) != 0) {
        // A word that no table knows but that plIntValue reads as nonzero gets an error packet; no
        // command is set on it, and it receives the whole line like any other packet.
        packet = std::make_unique<PLRecvERRPacket>();
    } else {
        return nullptr;
    }
    // setParams gets the entire line, command word included.
    packet->setParams(line);
    return packet;
}

// Refills the spare instead of allocating when it is reusable, the line is not null and has a
// space, and the word before that space matches the spare's command. Otherwise the one-argument
// form builds the packet, and the spare is destroyed when this call returns.
std::unique_ptr<PLRecvPacket> PLRecvPacketBuilder::setPacketString(const QString &line,
                                                                 std::unique_ptr<PLRecvPacket> spare)
{
    if (spare && spare->isReusable() && !line.isNull()) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // Without a tid the line takes the usual way, which drops it.
        if (space >= 0 && sameChars(QStringView(line).first(space), spare->command())) {
            spare->clearForReuse();
            spare->setParams(line);
            return spare;
        }
    }
    return setPacketString(line);
}

// Returns a copy without its empty strings, in the original order; ["a", "", "b", ""] becomes
// ["a", "b"].
QStringList PLRecvPacketBuilder::removeEmptyStringWithArray(const QStringList &list)
{
    QStringList result = list;
    // Walks from the end so that removeAt never shifts an element still to be checked.
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (result.at(i).isEmpty())
            result.removeAt(i);
    }
    return result;
}

} // namespace parley
