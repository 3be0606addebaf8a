/*
 * A process-wide animicon catalogue and thumbnail cache. updateAnimicon fetches the catalogue file
 * from the configured base address once, and applyCatalogue turns its sections into
 * AnimiconCategory objects that share this manager's network access. Thumbnails are saved under
 * the application support folder. Requests for the same file share one download, and each file
 * name that is served is recorded in mAnimiconDict with its category and animicon IDs.
 * animiconIDStringForDocument can therefore map an image in a text document back to its animicon.
 * mGeneration tags every callback so that replies arriving after resetForTesting are ignored.
 */
#include "AnimiconManager.h"

#include "AnimiconDownload.h"
#include "AnimiconWireForm.h"
#include "IniManager.h"
#include "Log.h"
#include "SaveFile.h"
#include "Utils/PLConfManager.h"
#include "Utils/PLUtils.h"
#include "Utils/ParleyStringAdditions.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace {

// The configuration key of the server's base address: the catalogue is read from it, and every
// category is given the same address.
constexpr char kBaseUrlKey[] = "animicon_file_url";
// Thumbnails are what the cache keeps: their addresses end in ".bmp".
constexpr char kImageExtension[] = "bmp";

} // namespace

AnimiconManager &AnimiconManager::sharedManager()
{
    // Kept for the whole run, never destroyed: downloads may still report
    // while the program ends.
    static AnimiconManager *instance = new AnimiconManager;
    return *instance;
}

// The network manager is a child of this object, which owns it; applyCatalogue hands the same
// manager to every category it makes.
AnimiconManager::AnimiconManager() : mNetwork(new QNetworkAccessManager(this)) {}

AnimiconCategory *AnimiconManager::categoryWithIndex(int index) const
{
    // An index outside the array, such as -1 or size(), gives null rather than failing.
    return index >= 0 && index < mCategoryArray.size() ? mCategoryArray.at(index) : nullptr;
}

AnimiconCategory *AnimiconManager::categoryWithID(const QString &categoryID) const
{
    // A linear search in array order, so when two categories carry the same ID, the earlier one is
    // returned.
    for (AnimiconCategory *category : mCategoryArray)
        if (category->categoryID() == categoryID)
            return category;
    return nullptr;
}

AnimiconCategory *AnimiconManager::categoryWithName(const QString &categoryName) const
{
    // Category names are the catalogue section names (for example "AnicoTab3"); applyCatalogue
    // matches on them to update categories in place.
    for (AnimiconCategory *category : mCategoryArray)
        if (category->categoryName() == categoryName)
            return category;
    return nullptr;
}

void AnimiconManager::updateAnimicon()
{
    // The catalogue is read once per run.
    if (!mCategoryArray.isEmpty() || mIsUpdating)
        return;
    const QString baseUrl = parley::PLConfManager::sharedManager().valueForKey(QLatin1String(kBaseUrlKey));
    // Without a configured base address nothing is fetched, and mIsUpdating stays false.
    if (baseUrl.isEmpty())
        return;
    mIsUpdating = true;
    AnimiconDownload::get(*mNetwork, baseUrl + QStringLiteral("/ini/category_mc.ini"), this,
                          [this, baseUrl, generation = mGeneration](std::optional<QByteArray> body) {
                              // resetForTesting has already cleared mIsUpdating and the
                              // categories, so a stale reply must not touch them.
                              if (generation != mGeneration)
                                  return; // reset meanwhile
                              mIsUpdating = false;
                              // A missing body means the download failed; the flag is already
                              // cleared, so the next updateAnimicon retries.
                              if (!body)
                                  return;
                              const std::optional<IniManager> ini = IniManager::fromData(*body);
                              if (!ini) {
                                  parley::plLog(QStringLiteral("animicon: the catalogue is not code page 949 text"));
                                  return;
                              }
                              applyCatalogue(*ini, baseUrl);
                              // The signal is sent only after a catalogue has been parsed and
                              // applied; a failed read or a failed parse sends nothing.
                              emit catalogueUpdated();
                          });
}

// Reads the "Category info" header, then the sections AnicoTab1 to AnicoTab<count>, creating or
// updating one category per section.
void AnimiconManager::applyCatalogue(const IniManager &ini, const QString &baseUrl)
{
    const QString info = QStringLiteral("Category info");
    const int version = parley::plIntValue(ini.valueForPrimaryKey(info, QStringLiteral("version")));
    int count = parley::plIntValue(ini.valueForPrimaryKey(info, QStringLiteral("count")));
    const int tickerVersion = parley::plIntValue(ini.valueForPrimaryKey(info, QStringLiteral("ticker_version")));
    // The announced count is capped, so a bad header cannot drive the loop past kLargestCatalogue
    // sections.
    if (count > kLargestCatalogue) {
        parley::plLog(QStringLiteral("animicon: the catalogue announces %1 categories; reading %2")
                          .arg(count)
                          .arg(kLargestCatalogue));
        count = kLargestCatalogue;
    }
    for (int i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("AnicoTab%1").arg(i);
        const QString categoryID = ini.valueForPrimaryKey(section, QStringLiteral("id"));
        // A section whose ID fails isSafeID gets no category at all, because IDs are later joined
        // into cache file paths.
        if (!AnimiconWireForm::isSafeID(categoryID)) {
            parley::plLog(QStringLiteral("animicon: %1 has no usable ID").arg(section));
            continue;
        }
        AnimiconCategory *category = categoryWithName(section);
        if (!category) {
            category = new AnimiconCategory(mNetwork, this);
            // The insert position is clamped to the array's size, so skipped sections leave no
            // holes. Example: from an empty array, AnicoTab1 goes to index 0, AnicoTab2 is
            // skipped, and AnicoTab3 is inserted at min(2, 1) = 1.
            mCategoryArray.insert(qMin(qsizetype(i - 1), mCategoryArray.size()), category);
        }
        category->setCategoryName(section);
        category->setCategoryID(categoryID);
        category->setVersion(parley::plIntValue(ini.valueForPrimaryKey(section, QStringLiteral("version"))));
        category->setTitle(ini.valueForPrimaryKey(section, QStringLiteral("title")));
        category->setImageName(ini.valueForPrimaryKey(section, QStringLiteral("image")));
        category->setAnimiconUrl(baseUrl);
        // The flags are compared without regard to case against "Y"; any other value, including a
        // missing one, gives false.
        category->setIsShow(ini.valueForPrimaryKey(section, QStringLiteral("show_flag")).toUpper() == QLatin1String("Y"));
        category->setIsAd(ini.valueForPrimaryKey(section, QStringLiteral("ad_flag")).toUpper() == QLatin1String("Y"));
    }
    // The header values are stored only after the loop, and mCount keeps the capped announced
    // count, not the number of categories made.
    mTickerVersion = tickerVersion;
    mCount = count;
    mVersion = version;
}

QString AnimiconManager::animiconUrlForCategory(const QString &categoryID, const QString &animiconID) const
{
    // Null IDs, or a category ID not in the catalogue, give an empty string; the address itself is
    // built from the two IDs alone.
    if (categoryID.isNull() || animiconID.isNull() || !categoryWithID(categoryID))
        return {};
    return AnimiconCategory::animiconUrlForCategoryID(categoryID, animiconID);
}

QString AnimiconManager::animiconPath() const
{
    const QString support = parley::PLAppSupportPath();
    // An empty support path gives an empty cache path, and every caller treats that as "no cache".
    return support.isEmpty() ? QString() : QDir::cleanPath(support + QStringLiteral("/Animicon"));
}

bool AnimiconManager::animiconPathCreate(const QString &path)
{
    // An existing folder is accepted as it is; otherwise the whole path is created. An empty path
    // always fails.
    return !path.isEmpty() && (QFileInfo(path).isDir() || QDir().mkpath(path));
}

QString AnimiconManager::cachedImageFileForCategory(const QString &categoryID, const QString &animiconID)
{
    // A lookup only: nothing is downloaded, and a missing file gives an empty string.
    if (!AnimiconWireForm::isSafeID(categoryID) || !AnimiconWireForm::isSafeID(animiconID) || animiconPath().isEmpty())
        return {};
    // The two IDs are joined with no separator. For example, category "A" and animicon "012" give
    // "<cache>/A012.bmp".
    const QString path = QStringLiteral("%1/%2%3.%4").arg(animiconPath(), categoryID, animiconID,
                                                          QLatin1String(kImageExtension));
    if (!QFileInfo(path).isFile())
        return {};
    // The map key is the bare file name and the value is the joined ID, which is what
    // animiconIDStringForDocument later matches.
    mAnimiconDict.insert(QFileInfo(path).fileName(), categoryID + animiconID);
    return path;
}

void AnimiconManager::animiconImageFileForCategory(const QString &categoryID, const QString &animiconID,
                                                   QObject *context, std::function<void(QString)> done)
{
    AnimiconCategory *category = categoryWithID(categoryID);
    const QString url = category ? category->animiconThumbUrlWithID(animiconID) : QString();
    // An unknown category, or an empty thumbnail address, answers at once with an empty path.
    if (url.isEmpty()) {
        done(QString());
        return;
    }
    animiconImageFileForUrl(url, categoryID, animiconID, context, std::move(done));
}

void AnimiconManager::animiconImageFileForUrl(const QString &url, const QString &categoryID,
                                              const QString &animiconID, QObject *context,
                                              std::function<void(QString)> done)
{
    // The suffix comes from the address's path; for example, ".../A012.gif" gives "gif". It must
    // pass isSafeID, and the cache folder is created here if it is missing.
    const QString extension = QFileInfo(QUrl(url).path()).suffix();
    if (url.isEmpty() || !AnimiconWireForm::isSafeID(categoryID) || !AnimiconWireForm::isSafeID(animiconID)
        || !AnimiconWireForm::isSafeID(extension) || !animiconPathCreate(animiconPath())) {
        done(QString());
        return;
    }
    const QString path = QStringLiteral("%1/%2%3.%4").arg(animiconPath(), categoryID, animiconID, extension);
    const QString fileName = QFileInfo(path).fileName();
    const QString id = categoryID + animiconID;
    // A cached file is used as it is, without asking the server.
    if (QFileInfo(path).isFile()) {
        mAnimiconDict.insert(fileName, id);
        done(path);
        return;
    }
    // Waiters are keyed by target path: the first request starts the download, and later ones only
    // join the list.
    QList<std::function<void(QString)>> &waiters = mImageWaiters[path];
    // If `context` is destroyed before the reply arrives, its waiter is dropped and `done` is
    // never called.
    QPointer<QObject> receiver(context);
    waiters.append([receiver, done](const QString &result) {
        if (receiver)
            done(result);
    });
    if (waiters.size() > 1)
        return; // already on its way
    AnimiconDownload::get(*mNetwork, url, this,
                          [this, path, fileName, id, generation = mGeneration](std::optional<QByteArray> body) {
        // resetForTesting has cleared mImageWaiters, so a stale reply must not answer or write
        // anything.
        if (generation != mGeneration)
            return;
        QString result;
        QBuffer buffer;
        // A missing body becomes an empty buffer, which QImageReader cannot read, so the result
        // stays empty.
        buffer.setData(body.value_or(QByteArray()));
        // Only a picture is kept: the cache is never refreshed.
        if (body && QImageReader(&buffer).canRead()) {
            // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed
            // write leaves no partial file behind.
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(*body) == body->size() && parley::commitWholeFile(file)) {
                mAnimiconDict.insert(fileName, id);
                result = path;
            } else {
                parley::plLog(QStringLiteral("animicon: cannot write %1: %2").arg(path, file.errorString()));
            }
        }
        // The entry is removed before the waiters run, so a waiter that asks again starts a new
        // lookup. After a success, that lookup finds the file in the cache. Every waiter gets the
        // same result, which is empty on failure.
        const QList<std::function<void(QString)>> waiting = mImageWaiters.take(path);
        for (const auto &wait : waiting)
            wait(result);
    });
}

QString AnimiconManager::animiconMessageStringForAnimiconID(const QString &fourCharacterID) const
{
    // The first character is the category ID and the rest is the animicon ID; for example, "A012"
    // gives category "A" and animicon "012".
    if (fourCharacterID.size() != 4)
        return {};
    const AnimiconCategory *category = categoryWithID(fourCharacterID.left(1));
    if (!category)
        return {};
    return AnimiconWireForm::encode(fourCharacterID, category->animiconNameWithID(fourCharacterID.mid(1)));
}

bool AnimiconManager::isAnimiconExist(const QString &message) { return AnimiconWireForm::isAnimiconExist(message); }

std::optional<QVariantMap> AnimiconManager::animiconInfoFromAnimiconMessage(const QString &message) const
{
    const std::optional<AnimiconWireInfo> info = AnimiconWireForm::decode(message);
    if (!info)
        return std::nullopt;
    // A message that decodes but names a category missing from the catalogue is rejected like an
    // undecodable one.
    const QString url = animiconUrlForCategory(info->categoryID, info->animiconID);
    if (url.isEmpty())
        return std::nullopt;
    return QVariantMap{{QStringLiteral("categoryID"), info->categoryID},
                       {QStringLiteral("animiconID"), info->animiconID},
                       {QStringLiteral("animiconUrl"), url},
                       {QStringLiteral("animiconName"), info->name}};
}

QString AnimiconManager::animiconIDStringForDocument(const QTextDocument *document) const
{
    if (!document)
        return {};
    // Blocks and fragments are walked in document order, and the first image whose file name is in
    // the map wins.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            const QUrl url(name);
            // An image name may be a file URL or a plain path. Only the file name is compared, so
            // the folder does not matter. Only files served by the two cache methods during this
            // run are recognised.
            const QString fileName = QFileInfo(url.isLocalFile() ? url.toLocalFile() : name).fileName();
            const QString id = mAnimiconDict.value(fileName);
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

void AnimiconManager::resetForTesting()
{
    // The categories are children of this manager, but they are deleted here explicitly so the
    // array holds no dangling pointers.
    qDeleteAll(mCategoryArray);
    mCategoryArray.clear();
    mVersion = mCount = mTickerVersion = 0;
    mAnimiconDict.clear();
    mIsUpdating = false;
    mImageWaiters.clear();
    // Bumping the generation turns the catalogue and thumbnail downloads still in flight into
    // no-ops when they reply.
    ++mGeneration;
}
