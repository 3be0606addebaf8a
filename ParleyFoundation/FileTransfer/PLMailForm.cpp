/*
 * Builds the text of multipart/form-data requests for mail uploads, plus the localized subject and
 * body of the mail. formPart and filePartHeader each write one part that opens with "--" and the
 * boundary. makeMail and makeBulkmail join parts from a QVariantMap in a fixed order, and makeMail
 * ends with a file part's header unless isBig. The caller must therefore append the file's bytes,
 * CR LF and closingLine after a file part's header. makeSubject and makeBody fill localized
 * templates, and makeBody adds the large-attachment text, with its dates and sizeText, when given
 * mail info.
 */
#include "PLMailForm.h"

#include "Log.h"
#include "Utils/KCUtilities.h"

#include <QRandomGenerator>

namespace parley::PLMailForm {

namespace {
// A missing key yields an empty string, so a field the caller left out still goes out as a part
// with an empty value.
QString text(const QVariantMap &info, const char *key) { return info.value(QLatin1String(key)).toString(); }
// No zero padding: a date with month 3 and day 5 gives "Y.3.5", unlike the "yyyy.MM.dd" form of
// makeBulkmail's start_date.
QString dateText(const QDate &date) { return QStringLiteral("%1.%2.%3").arg(date.year()).arg(date.month()).arg(date.day()); }
} // namespace

// 27 hyphens, 13 random hex digits and a final '0' make 41 characters, drawn from the system
// generator.
QString createBoundary()
{
    QString boundary(27, QLatin1Char('-'));
    for (int i = 0; i < 13; ++i)
        boundary += QLatin1Char("0123456789abcdef"[QRandomGenerator::system()->bounded(16)]);
    return boundary + QLatin1Char('0');
}

QString formPart(const QString &boundary, const QString &name, const QString &value)
{
    // The multi-argument arg() substitutes %1 to %3 in one pass, so a '%' inside name or value is
    // not taken as a placeholder; the value itself goes in unescaped.
    return QStringLiteral("--%1\r\nContent-Disposition: form-data; name=\"%2\"\r\n\r\n%3\r\n").arg(boundary, name, value);
}

QString quotedFileName(const QString &fileName)
{
    // As browsers write it: a quote would end the name early, and CR or LF
    // (both allowed in a Linux file name) would start header lines of their own.
    QString quoted = fileName;
    quoted.replace(QLatin1Char('"'), QLatin1String("%22"));
    quoted.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    quoted.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return quoted;
}

QString filePartHeader(const QString &boundary, const QString &name, const QString &fileName)
{
    return QStringLiteral("--%1\r\nContent-Disposition: form-data; name=\"%2\"; filename=\"%3\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n")
        .arg(boundary, name, quotedFileName(fileName));
}

// The closing delimiter ends the whole body; it must follow the last part's content and its CR LF.
QString closingLine(const QString &boundary) { return QStringLiteral("--%1--\r\n").arg(boundary); }

QString makeMail(const QVariantMap &info, const QString &boundary, bool isBig)
{
    // An empty map returns an empty string rather than a form with every field blank.
    PL_GUARD_OBJECT(!info.isEmpty(), QString());
    // The array's order is the order of the parts on the wire; "attachsize" turns a missing
    // filesize into "0".
    const std::pair<const char *, QString> fields[] = {
        {"ticket", text(info, "ticket")},     {"id", text(info, "userID")},
        {"act", QStringLiteral("send")},       {"Reply_To", text(info, "sender")},
        {"to", text(info, "receiver")},        {"cc", QString()},
        {"bcc", QString()},                    {"subject", text(info, "subject")},
        {"body", text(info, "body")},          {"edit_type", QStringLiteral("html")},
        {"priority", QStringLiteral("3")},     {"save_flag", QStringLiteral("N")},
        {"h_Sign", QStringLiteral("N")},       {"src", QStringLiteral("chat")},
        {"attachsize", QString::number(info.value(QStringLiteral("filesize")).toLongLong())},
        {"send_charset", QStringLiteral("euc-kr")}, {"ret_charset", QStringLiteral("UTF-8")},
        {"ret_lang", QStringLiteral("kor")},
    };
    QString form;
    for (const auto &[name, value] : fields)
        form += formPart(boundary, QLatin1String(name), value);
    // A big file is not attached: the form then ends after its last field and is complete once
    // closed.
    if (!isBig)
        form += filePartHeader(boundary, QStringLiteral("AttachFile[]"), text(info, "filename"));
    return form;
}

QString makeBulkmail(const QVariantMap &info, const QString &boundary, const QDate &today)
{
    PL_GUARD_OBJECT(!info.isEmpty(), QString());
    QString form;
    form += formPart(boundary, QStringLiteral("Filename"), text(info, "filename"));
    form += formPart(boundary, QStringLiteral("ticketsn"), text(info, "ticketsn"));
    form += formPart(boundary, QStringLiteral("ticket_clear"), QStringLiteral("1"));
    // A missing or non-numeric serverid or rdays becomes "0" through toInt().
    form += formPart(boundary, QStringLiteral("server_id"), QString::number(info.value(QStringLiteral("serverid")).toInt()));
    form += formPart(boundary, QStringLiteral("start_date"), today.toString(QStringLiteral("yyyy.MM.dd")));
    form += formPart(boundary, QStringLiteral("usersn"), text(info, "cmn"));
    form += formPart(boundary, QStringLiteral("expire_date"), QString::number(info.value(QStringLiteral("rdays")).toInt()));
    form += formPart(boundary, QStringLiteral("filesize"), QString::number(info.value(QStringLiteral("filesize")).toLongLong()));
    form += formPart(boundary, QStringLiteral("activex_version"), QStringLiteral("parley_0"));
    // The last part: the caller writes the file's bytes right after this header.
    form += filePartHeader(boundary, QStringLiteral("filename"), text(info, "filename"));
    return form;
}

QString makeSubject(const QString &name, const QString &fileName)
{
    // Counts UTF-16 units: a 31-character name shows its first 30 and "...", while a 30-character
    // name is kept whole.
    const QString shown = fileName.size() > 30 ? QStringLiteral("%1...").arg(fileName.left(30)) : fileName;
    return KCLocalizedString(QStringLiteral("SendSubject")).arg(name, shown);
}

QString sizeText(qint64 size)
{
    // The cut-offs are just under 1000 KB and 1000 MB: 1023999 bytes gives "1000.00 KB", and
    // 1024000 gives "0.98 MB".
    if (size <= 1023999)
        return QString::asprintf("%.2f KB", double(size) / 1024.0);
    if (size <= 1048575999)
        return QString::asprintf("%.2f MB", double(size) / 1024.0 / 1024.0);
    return QString::asprintf("%.2f GB", double(size) / 1024.0 / 1024.0 / 1024.0);
}

QString makeBody(const QString &name, const QVariantMap &mailInfo, const QDate &today)
{
    QString content = KCLocalizedString(QStringLiteral("SendContents")).arg(name);
    // With no mail info the body holds only the short greeting, as for an attached file.
    if (!mailInfo.isEmpty()) {
        // The expiry date is today plus rdays; rdays also appears as the number of days.
        const int days = mailInfo.value(QStringLiteral("rdays")).toInt();
        content += KCLocalizedString(QStringLiteral("BigAttachMsg"))
                       .arg(dateText(today), dateText(today.addDays(days)), QString::number(days),
                            QString::number(mailInfo.value(QStringLiteral("maxcnt")).toInt()),
                            text(mailInfo, "filename"), sizeText(mailInfo.value(QStringLiteral("filesize")).toLongLong()),
                            text(mailInfo, "filelink"));
    }
    // The head and tail templates wrap the content in every case.
    return KCLocalizedString(QStringLiteral("ContentsHead")) + content + KCLocalizedString(QStringLiteral("ContentsTail"));
}

} // namespace parley::PLMailForm
