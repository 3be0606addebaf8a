/*
 * Holds the per-user group cache as a deque whose entries are either dictionaries or compact Line
 * records, and turns a Line into a dictionary or PLGroupInfo only when a caller reads it.
 * setLoginID() clears everything and loads the user's file, first through PLGroupCacheFastReader
 * and, when that declines, as a general property list. A recording runs beginSave(), any number of
 * saveInfo() calls, then endSave() or abandonSave(); saveInfo() does nothing outside a recording.
 * endSave() streams the entries to the file through writeCacheFile() without first building them
 * as one list.
 */
#include "PLGLSTManager.h"

#include "Log.h"
#include "PLGroupCacheFastReader.h"
#include "PropertyList.h"
#include "PropertyListWriter.h"
#include "Utils/PLUtils.h"
#include "Utils/ParleyStringAdditions.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace parley {

PLGLSTManager &PLGLSTManager::sharedManager()
{
    static PLGLSTManager instance;
    return instance;
}

void PLGLSTManager::resetForTesting()
{
    mVersion = 0;
    mCountValue = 0;
    mLoginIDValue.clear();
    mGroupCachePathValue.clear();
    mEntries.clear();
    mSaveFlagValue = false;
}

void PLGLSTManager::setLoginID(const QString &loginID)
{
    // Clearing the save flag here means that switching users drops an open recording and writes
    // nothing.
    resetForTesting();
    mLoginIDValue = loginID;
    mGroupCachePathValue = PLGroupCachePathForUser(loginID);
    loadIfGroupCacheExist();
}

void PLGLSTManager::loadIfGroupCacheExist()
{
    const QString folder = PLPersonalConfPathForUser(mLoginIDValue);
    PL_GUARD_OBJECT(!folder.isNull() && !mGroupCachePathValue.isNull());
    // The user's folder lies inside the support folder, which may not exist yet.
    QDir().mkpath(PLAppSupportPath());
    PLCreateFolderIfNotExist(folder);
    if (!QFileInfo::exists(mGroupCachePathValue))
        return;
    const PropertyList::Bytes bytes = PropertyList::readFileBytes(mGroupCachePathValue);
    // The cache's own layout is read straight into lines; anything else is
    // read as a property list.
    if (bytes.ok()) {
        // On success, the first entry is the cache dictionary and each following entry is a
        // compact Line, so later reads need no dictionary per buddy.
        if (std::optional<PLGroupCacheFastReader::Contents> contents = PLGroupCacheFastReader::read(bytes.data)) {
            mEntries.emplace_back(contents->cacheEntry);
            for (PLGroupInfo &line : contents->lines)
                mEntries.emplace_back(Line::of(std::move(line)));
            mVersion = contents->cacheEntry.value(QStringLiteral("groupCacheNo")).toInt();
            return;
        }
    }
    // A failed byte read carries its error into this result, so the log below reports why the file
    // was ignored.
    const PropertyList::ReadResult stored =
        bytes.ok() ? PropertyList::readFileData(mGroupCachePathValue, bytes.data)
                   : PropertyList::ReadResult{QVariant(), bytes.error};
    if (!stored.ok() || stored.value.typeId() != QMetaType::QVariantList) {
        plLog(QStringLiteral("group cache is not a property-list array; ignored: ") + mGroupCachePathValue
              + QLatin1String(" ") + stored.error);
        return;
    }
    const QVariantList entries = stored.value.toList();
    // A single entry that is not a dictionary rejects the whole file before anything is stored, so
    // the entries stay empty and the version stays 0.
    for (const QVariant &entry : entries) {
        if (entry.typeId() != QMetaType::QVariantMap) {
            plLog(QStringLiteral("group cache holds an entry that is no dictionary; ignored: ")
                  + mGroupCachePathValue);
            return;
        }
    }
    if (entries.isEmpty())
        return;
    setMGLSTArray(entries);
    const QVariant number = entries.first().toMap().value(QStringLiteral("groupCacheNo"));
    PL_GUARD_OBJECT(number.isValid());
    // The number may be stored as text or as an integer: a string "42" goes through plIntValue()
    // and gives 42, and an integer gives its own value.
    mVersion = number.typeId() == QMetaType::QString ? plIntValue(number.toString()) : number.toInt();
}

PLGLSTManager::Line PLGLSTManager::Line::of(PLGroupInfo &&info)
{
    Line line;
    line.groupID = std::move(info.groupID);
    // Every type other than Group keeps its CMN in text, but info() gives it back only for Buddy
    // lines.
    line.text = std::move(info.type == PLGroupInfo::Group ? info.groupName : info.buddyCMN);
    line.groupCacheNo = info.groupCacheNo;
    line.type = quint8(info.type);
    line.isLast = info.isLast;
    line.willDownloadGroup = info.willDownloadGroup;
    return line;
}

PLGroupInfo PLGLSTManager::Line::info() const
{
    PLGroupInfo info;
    info.type = PLGroupInfo::Type(type);
    info.groupCacheNo = groupCacheNo;
    info.isLast = isLast;
    info.willDownloadGroup = willDownloadGroup;
    info.groupID = groupID;
    if (info.type == PLGroupInfo::Group)
        info.groupName = text;
    else if (info.type == PLGroupInfo::Buddy)
        info.buddyCMN = text;
    return info;
}

void PLGLSTManager::Line::writeDictionary(PropertyListWriter &writer) const
{
    const auto kind = PLGroupInfo::Type(type);
    // Only the field that belongs to the line's type carries the text; the other one is written
    // from an empty view.
    PLGroupInfo::writeDictionary(writer, {kind, groupCacheNo, willDownloadGroup, isLast, groupID,
                                          kind == PLGroupInfo::Group ? QStringView(text) : QStringView(),
                                          kind == PLGroupInfo::Buddy ? QStringView(text) : QStringView()});
}

namespace {

template <typename Entry>
QVariantMap dictionaryOf(const Entry &entry)
{
    // Index 1 of the variant is Line; its dictionary is built fresh through PLGroupInfo on each
    // call.
    if (const auto *line = std::get_if<1>(&entry))
        return line->info().toVariantMap();
    return std::get<QVariantMap>(entry);
}

} // namespace

QVariantMap PLGLSTManager::groupInfoAtIndex(qsizetype index) const
{
    PL_GUARD_FLAG(index >= 0 && index < count(), QVariantMap());
    return dictionaryOf(mEntries[size_t(index)]);
}

std::optional<PLGroupInfo> PLGLSTManager::lineAtIndex(qsizetype index) const
{
    if (index < 0 || index >= count())
        return PLGroupInfo::fromVariantMap(groupInfoAtIndex(index)); // reports the index
    if (const auto *line = std::get_if<Line>(&mEntries[size_t(index)]))
        return line->info();
    return PLGroupInfo::fromVariantMap(std::get<QVariantMap>(mEntries[size_t(index)]));
}

QVariantList PLGLSTManager::mGLSTArray() const
{
    QVariantList entries;
    entries.reserve(count());
    for (const Entry &entry : mEntries)
        entries.append(dictionaryOf(entry));
    return entries;
}

// Every accepted entry is kept as a dictionary, never as a Line, so later reads build a
// PLGroupInfo from it each time.
void PLGLSTManager::setMGLSTArray(const QVariantList &entries)
{
    mEntries.clear();
    for (const QVariant &entry : entries) {
        if (entry.typeId() == QMetaType::QVariantMap)
            mEntries.emplace_back(entry.toMap());
    }
}

void PLGLSTManager::beginSave(const QVariantMap &cacheEntry)
{
    PL_GUARD_OBJECT(!cacheEntry.isEmpty());
    // Any earlier entries, loaded or recorded, are discarded, and the cache entry becomes entry 0,
    // the entry whose groupCacheNo a later load reads as the version.
    mEntries.clear();
    mEntries.emplace_back(cacheEntry);
    mSaveFlagValue = true;
}

void PLGLSTManager::saveInfo(const QVariantMap &entry)
{
    PL_GUARD_OBJECT(!entry.isEmpty());
    if (mSaveFlagValue)
        mEntries.emplace_back(entry);
}

void PLGLSTManager::saveInfo(const PLGroupInfo &line)
{
    PL_GUARD_OBJECT(line.type != PLGroupInfo::Unknown);
    if (mSaveFlagValue)
        mEntries.emplace_back(Line::of(PLGroupInfo(line)));
}

void PLGLSTManager::saveInfo(PLGroupInfo &&line)
{
    PL_GUARD_OBJECT(line.type != PLGroupInfo::Unknown);
    if (mSaveFlagValue)
        mEntries.emplace_back(Line::of(std::move(line)));
}

void PLGLSTManager::endSave()
{
    if (!mSaveFlagValue)
        return;
    // The flag goes down before the write, so a failed write still ends the recording while the
    // recorded entries stay in memory.
    mSaveFlagValue = false;
    // The new file replaces the old one only once it is complete. Not forced
    // to the disk: an unreadable cache is ignored and the server resends it.
    const QString error = mGroupCachePathValue.isNull() ? QStringLiteral("no path") : writeCacheFile();
    if (!error.isEmpty())
        plLog(QStringLiteral("group cache could not be written: ") + error);
}

void PLGLSTManager::abandonSave()
{
    if (!mSaveFlagValue)
        return;
    plLog(QStringLiteral("group list download left unfinished; the stored list stands"));
    // Reloading through setLoginID() clears the save flag and the recorded lines and reads the
    // user's file back from the disk.
    const QString loginID = mLoginIDValue; // setLoginID() starts by clearing it
    setLoginID(loginID);
}

QString PLGLSTManager::writeCacheFile() const
{
    // The same bytes as writing mGLSTArray() as one value, handed to the file
    // in pieces: a list of thousands of buddies is a megabyte, which would
    // otherwise be built whole in fresh memory for one write.
    constexpr qsizetype kPiece = 64 * 1024;
    // Nothing reaches the user's path until commit(), which returns the error text or empty on
    // success.
    PropertyList::CacheDocumentFile file(mGroupCachePathValue);
    const std::function<bool(QByteArrayView)> toFile = [&file](QByteArrayView bytes) { return file.write(bytes); };
    PropertyListWriter writer;
    writer.reserve(kPiece + 4096);
    writer.beginArray();
    for (const Entry &entry : mEntries) {
        if (const auto *line = std::get_if<Line>(&entry))
            line->writeDictionary(writer);
        else
            writer.value(std::get<QVariantMap>(entry));
        // Draining after every entry keeps the buffer near kPiece bytes however long the list is.
        writer.drainTo(toFile, kPiece);
    }
    writer.endArray();
    const PropertyList::WriteResult rest = writer.finish();
    if (!rest.ok()) // a refused write stops the writer: say why
        return file.error().isEmpty() ? rest.error : file.error();
    // The closing bytes that finish() returns still belong in the file before it is committed.
    file.write(rest.data);
    return file.commit();
}

} // namespace parley
