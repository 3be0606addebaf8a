// The application's widget-free decisions: versions of the message box and
// the global defaults.
#include "Shell/App/ApplicationFolders.h"
#include "Shell/App/GlobalDefaults.h"
#include "UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;

// The table maps each version string to the number leadingDecimalValue reads from its start. Extra
// components are dropped, so "2.0.1" reads as 2.0. A leading space and trailing letters are
// tolerated, so " 3.5beta" reads as 3.5. Text with no leading number reads as 0. The last check
// shows the effect: "1.10" reads as 1.1 and ranks below "1.9".
TEST(ApplicationFolders, VersionsCompareByTheirLeadingDecimalNumber)
{
    const struct {
        const char *version;
        double value;
    } cases[] = {
        {"1.1", 1.1}, {"1.2", 1.2}, {"1.10", 1.1}, {"1.9", 1.9}, {"2.0.1", 2.0}, {"2.0", 2.0},
        {"10", 10.0}, {" 3.5beta", 3.5}, {"", 0.0},  {"abc", 0.0}, {".5", 0.5},
    };
    for (const auto &c : cases) {
        // SCOPED_TRACE puts the version in any failure message, since every case shares one
        // assertion.
        SCOPED_TRACE(c.version);
        EXPECT_DOUBLE_EQ(ApplicationFolders::leadingDecimalValue(QLatin1String(c.version)), c.value);
    }
    EXPECT_LT(ApplicationFolders::leadingDecimalValue(QStringLiteral("1.10")),
              ApplicationFolders::leadingDecimalValue(QStringLiteral("1.9")));
}

TEST(GlobalDefaults, WritesEveryMissingKeyOnceAndDropsTheSavedPassword)
{
    QTemporaryDir dir;
    // The store is backed by a plist in a temporary folder, so the test can reopen the same file
    // and see what was written to disk.
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    // P2PPort is set beforehand to show that registration keeps an existing value. accountPassword
    // is set to show that registration removes it.
    defaults.setString(QStringLiteral("1234"), QStringLiteral("P2PPort"));
    defaults.setString(QStringLiteral("secret"), QStringLiteral("accountPassword"));
    shell::registerGlobalDefaults(defaults);

    // Read back from the file: the values persist, the ports as strings.
    UserDefaults reread(dir.filePath(QStringLiteral("defaults.plist")));
    // Each entry gives a key and a value of the exact type expected: ports as strings, ProxyIndex
    // as a 64-bit integer and PlugIns as an empty list.
    const struct {
        const char *key;
        QVariant value;
    } expected[] = {
        {"accountname", QString(QLatin1String(""))},
        {"PlugIns", QVariantList{}},
        {"autoStart", true},
        {"autoUpdateCheck", true},
        {"UseProxy", false},
        {"ProxyIndex", qint64(2)},
        {"ProxyServer", QString(QLatin1String(""))},
        {"ProxyPortSocks4", QStringLiteral("1080")},
        {"ProxyPortSocks5", QStringLiteral("1080")},
        {"ProxyPortHTTP", QStringLiteral("80")},
        {"ProxyUser", QString(QLatin1String(""))},
        {"ProxyPassword", QString(QLatin1String(""))},
        {"P2PPort", QStringLiteral("1234")}, // kept
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.key);
        const QVariant stored = reread.objectForKey(QLatin1String(e.key));
        ASSERT_TRUE(stored.isValid());
        // The type is checked on its own, so a value stored as the wrong type cannot pass on
        // equality alone.
        EXPECT_EQ(stored.typeId(), e.value.typeId());
        EXPECT_EQ(stored, e.value);
    }
    // DefaultDomains is checked only by its count: registration writes a list of twelve strings.
    EXPECT_EQ(reread.objectForKey(QStringLiteral("DefaultDomains")).toStringList().size(), 12);
    EXPECT_FALSE(reread.objectForKey(QStringLiteral("accountPassword")).isValid());

    // A second run changes nothing the user set.
    defaults.setBool(false, QStringLiteral("autoStart"));
    shell::registerGlobalDefaults(defaults);
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("autoStart")));
}
