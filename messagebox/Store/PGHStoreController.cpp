/*
 * Keeps one message store open at a time and tracks whether it is the pre-login file, a user's
 * file, or a failed open. store() opens the pre-login file lazily. switchToUser() replaces it with
 * the user's file. terminate() deletes the pre-login files from disk. When the opened file is of
 * an older version, a PGHStoreUpgrade worker is started, and its signals are relayed as
 * upgradeProgress and upgradeFinished. mStore and mUpgrade are owned here and released together by
 * closeStore().
 */
#include "PGHStoreController.h"

#include "PGHStoreFiles.h"
#include "PGHStoreUpgrade.h"

#include "Log.h"
#include "Utils/PLUtils.h"

#include <QFileInfo>

namespace pigeonhole {

PGHStoreController::PGHStoreController(const QString &supportFolder, QObject *parent)
    : QObject(parent)
    , mSupportFolder(supportFolder)
{
}

PGHStoreController::~PGHStoreController() { closeStore(); }

void PGHStoreController::closeStore()
{
    // The worker's connection goes first: it may be mid-step.
    mUpgrade.reset();
    mStore.reset();
}

bool PGHStoreController::isUpgrading() const { return mUpgrade && mUpgrade->isRunning(); }

void PGHStoreController::stopUpgrade()
{
    if (mUpgrade)
        mUpgrade->stop();
}

PGHMessageStore *PGHStoreController::store()
{
    // Opening is only tried in PreLogin; in Failed this returns nullptr without retrying. After
    // terminate() closes the pre-login store, the next call opens a new one.
    if (!mStore && mState == State::PreLogin)
        openFile(PGHStoreFiles::defaultFileName());
    return mStore.get();
}

PGHStoreController::Login PGHStoreController::switchToUser(const QString &userID)
{
    // This holds even for the same ID: once a user's file is open, only the log records the
    // notice.
    if (mState == State::User) {
        parley::plLog(QStringLiteral("Pigeonhole: a second login notice (%1) leaves the store of %2").arg(userID, mUserID));
        return Login::Ignored;
    }
    const std::optional<QString> fileName = PGHStoreFiles::fileNameForUser(userID);
    if (!fileName) {
        parley::plLog(QStringLiteral("Pigeonhole: a login notice with an ID that names no file (\"%1\"); ignored").arg(userID));
        return Login::Refused;
    }
    // The store goes before the new open. If the open fails, state becomes Failed with no store,
    // so store() answers nullptr for the rest of the run.
    closeStore();
    if (!openFile(*fileName)) {
        mState = State::Failed;
        Q_EMIT storeChanged();
        return Login::Failed;
    }
    mState = State::User;
    mUserID = userID;
    Q_EMIT storeChanged();
    return Login::Switched;
}

void PGHStoreController::terminate()
{
    const std::optional<QString> folder =
        PGHStoreFiles::folder(mSupportFolder.isEmpty() ? parley::PLAppSupportPath() : mSupportFolder);
    if (!folder)
        return;
    // This compares only the file name. A user's file can never be named like the pre-login one,
    // since fileNameForUser refuses that name.
    const bool onDefault = mStore && QFileInfo(mStore->path()).fileName() == PGHStoreFiles::defaultFileName();
    if (onDefault) {
        closeStore();
        Q_EMIT storeChanged();
    }
    if (!PGHStoreFiles::removeDefaultStore(*folder))
        parley::plLog(QStringLiteral("Pigeonhole: cannot remove the pre-login store in %1").arg(*folder));
}

bool PGHStoreController::openFile(const QString &fileName)
{
    QString reason;
    const std::optional<QString> folder =
        PGHStoreFiles::folder(mSupportFolder.isEmpty() ? parley::PLAppSupportPath() : mSupportFolder, &reason);
    if (!folder) {
        fail(reason);
        return false;
    }
    const QString path = *folder + QLatin1Char('/') + fileName;
    mStore = PGHMessageStore::open(path, &reason, PGHMessageStore::Upgrade::Later);
    if (!mStore) {
        fail(QStringLiteral("%1: %2").arg(path, reason));
        return false;
    }
    mLastError.clear();
    if (mStore->neededUpgrade()) {
        mUpgrade = std::make_unique<PGHStoreUpgrade>(path);
        // The gate must be set before start(), because the worker reads it while running.
        mUpgrade->setStepGate(mUpgradeStepGate);
        connect(mUpgrade.get(), &PGHStoreUpgrade::stepStarted, this, &PGHStoreController::upgradeProgress);
        // The pair is folded into one string: an empty string means success.
        connect(mUpgrade.get(), &PGHStoreUpgrade::finished, this, [this](bool ok, const QString &error) {
            Q_EMIT upgradeFinished(ok ? QString() : error);
        });
        mUpgrade->start();
    }
    return true;
}

void PGHStoreController::fail(const QString &reason)
{
    mLastError = reason;
    parley::plLog(QStringLiteral("Pigeonhole: %1").arg(reason));
    Q_EMIT storeFailed(reason);
}

} // namespace pigeonhole
