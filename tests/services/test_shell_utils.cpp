/*
 * Tests the shell utilities: the collating compare, file size labels, localized lookup and the
 * JSON string tables it reads, the default lists and domains, ID checks, event sounds, new-account
 * preferences and the choice of a primary MAC address. The fixture gives each test a fresh
 * defaults file, so a language or domain choice set by one test does not leak into the next. Some
 * checks work on the data rather than on functions. They read each resource table raw and as JSON,
 * and they scan the source tree for literal keys so that every key looked up is checked against
 * both the Korean and the English tables.
 */
#include "UserDefaults.h"
#include "Utils/KCDownloadFolder.h"
#include "Utils/KCMachineIdentity.h"
#include "Utils/KCShellHooks.h"
#include "Utils/KCSounds.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parley;

namespace {

// Points the user defaults at a fresh file for each test.
class ShellUtilsTest : public ::testing::Test
{
protected:
    // Without a stored language the fresh file reads as Korean, and several tests below rely on
    // that starting point.
    void SetUp() override { UserDefaults::standardUserDefaults().setPath(mFolder.filePath("defaults.plist")); }
    void TearDown() override { UserDefaults::standardUserDefaults().setPath(UserDefaults::defaultPath()); }
    UserDefaults &defaults() { return UserDefaults::standardUserDefaults(); }

private:
    QTemporaryDir mFolder;
};

// Stands in for the platform so tests can see which sound names would play and which alerts would
// show, each in call order.
struct RecordingHooks : KCShellHooks {
    void playSound(const QString &name) override { sounds << name; }
    void showWarningAlert(const QString &title, const QString &message) override { alerts << title + "|" + message; }
    QStringList sounds;
    QStringList alerts;
};

} // namespace

TEST(KCStringCompare, CollationRule)
{
    const struct {
        const char16_t *a;
        const char16_t *b;
        int result;
    } cases[] = {
        {u"a1", u"a", 1},      {u"A", u"a", -1},      {u"1", u"a", -1},     {u"\uAC00", u"a", -1},
        {u"-", u"0", -1},      {u"", u"", 0},         {u"abc", u"abc", 0},  {u"a", u"", 1},
        {u"9", u"\u1100", -1}, {u"\uD7AF", u"z", -1}, {u"\uD7B0", u"0", -1}, {u"\u11FF", u"\uAC00", -1},
        {u"Z", u"a", -1},      {u"b", u"B", 1},       {u"ab", u"b", -1},    {u"\u00E9", u" ", 1},
    };
    for (const auto &c : cases) {
        const QString a = QString::fromUtf16(c.a);
        const QString b = QString::fromUtf16(c.b);
        SCOPED_TRACE(a.toStdString() + " vs " + b.toStdString());
        EXPECT_EQ(KCStringCompare(a, b), c.result);
        EXPECT_EQ(KCStringCompare(b, a), -c.result);
    }
    // Class codes: a digit is 1 and 0xD7A4 is 2, while 0x3131 falls in neither class and gets 0.
    EXPECT_EQ(codeType(u'5'), 1);
    EXPECT_EQ(codeType(0xD7A4), 2);
    EXPECT_EQ(codeType(0x3131), 0); // compatibility Jamo are not in the Hangul class
}

TEST(FileSizeString, BytesAndWholeKilobytes)
{
    const struct {
        qint64 bytes;
        const char *label;
    } cases[] = {{0, "0Bytes"},           {1023, "1023Bytes"},        {1024, "1KB"},  {2047, "1KB"},
                 {1048575, "1023KB"}, {1048576, "1024KB"}, {-5, "-5Bytes"}, {5LL << 40, "5368709120KB"}};
    for (const auto &c : cases)
        EXPECT_EQ(fileSizeStringWithBytes(c.bytes), QLatin1String(c.label)) << c.bytes;
}

TEST_F(ShellUtilsTest, LocalizedTextsFollowTheLanguagePreference)
{
    EXPECT_EQ(KCCurrentLanguage(), QStringLiteral("ko"));
    EXPECT_EQ(KCLocalizedString(QStringLiteral("Online")), QStringLiteral(u"\uC628\uB77C\uC778"));
    // An unknown key comes back unchanged as its own text.
    EXPECT_EQ(KCLocalizedString(QStringLiteral("NoSuchKey")), QStringLiteral("NoSuchKey"));
    defaults().setObject(QStringList{QStringLiteral("en")}, QLatin1String(kAppleLanguagesKey));
    EXPECT_EQ(KCLocalizedString(QStringLiteral("Online")), QStringLiteral("Online"));
    EXPECT_EQ(KCLocalizedString(QStringLiteral("OnThePhone")), QStringLiteral("On the Phone"));
    // A language without a table of its own reads the English one.
    defaults().setObject(QStringList{QStringLiteral("ja"), QStringLiteral("ko")}, QLatin1String(kAppleLanguagesKey));
    EXPECT_EQ(KCCurrentLanguage(), QStringLiteral("ja"));
    EXPECT_EQ(KCLocalizedString(QStringLiteral("Busy")), QStringLiteral("Busy"));
}

namespace {

// The placeholders of a text: numbered ones ("%1") may move within a
// sentence, so they are compared as a sorted list; the others ("%@", "%d",
// "%qi") are read in order, so their sequence must match. "%%" is a percent
// sign, not a placeholder.
struct Placeholders {
    QStringList numbered;
    QStringList ordered;
    bool operator==(const Placeholders &) const = default;
};

// Collects the placeholders of a text into the numbered and ordered lists, leaving out escaped
// percent signs.
Placeholders placeholdersOf(const QString &text)
{
    // Alternatives in order: an escaped percent, a numbered placeholder, "%@", or a printf
    // conversion with optional flags, width, precision and a length modifier, including Qt's q and
    // qi.
    static const QRegularExpression pattern(
        QStringLiteral("%(%|\\d+|@|[-+ #0]*\\d*(?:\\.\\d+)?(?:hh|h|ll|l|qi|q|z|j|t|L)?[diouxXeEfgGcsSp])"));
    Placeholders found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QString match = it.next().captured(0);
        if (match == QLatin1String("%%"))
            continue;
        // A match counts as numbered only if both its second and last characters are digits, so
        // "%5d" ends in 'd' and stays ordered.
        if (match.size() > 1 && match[1].isDigit() && match.back().isDigit())
            found.numbered << match;
        else
            found.ordered << match;
    }
    // The sort is textual, so "%10" sorts before "%2"; duplicates are kept, which makes the count
    // of each placeholder matter.
    found.numbered.sort();
    return found;
}

// Lets gtest print both sides of a failed Placeholders comparison.
std::ostream &operator<<(std::ostream &os, const Placeholders &p)
{
    return os << "numbered {" << p.numbered.join(' ').toStdString() << "} ordered {"
              << p.ordered.join(' ').toStdString() << "}";
}

// Reads a table from the Qt resources. A missing file returns an empty object without failing the
// test, while bad JSON or a non-object fails the current test and still returns whatever object
// was read.
QJsonObject stringTable(const QString &language)
{
    QFile file(QStringLiteral(":/parley/strings/%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << language.toStdString() << ": "
                                                      << error.errorString().toStdString();
    EXPECT_TRUE(document.isObject()) << language.toStdString();
    return document.object();
}

} // namespace

TEST(StringTablePlaceholders, FoundAndCompared)
{
    const struct {
        const char16_t *text;
        QStringList numbered;
        QStringList ordered;
    } cases[] = {
        {u"plain", {}, {}},
        {u"%1\uB2D8\uC774 %2\uC744(\uB97C)", {"%1", "%2"}, {}},
        {u"%2 then %1 and %10", {"%1", "%10", "%2"}, {}},
        {u"%@ sent %d files", {}, {"%@", "%d"}},
        {u"%qiKB of %lld, 100%% done", {}, {"%qi", "%lld"}},
        {u"%.1f%%", {}, {"%.1f"}},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(placeholdersOf(text), (Placeholders{c.numbered, c.ordered})) << text.toStdString();
    }
    // What the table check tells apart.
    EXPECT_EQ(placeholdersOf("%2 of %1"), placeholdersOf("%1 of %2"));
    // Ordered placeholders must keep their sequence, so swapping them makes two texts differ.
    EXPECT_NE(placeholdersOf("%@ of %d"), placeholdersOf("%d of %@"));
    EXPECT_NE(placeholdersOf("%1 of %2"), placeholdersOf("%1 of %3"));
    // A numbered placeholder written twice is not the same as writing it once.
    EXPECT_NE(placeholdersOf("%1"), placeholdersOf("%1 %1"));
}

TEST_F(ShellUtilsTest, StringTablesHaveTheSameKeysInEveryLanguage)
{
    // Every table compiled in has the Korean table's keys, no others, and the
    // same placeholders in each text.
    const QStringList languages = QDir(QStringLiteral(":/parley/strings")).entryList({QStringLiteral("*.json")});
    ASSERT_TRUE(languages.contains(QStringLiteral("ko.json")));
    ASSERT_TRUE(languages.contains(QStringLiteral("en.json")));
    const QJsonObject korean = stringTable(QStringLiteral("ko"));
    ASSERT_FALSE(korean.isEmpty());
    for (const QString &file : languages) {
        // chopped(5) removes the ".json" suffix to leave the language code.
        const QString language = file.chopped(5);
        SCOPED_TRACE(language.toStdString());
        const QJsonObject table = stringTable(language);
        const QStringList keys = table.keys();
        // A key written twice loses one of its texts without a word from the
        // JSON reader: the tables hold one key a line, so count them there.
        QFile raw(QStringLiteral(":/parley/strings/") + file);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        // Matches a line that starts with a quoted key followed by a colon; the key itself may
        // contain escaped characters such as \".
        const QRegularExpression keyLine(QStringLiteral(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*:)re"));
        QSet<QString> seen;
        for (const QString &line : QString::fromUtf8(raw.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = keyLine.match(line);
            if (!match.hasMatch())
                continue;
            const QString key = match.captured(1);
            EXPECT_FALSE(seen.contains(key)) << "written twice: " << key.toStdString();
            seen.insert(key);
        }
        // If the line count differs from the parsed count, some key either was written twice or
        // does not sit alone on its own line.
        EXPECT_EQ(seen.size(), keys.size());
        const QStringList koreanKeys = korean.keys();
        for (const QString &key : koreanKeys)
            EXPECT_TRUE(table.contains(key)) << "missing " << key.toStdString();
        for (const QString &key : keys) {
            EXPECT_TRUE(korean.contains(key)) << "only here: " << key.toStdString();
            EXPECT_TRUE(table.value(key).isString()) << key.toStdString();
            EXPECT_FALSE(table.value(key).toString().isEmpty()) << key.toStdString();
            // Placeholders are compared only for keys that both tables share; keys found only in
            // this table were already reported above.
            if (korean.contains(key)) {
                EXPECT_EQ(placeholdersOf(table.value(key).toString()), placeholdersOf(korean.value(key).toString()))
                    << key.toStdString();
            }
        }
    }

    // The texts the core itself asks for are there, and Korean ones are
    // translated rather than the key.
    const QStringList keys{"Mobile", "ID",    "Name",   "Online",         "Away",          "Busy",
                           "OnThePhone", "OnThemeeting", "AppearOffline", "Others", "FileErrorTitle", "FileErrorMessage"};
    for (const char *language : {"ko", "en"}) {
        // Each language is selected through the stored preference, so the lookup path under test
        // is the real one.
        defaults().setObject(QStringList{QLatin1String(language)}, QLatin1String(kAppleLanguagesKey));
        for (const QString &key : keys) {
            const QString text = KCLocalizedString(key);
            EXPECT_FALSE(text.isEmpty()) << language << " " << key.toStdString();
            if (QLatin1String(language) == QLatin1String("ko")) {
                EXPECT_NE(text, key) << key.toStdString();
            }
        }
    }
}

// One feature has one name in each table: the sister service is "Orchard"
// (오차드) and its personal page "MiniNook" (미니누크) wherever a text
// names them, so that a menu, a tooltip and a notice speak of the same thing.
TEST(StringTables, OneFeatureHasOneName)
{
    const struct {
        const char *language;
        const char16_t *name;
        QStringList others; // spellings of the same feature, case counting
    } features[] = {
        {"ko", u"\uBBF8\uB2C8\uB204\uD06C", {QStringLiteral("\uBBF8\uB2C8\uB215"), QStringLiteral("\uBBF8\uB2C8\uD648"),
                                          QStringLiteral("MiniNook"), QStringLiteral("Mininook")}},
        {"ko", u"\uC624\uCC28\uB4DC", {QStringLiteral("Orchard")}},
        {"en", u"MiniNook", {QStringLiteral("Mininook"), QStringLiteral("Minicubby"), QStringLiteral("MiniCubby"),
                             QStringLiteral("home page")}},
    };
    for (const auto &feature : features) {
        const QJsonObject table = stringTable(QLatin1String(feature.language));
        ASSERT_FALSE(table.isEmpty()) << feature.language;
        bool named = false;
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            const QString text = it.value().toString();
            named = named || text.contains(QString::fromUtf16(feature.name));
            // Any other spelling in any text fails the test, except "home page", which is checked
            // only in texts that contain "your".
            for (const QString &other : feature.others) {
                // The portal's and the messenger's own home pages are other pages.
                if (other == QLatin1String("home page") && !text.contains(QLatin1String("your")))
                    continue;
                EXPECT_FALSE(text.contains(other))
                    << feature.language << " " << it.key().toStdString() << ": " << text.toStdString();
            }
        }
        // The chosen name must also appear in at least one text of the table.
        EXPECT_TRUE(named) << feature.language;
    }
}

// A text shown on its own, as the whole body of a desktop notice under the
// buddy's name, is a sentence: it does not begin with the particle that
// follows a name in Korean, nor with a verb in the lower case in English.
TEST(StringTables, TextsShownAloneAreSentences)
{
    for (const char *key : {"LoginInfomation"}) {
        const QString korean = stringTable(QStringLiteral("ko")).value(QLatin1String(key)).toString();
        const QString english = stringTable(QStringLiteral("en")).value(QLatin1String(key)).toString();
        ASSERT_FALSE(korean.isEmpty()) << key;
        ASSERT_FALSE(english.isEmpty()) << key;
        // Each particle is tested as a prefix, and the trailing spaces keep words that merely
        // begin with that syllable from matching.
        for (const char16_t *particle : {u"\uB2D8", u"\uC774 ", u"\uAC00 ", u"\uC740 ", u"\uB294 "})
            EXPECT_FALSE(korean.startsWith(QString::fromUtf16(particle))) << key << ": " << korean.toStdString();
        // at(0) assumes a non-empty text, which the ASSERT above ensures.
        EXPECT_TRUE(english.at(0).isUpper()) << key << ": " << english.toStdString();
    }
}

// The string keys the sources look up by a literal: KCLocalizedString("Key")
// in its spellings, the panes' PrefsWidgets::text("Key"), the chat's
// ChatText::localized("Key"), and a one-line helper that returns
// KCLocalizedString of its argument (`QString text(const char *key) { return
// KCLocalizedString(...) }`), the file's own or brought in with `using
// parley::localized::text;`, called with a literal. Key -> first file.
static QMap<QString, QString> keysLookedUpBySources(const QString &root)
{
    // Takes the first string literal passed to KCLocalizedString, either bare or wrapped in
    // QStringLiteral, QLatin1String or the u prefix.
    static const QRegularExpression direct(
        QStringLiteral(R"re(KCLocalizedString\(\s*(?:QStringLiteral|QLatin1String|u)?\(?\s*"([^"]+)")re"));
    // Takes the name of a one-line helper that takes const char * and returns KCLocalizedString of
    // it.
    static const QRegularExpression helperDefinition(QStringLiteral(
        R"re(QString\s+(\w+)\(const char \*\w+\)\s*\{?\s*\{?\s*return\s+(?:parley::)?KCLocalizedString)re"));
    // Takes a helper name that a file brings in from the localized namespace with a using
    // declaration.
    static const QRegularExpression sharedHelper(QStringLiteral(R"re(using\s+(?:parley::)?localized::(\w+)\s*;)re"));
    QMap<QString, QString> keys;
    // Records only the first file where each key is seen, since the map exists to name a place in
    // failure messages.
    const auto collect = [&keys](const QRegularExpression &pattern, const QString &source, const QString &file) {
        for (auto it = pattern.globalMatch(source); it.hasNext();) {
            const QString key = it.next().captured(1);
            if (!keys.contains(key))
                keys.insert(key, file);
        }
    };
    // Folders are taken relative to the root; a folder that does not exist yields no files.
    for (const char *folder : {"Parley", "kit", "messagebox", "ParleyFoundation", "platform"}) {
        QDirIterator files(root + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString source = QString::fromUtf8(file.readAll());
            const QString name = QDir(root).relativeFilePath(path);
            collect(direct, source, name);
            // The helper list is rebuilt for each file, so a helper defined or imported in one
            // file is matched only in that file.
            QStringList helpers{QStringLiteral("PrefsWidgets::text"), QStringLiteral("ChatText::localized")};
            for (const QRegularExpression *definition : {&helperDefinition, &sharedHelper})
                for (auto it = definition->globalMatch(source); it.hasNext();)
                    helpers << QStringLiteral("(?<![\\w.>:])") + it.next().captured(1);
            for (const QString &helper : helpers) {
                // Entries that start with "(" are already regex fragments built above and are used
                // as they are; the two fixed qualified names are escaped.
                const QString escaped = helper.startsWith(QLatin1Char('(')) ? helper : QRegularExpression::escape(helper);
                collect(QRegularExpression(escaped + QStringLiteral(R"re(\(\s*(?:QStringLiteral\()?"([^"]+)")re")),
                        source, name);
            }
        }
    }
    return keys;
}

TEST_F(ShellUtilsTest, EveryKeyTheSourcesLookUpIsInBothTables)
{
    // PARLEY_SOURCE_DIR is given at build time, and the scan reads that source tree.
    const QMap<QString, QString> keys = keysLookedUpBySources(QStringLiteral(PARLEY_SOURCE_DIR));
    // The scan finds what it is meant to: keys of each kind of lookup.
    for (const char *known : {"OTPInputTop", "OTPInputMessage", "LoginedAtTheOtherPlace", "NotInstallAnimicon",
                              "ParleyMiniNookAlert", "MenuParleyHelp", "WillChatCloseAlertMessage"})
        EXPECT_TRUE(keys.contains(QLatin1String(known))) << known;
    EXPECT_GT(keys.size(), 300);
    for (const char *language : {"ko", "en"}) {
        const QJsonObject table = stringTable(QLatin1String(language));
        ASSERT_FALSE(table.isEmpty()) << language;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            EXPECT_TRUE(table.contains(it.key())) << language << ": " << it.key().toStdString() << " (" << it.value().toStdString() << ")";
    }
}

TEST_F(ShellUtilsTest, InterfaceLanguageIsRegisteredAsKoreanWhenAbsent)
{
    // The registered value is a default: readers of the key see it, a choice
    // of the user's wins over it, and it is never written to the file.
    defaults().removeObjectForKey(QLatin1String(kAppleLanguagesKey));
    // The value is registered only after the stored key has been removed, so this test sees the
    // registered default and not a stored choice.
    KCRegisterInterfaceLanguage();
    EXPECT_EQ(defaults().objectForKey(QLatin1String(kAppleLanguagesKey)).toStringList(), QStringList{"ko"});
    EXPECT_EQ(KCCurrentLanguage(), QStringLiteral("ko"));
    defaults().setObject(QStringList{QStringLiteral("en"), QStringLiteral("ko")}, QLatin1String(kAppleLanguagesKey));
    EXPECT_EQ(KCCurrentLanguage(), QStringLiteral("en"));
    defaults().removeObjectForKey(QLatin1String(kAppleLanguagesKey));
    EXPECT_EQ(KCCurrentLanguage(), QStringLiteral("ko"));
    // A second reader of the same file finds no value, which shows the registered default stays in
    // memory and is never saved.
    UserDefaults reread(defaults().path());
    EXPECT_FALSE(reread.objectForKey(QLatin1String(kAppleLanguagesKey)).isValid());
}

TEST_F(ShellUtilsTest, DefaultLists)
{
    // The default mobile prefix list does not depend on the language.
    EXPECT_EQ(KCDefaultMobile(), (QStringList{"010", "011", "016", "017", "018", "019"}));
    defaults().setObject(QStringList{QStringLiteral("en")}, QLatin1String(kAppleLanguagesKey));
    // Status names are localized, so this expectation depends on the English choice made just
    // above.
    EXPECT_EQ(KCDefaultStatus(),
              (QStringList{"Online", "Away", "Busy", "On the Phone", "In a Meeting", "Appear Offline"}));
    EXPECT_EQ(KCDefaultBuddySearchType(), (QStringList{"Mobile", "ID", "Name"}));
    const QStringList domains = KCDefaultDomain();
    ASSERT_EQ(domains.size(), 12);
    EXPECT_EQ(domains.last(), QStringLiteral("Other"));
    // Building a set from the list checks that all twelve entries are distinct.
    EXPECT_EQ(QSet<QString>(domains.begin(), domains.end()).size(), 12);

    // No current domain list exists until one is stored under kDefaultDomainsKey, and the stored
    // list then comes back unchanged.
    EXPECT_FALSE(KCDefaultCurrentDomain().has_value());
    defaults().setObject(QStringList{"x.test", "Other"}, QLatin1String(kDefaultDomainsKey));
    EXPECT_EQ(KCDefaultCurrentDomain(), (QStringList{"x.test", "Other"}));
}

TEST(KCIsVelaID, OnlyThePortalsFourDomains)
{
    const QStringList domains = KCDefaultDomain();
    for (int i = 0; i < domains.size(); ++i) {
        SCOPED_TRACE(domains[i].toStdString());
        // Only the first four entries of the default list count as portal domains, both as a bare
        // domain and after "user@".
        EXPECT_EQ(KCIsVelaDomain(domains[i]), i < 4);
        EXPECT_EQ(KCIsVelaID(QStringLiteral("user@") + domains[i]), i < 4);
    }
    // An empty ID is accepted, while text with no "@", with two of them, in another case, or with
    // a trailing space is rejected.
    EXPECT_TRUE(KCIsVelaID(QString()));
    EXPECT_FALSE(KCIsVelaID(QStringLiteral("user")));
    EXPECT_FALSE(KCIsVelaID(QStringLiteral("a@b@") + domains[0]));
    EXPECT_FALSE(KCIsVelaID(QStringLiteral("user@") + domains[0].toUpper()));
    EXPECT_FALSE(KCIsVelaDomain(domains[0] + QLatin1Char(' ')));
    EXPECT_TRUE(KCCheckSystemVersion());
}

TEST(KCDefaultDomain, FollowsTheEndpointsConfiguration)
{
    // The current configuration is global, so it is saved here and restored at the end; EXPECT
    // rather than ASSERT keeps a failure from skipping the restore.
    const PLEndpoints saved = PLEndpoints::current();
    PLEndpoints endpoints;
    endpoints.portalDomain = QStringLiteral("home.example");
    endpoints.portalMailDomains = {"p1.example", "p2.example", "p3.example"};
    endpoints.loginMailDomains = {"s.example", "o1.example", "o2.example", "o3.example",
                                  "o4.example", "o5.example", "o6.example"};
    PLEndpoints::setCurrent(endpoints);
    const QStringList domains = KCDefaultDomain();
    // Order: the portal domain, then the portal mail domains, then the login mail domains; only
    // the first two groups count as portal domains.
    EXPECT_EQ(domains.mid(0, 11), (QStringList{"home.example", "p1.example", "p2.example", "p3.example", "s.example",
                                               "o1.example", "o2.example", "o3.example", "o4.example", "o5.example",
                                               "o6.example"}));
    EXPECT_TRUE(KCIsVelaDomain(QStringLiteral("home.example")));
    EXPECT_TRUE(KCIsVelaDomain(QStringLiteral("p3.example")));
    EXPECT_FALSE(KCIsVelaDomain(QStringLiteral("s.example")));
    // The default configuration's first domain is the local service's accounts'.
    PLEndpoints::setCurrent(PLEndpoints());
    EXPECT_EQ(KCDefaultDomain().first(), QStringLiteral("parley.test"));
    PLEndpoints::setCurrent(saved);
}

TEST_F(ShellUtilsTest, SoundsPlayOnlyWhenBothSettingsAreOn)
{
    RecordingHooks hooks;
    // Installed hooks receive every sound call and are removed at the end, so later tests do not
    // reach this local object.
    KCSetShellHooks(&hooks);
    const QString user = QStringLiteral("me@vela.test");
    const struct {
        void (*play)(const QString &);
        const char *key;
        const char *sound;
    } events[] = {
        {KCPlayTransferSound, "soundForFileTransfer", "trans_comp"}, {KCPlayMemoSound, "soundForMemo", "recv_memo"},
        {KCPlayChatSound, "soundForMessage", "recv_chat"},          {KCPlayMininookSound, "soundForMiniNook", "minicubby"},
        {KCPlayLoginSound, "soundForLogin", "login"},               {KCPlayBuddyLoginSound, "soundForBuddy", "buddy_login"},
    };
    for (const auto &e : events) {
        SCOPED_TRACE(e.key);
        hooks.sounds.clear();
        defaults().setUserDictionary(user, {{"useSound", true}});
        // Each of these three calls is silent: the global switch is on but the event key is
        // missing, then the event key is on but the switch is off, then there is no user.
        e.play(user);
        defaults().setUserDictionary(user, {{"useSound", false}, {QLatin1String(e.key), true}});
        e.play(user);
        e.play(QString());
        EXPECT_TRUE(hooks.sounds.isEmpty());
        defaults().setUserDictionary(user, {{"useSound", true}, {QLatin1String(e.key), true}});
        e.play(user);
        // Only with both settings on for a named user does exactly one sound play, under its own
        // file name.
        EXPECT_EQ(hooks.sounds, QStringList{QLatin1String(e.sound)});
    }
    KCSetShellHooks(nullptr);
}

TEST(KCDefaultUserPreferences, NewAccountDefaults)
{
    const QVariantMap prefs = KCDefaultUserPreferences();
    // The map holds exactly 25 entries, so adding or dropping a default changes this count.
    EXPECT_EQ(prefs.size(), 25);
    EXPECT_EQ(prefs.value("destinationPath").toString(), KCDefaultDownloadFolder());
    EXPECT_EQ(prefs.value("awayTimeInterval"), QVariant(10));
    EXPECT_EQ(prefs.value("showMemoIndex"), QVariant(1));
    EXPECT_EQ(prefs.value("saveDialogIndex"), QVariant(1));
    EXPECT_EQ(prefs.value("OrchardAlarm"), QVariant(0));
    EXPECT_EQ(prefs.value("mAwayMessage").toString(), QString(""));
    for (const char *off : {"useAllSound", "showAwayMsg", "showBusyMsg"})
        EXPECT_EQ(prefs.value(off), QVariant(false)) << off;
    for (const char *on : {"showEmoticon", "checkAway", "useSound", "soundForMiniNook", "PrivacyEncrypt"})
        EXPECT_EQ(prefs.value(on), QVariant(true)) << on;
    // isFirstLogin is left out, which is why a new account reads as logging in for the first time.
    EXPECT_FALSE(prefs.contains("isFirstLogin"));
}

TEST(GetPrimaryMacAddress, PicksTheFirstEthernetInterface)
{
    using List = QList<KCInterfaceInfo>;
    const struct {
        const char *name;
        std::optional<List> interfaces;
        const char *result;
    } cases[] = {
        {"no list", std::nullopt, "4b1d9e07c2a85f36d0e94a7b18c3f2e5"},
        {"only loopback", List{{true, true, "00:00:00:00:00:00", 1}}, "0x00000005"},
        {"no interfaces", List{}, "0x00000005"},
        {"ethernet", List{{false, true, "", 1}, {true, false, "3C:A9:F4:01:0B:FE", 2}}, "3c:a9:f4:01:0b:fe"},
        {"lowest index wins",
         List{{true, false, "02:00:00:00:00:09", 7}, {true, false, "02:00:00:00:00:03", 3}}, "02:00:00:00:00:03"},
        {"not ethernet, bad or zero addresses are skipped",
         List{{false, false, "02:00:00:00:00:01", 1},
              {true, false, "", 2},
              {true, false, "00:00:00:00:00:00", 3},
              {true, false, "zz:00:00:00:00:01", 4},
              {true, false, "02:00:00:00:00:05", 5}},
         "02:00:00:00:00:05"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(primaryMacAddressFrom(c.interfaces), QLatin1String(c.result));
    }
    // This machine's answer has one of the three forms.
    const QString own = GetPrimaryMacAddress();
    // The machine's own result must take one of the three forms: a 17-character address, the
    // fallback code, or the 32-character string.
    EXPECT_TRUE(own.size() == 17 || own == QLatin1String("0x00000005") || own.size() == 32) << own.toStdString();
}
