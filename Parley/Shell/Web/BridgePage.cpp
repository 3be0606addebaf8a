/*
 * Opens the portal's pages signed in. Each show call picks a bridge code and its parameters, and
 * bridgePageCall writes BridgeForm's page, which holds the web ticket, to a file in a private
 * runtime folder, hands that file to the URL opener and schedules the file's removal. The folder
 * must be a real directory owned by the effective user with mode 0700, and the file is created
 * fresh with mode 0600, so only that user can read the ticket. A generation counter, shared by
 * bridgePageCall and its scheduled removals, keeps a later page from being removed by an earlier
 * page's timer.
 */
#include "BridgePage.h"

#include "BridgeForm.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Log.h"
#include "Scheduler.h"
#include "UrlOpener.h"
#include "Utils/PLConfManager.h"
#include "Utils/PLEndpoints.h"
#include "Utils/ParleyStringAdditions.h"
#include "Shell/Windows/BuddyListManager.h"
#include "Shell/Windows/ShellWindows.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parley {

namespace {

// How long the bridge file stays after it is opened; every later write starts its own wait, and
// mGeneration decides which wait may remove the file.
constexpr std::chrono::milliseconds kRemovalDelay{10000};

PLMyInfoManager &me() { return PLMyInfoManager::sharedManager(); }

// The bridge host's address of a path ("https://host" + "/index.php").
QString onBridgeHost(const QString &path) { return PLEndpoints::current().webBridge + path; }

// Answers false on any failure. The old file is unlinked first because O_EXCL refuses an existing
// path; with O_NOFOLLOW, a symlink at the path makes the open fail instead of writing through it.
bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    // A new file of our own: no link followed, nobody else's file reused.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    // write may take fewer bytes than asked, so the loop goes on from the offset reached, and a
    // call interrupted by a signal (EINTR) is retried.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // Any other error, or a write of zero bytes that would loop forever, closes and removes
        // the partial file, so a truncated page is never opened.
        if (n <= 0) {
            ::close(fd);
            ::unlink(native.constData());
            return false;
        }
        written += n;
    }
    // A failing close is reported as a failed write too.
    return ::close(fd) == 0;
}

} // namespace

// A null opener falls back to the desktop's, and a null scheduler is replaced by a TimerScheduler
// owned through mOwnedScheduler, so mScheduler is never null after construction.
BridgePage::BridgePage(shell::ShellWindows &windows, shell::UrlOpener *opener, Scheduler *scheduler)
    : mShellWindows(windows), mOpener(opener ? opener : &shell::UrlOpener::desktop()), mScheduler(scheduler)
{
    if (!mScheduler) {
        mOwnedScheduler = std::make_unique<TimerScheduler>();
        mScheduler = mOwnedScheduler.get();
    }
}

BridgePage::~BridgePage() = default;

QString BridgePage::bridgeFolder()
{
    // XDG_RUNTIME_DIR is read directly first, and Qt's runtime location is only the fallback; with
    // neither, no folder is returned and no page opens.
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    const QString folder = runtime + QLatin1String("/parley");
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is accepted because the folder is reused on every call; its type and owner are
    // checked below instead.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info {};
    // lstat does not follow links, so a symlink at the folder's path is not S_ISDIR and is
    // refused, as is a directory owned by another user.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        plLog(QStringLiteral("the bridge folder %1 is not the user's own folder").arg(folder));
        return {};
    }
    // An existing folder that others may enter is closed first.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return folder;
}

QString BridgePage::bridgeFilePath()
{
    const QString folder = bridgeFolder();
    // The null result passes on, so bridgePageCall and removeBridgeFile both do nothing when there
    // is no folder.
    return folder.isNull() ? QString() : folder + QLatin1String("/bridge.html");
}

void BridgePage::bridgePageCall(const QString &code, const QString &param, const QString &returnURL, int hFlag)
{
    const QString path = bridgeFilePath();
    if (path.isNull())
        return;
    const BridgeCall call{code, param, returnURL, hFlag};
    // The form posts to bridgePageUrl() with the current web ticket; after a failed write nothing
    // is opened and no removal is scheduled.
    if (!writePrivateFile(path, BridgeForm::document(bridgePageUrl(), me().ticket(), call))) {
        plLog(QStringLiteral("can not write the bridge page %1").arg(path));
        return;
    }
    // Example: a call writes generation 1, and a second call five seconds later writes generation
    // 2; the first timer fires, sees 1 != 2 and leaves the file, and only the second timer removes
    // it.
    const quint64 generation = ++mGeneration;
    mOpener->openUrl(QUrl::fromLocalFile(path));
    mScheduler->schedule(this, kRemovalDelay, [this, generation] {
        if (generation == mGeneration)
            removeBridgeFile();
    });
}

void BridgePage::removeBridgeFile()
{
    const QString path = bridgeFilePath();
    if (!path.isNull())
        QFile::remove(path);
}

QString BridgePage::bridgePageUrl()
{
    PLConfManager &conf = PLConfManager::sharedManager();
    // The vela key is checked first; a key whose value is empty counts as unset, and the next one
    // is tried.
    for (const char *key : {"Q7:vela_bridge_url", "Q7:orchard_bridge_url"}) {
        const QString value = conf.valueForKey(QLatin1String(key));
        if (!value.isEmpty())
            return value;
    }
    return onBridgeHost(QStringLiteral("/index.php"));
}

QString BridgePage::urlencode(const QString &text) { return BridgeForm::urlencode(text); }

QString BridgePage::reportPageUrl(const QString &parameter)
{
    // The ticket is escaped as an address value; a null parameter leaves r_param out, while an
    // empty one still appends an empty r_param.
    QString url = onBridgeHost(QStringLiteral("/index.php?code=A054&t=")) + BridgeForm::urlencode(me().ticket());
    if (!parameter.isNull())
        url += QLatin1String("&r_param=") + BridgeForm::urlencode(parameter);
    return url;
}

void BridgePage::showBridgePageForSVC(const QString &serviceType, const QString &code, int hFlag,
                                      const QString &returnURL)
{
    // Both a service type and a non-null return address are required; an empty return address
    // still passes.
    if (serviceType.isEmpty() || returnURL.isNull())
        return;
    // An explicit code, or an hFlag other than -1, wins over BridgeForm's table; the table fills
    // in only what the caller left empty or -1.
    const QString bridgeCode = code.isEmpty() ? BridgeForm::bridgeCodeForSVC(serviceType) : code;
    const int flag = hFlag == -1 ? BridgeForm::hFlagForSVC(serviceType) : hFlag;
    // A type outside the table gives an empty code or -1, so nothing opens rather than a page
    // without a code.
    if (bridgeCode.isEmpty() || flag == -1)
        return;
    bridgePageCall(bridgeCode, QString(), returnURL, flag);
}

// These pages need no parameter: fixedPage posts only the code, with no return address and with
// h_flag left out.
void BridgePage::showCertFAQ() { fixedPage("E256"); }
void BridgePage::showVelaMsgBoxHelp() { fixedPage("E072"); }
void BridgePage::showVelaVelaComHome() { fixedPage("G035"); }
void BridgePage::showVelaOrchardHome() { fixedPage("D010"); }
void BridgePage::showParleyHome() { fixedPage("E043"); }
void BridgePage::showParleyFAQ() { fixedPage("E009"); }
void BridgePage::showParleyHottip() { fixedPage("E008"); }
void BridgePage::showParleyMininook() { fixedPage("D009"); }
void BridgePage::showParleyHelp() { fixedPage("E068"); }
// The bool picks one of two codes; for example, showVelaJoin(true) posts A019 and
// showVelaJoin(false) posts A021.
void BridgePage::showVelaJoin(bool isVela) { fixedPage(isVela ? "A019" : "A021"); }
void BridgePage::showVelaFindID(bool isVela) { fixedPage(isVela ? "A018" : "A020"); }
void BridgePage::showVelaMainHomepage(bool flag) { fixedPage(flag ? "G104" : "G094"); }
void BridgePage::showOrchardMainHomepage(bool flag) { fixedPage(flag ? "D008" : "D007"); }

void BridgePage::showConfirmMail()
{
    // The ticket travels inside the parameter as well as in the form's own ticket field.
    bridgePageCall(QStringLiteral("G129"), QLatin1String("TICKET=") + me().ticket(), QString(), -1);
}

void BridgePage::showVelaMemo()
{
    bridgePageCall(QStringLiteral("H215"), QLatin1String("go=") + urlEncode(QLatin1String("/?cmn=") + me().cmn()),
                   QString(), -1);
}

void BridgePage::showVelaChat(const QString &userID)
{
    // A null user ID opens the chat page without a search; an empty but non-null ID still takes
    // the search page, with an empty search value.
    if (userID.isNull()) {
        fixedPage("H216");
        return;
    }
    bridgePageCall(QStringLiteral("H217"),
                   QLatin1String("cmn=") + me().cmn() + QLatin1String("&boxType=C&searchKey=user&searchValue=")
                       + urlEncode(userID),
                   QString(), -1);
}

void BridgePage::showVelaMail(bool flag)
{
    // The opener gets the mail home address directly, so no bridge file is written and no removal
    // is scheduled.
    if (me().velaID().isEmpty()) {
        // Without a portal account the mail home opens as it is.
        mOpener->openUrl(QUrl(PLEndpoints::current().webMailHome));
        return;
    }
    // flag picks between the two mail codes: G125 when true, G124 when false.
    bridgePageCall(QLatin1String(flag ? "G125" : "G124"), QLatin1String("TICKET=") + me().ticket(), QString(), -1);
}

void BridgePage::showBuddyProfile(const PLBuddyPtr &buddy)
{
    // A null buddy opens nothing.
    if (buddy)
        showProfile(buddy->buddyCMN());
}

void BridgePage::showProfile(const QString &memberNumber)
{
    bridgePageCall(QStringLiteral("F009"), memberNumber, QString(), -1);
}

void BridgePage::showMyProfile() { showProfile(me().cmn()); }

void BridgePage::showMyProfileSettings() { bridgePageCall(QStringLiteral("F010"), me().cmn(), QString(), -1); }

// Q7 mode is tested before Tarn mode, so a buddy in both gets the Q7 page; each branch pairs its
// code with its own h_flag (2, 3 or 1) and with the member number of that account.
void BridgePage::showBuddyMininook(const PLBuddyPtr &buddy)
{
    if (!buddy)
        return;
    // The buddy's home is where its own account is: its mode picks the page,
    // as the own account's mode does for the user's home.
    if (buddy->isQ7Mode())
        bridgePageCall(QStringLiteral("D012"), buddy->q7CMN(), QString(), 2);
    else if (buddy->isTarnMode())
        bridgePageCall(QStringLiteral("D047"), buddy->orchardCMN(), QString(), 3);
    else
        bridgePageCall(QStringLiteral("D024"), buddy->orchardCMN(), QString(), 1);
}

// This makes the same choice as for a buddy, with the user's own codes (D011, D046, D023) and the
// user's own member numbers.
void BridgePage::showMyMininook()
{
    if (me().isQ7Mode())
        bridgePageCall(QStringLiteral("D011"), me().q7CMN(), QString(), 2);
    else if (me().isTarnMode())
        bridgePageCall(QStringLiteral("D046"), me().orchardCMN(), QString(), 3);
    else
        bridgePageCall(QStringLiteral("D023"), me().orchardCMN(), QString(), 1);
}

// Entries the buddy list cannot resolve, and buddies without a mobile number, are skipped.
// Example: A with 111 and B with none give "A|111"; adding C with 222 gives "A|111;C|222"; no
// entries give an empty string.
QString BridgePage::smsRecipients(shell::BuddyListManager &buddies, const QList<QVariantMap> &buddyEntries)
{
    QStringList entries;
    for (const QVariantMap &entry : buddyEntries) {
        const PLBuddyPtr buddy = buddies.buddyForBuddyDict(entry);
        if (buddy && !buddy->mobile().isEmpty())
            entries << buddy->name() + QLatin1Char('|') + buddy->mobile();
    }
    return entries.join(QLatin1Char(';'));
}

void BridgePage::showVelaSMS(const QList<QVariantMap> &buddyEntries)
{
    // The recipients are resolved at each call through the buddy list of the ShellWindows given at
    // construction.
    bridgePageCall(QStringLiteral("G047"),
                   QLatin1String("TICKET=") + me().ticket() + QLatin1String("&ID=") + me().loginID()
                       + QLatin1String("&mobile=") + smsRecipients(mShellWindows.buddyListManager(), buddyEntries),
                   QString(), -1);
}

} // namespace parley
