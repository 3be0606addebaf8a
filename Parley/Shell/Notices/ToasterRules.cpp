/*
 * Maps four-letter slide types to notice kinds, sister-service groups, default icons and default
 * sounds by fixed string comparison. kindForSlideType consults the group lists, so every grouped
 * type counts as a sister-service notice.
 */
#include "ToasterRules.h"

#include <QStringList>

namespace parley::shell {

namespace {

// The three lists share no type, so the order of the checks in sisterGroupForSlideType does not
// change any answer.
const QStringList &group1()
{
    static const QStringList types{"ORRP", "ORME", "ORFR", "ORPC", "Q7ME", "Q7FR", "Q7PC"};
    return types;
}
const QStringList &group2()
{
    static const QStringList types{"ORHP", "Q7HP", "NCHP", "7QRP", "7QSC", "7QAP", "Q7RP", "Q7RG", "Q7GF", "Q7GR"};
    return types;
}
const QStringList &group3()
{
    static const QStringList types{"ORRG", "TNRP", "TNAP", "TNSC", "Q7ML"};
    return types;
}

} // namespace

int ToasterRules::sisterGroupForSlideType(const QString &type)
{
    // Matching is exact and case-sensitive, so "orrp" gives 0.
    if (group1().contains(type))
        return 1;
    if (group2().contains(type))
        return 2;
    if (group3().contains(type))
        return 3;
    return 0;
}

ToasterKind ToasterRules::kindForSlideType(const QString &type)
{
    if (type == QLatin1String("CHAT"))
        return ToasterKind::Chat;
    if (type == QLatin1String("LGIN"))
        return ToasterKind::Login;
    if (type == QLatin1String("MEMO"))
        return ToasterKind::Memo;
    if (type == QLatin1String("MAIL") || type == QLatin1String("REML"))
        return ToasterKind::Mail;
    if (type == QLatin1String("FILE"))
        return ToasterKind::File;
    // MCNT is in no group, so it still reaches its own check below.
    if (sisterGroupForSlideType(type) != 0)
        return ToasterKind::SisterService;
    if (type == QLatin1String("MCNT"))
        return ToasterKind::MultiLogin;
    // Unknown types, MEMOCNT among them, give None here, though they still get an icon and a sound
    // below.
    return ToasterKind::None;
}

QString ToasterRules::defaultIconForSlideType(const QString &type)
{
    if (type == QLatin1String("LGIN"))
        return QStringLiteral("ToastIconLogin");
    if (type == QLatin1String("CHAT") || type == QLatin1String("FILE"))
        return QStringLiteral("ToastIconChat");
    if (type == QLatin1String("MEMO") || type == QLatin1String("MEMOCNT"))
        return QStringLiteral("ToastIconMemo");
    if (type == QLatin1String("MAIL") || type == QLatin1String("REML"))
        return QStringLiteral("ToastIconMail");
    if (type == QLatin1String("MCNT"))
        return QStringLiteral("toast_device");
    if (type == QLatin1String("NCHP"))
        return QStringLiteral("ToastIconHome");
    // Every other type falls back to the orchard icon, including unknown types and the
    // sister-service types other than NCHP.
    return QStringLiteral("ToastIconOrchard");
}

QString ToasterRules::defaultSoundForSlideType(const QString &type)
{
    if (type == QLatin1String("LGIN"))
        return QStringLiteral("buddy_login");
    if (type == QLatin1String("CHAT"))
        return QStringLiteral("recv_chat");
    if (type == QLatin1String("FILE"))
        return QStringLiteral("trans_comp");
    if (type == QLatin1String("MEMO"))
        return QStringLiteral("recv_memo");
    // Every type not named above, MAIL and MCNT among them, plays this fallback sound.
    return QStringLiteral("minicubby");
}

} // namespace parley::shell
