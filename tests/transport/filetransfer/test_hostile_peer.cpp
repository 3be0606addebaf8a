// A peer that does not follow the protocol: names that leave the folder,
// lengths beyond any chunk or the announced size, extra bytes, and a FILE
// ACCEPT for a file offered to someone else.
#include "../LogCapture.h"
#include "HostileFixture.h"
#include "NotificationNames.h"
#include "RawPeer.h"
#include "Sessions/PLSession.h"
#include "TestSupport.h"
#include "TransferClient.h"
#include "Utils/PLEndpoints.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

using namespace parley;
using namespace parley::test;
namespace nn = parley::notifications;

namespace {

// One row of the offered-name table: the name mallory offers, whether Bob takes the offer at all,
// and the name the file is saved under when that differs from the offered one.
struct NameCase
{
    // Shown in every failure message and, with each byte that is not a letter or digit turned into
    // an underscore, used as the gtest case name, so labels must stay distinct after that change.
    const char *label;
    // May be a null QString (the "empty" case) or carry NUL, control, format or look-alike
    // characters; it is passed to Bob as offered.
    QString name;
    // When false, Bob must raise no request event and keep no record for the cookie, so nothing
    // later can act on the offer.
    bool accepted;
    // The name the file is saved under once accepted (the offered one when null).
    QString saved = QString();
};

// Adds the NameCase parameter to HostileTest, which supplies bob, mallory's id, the recorded
// events and the link that holds the cookie of Bob's accepted offer.
class OfferedNameTest : public HostileTest, public ::testing::WithParamInterface<NameCase>
{
};

// Hands Bob an offer of a 10-byte file under the case's name, then checks that the event and the
// record follow c.accepted and that an accepted file shows up on disk under the expected name,
// both in the folder and in the record's filePath.
TEST_P(OfferedNameTest, OnlyPlainNamesAreOfferedAndSavedAsWhatTheyAre)
{
    const NameCase c = GetParam();
    const QString cookie = QStringLiteral("m:1:123");
    // Called directly, as if mallory's offer had just arrived; no connection is involved, so only
    // the checks on the name can refuse it.
    bob.files->downloadRequestReceived(offerOf(cookie, c.name, 10));
    // The event and the cookie's record must agree with each other and with the case: a refused
    // name leaves neither behind.
    EXPECT_EQ(events.has(nn::kFileDownloadRequestReceived), c.accepted) << c.label;
    EXPECT_EQ(!bob.files->fileInfoForCookie(cookie).isEmpty(), c.accepted) << c.label;
    // A refused name has nothing on disk to check.
    if (!c.accepted)
        return;
    // Accepting is what puts an entry in the download folder; the two checks below read that
    // entry.
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie)) << c.label;
    // A null saved field means the name is kept as offered: "report.pdf" is expected as
    // "report.pdf", while ".bashrc" is expected as "_.bashrc".
    const QString expected = c.saved.isNull() ? c.name : c.saved;
    // Entries that begin with ".parley-" are left out, so only the visible download counts; the
    // offered ".parley-AAAAAA.part" still counts, because its saved form "_.parley-AAAAAA.part"
    // begins with an underscore.
    EXPECT_EQ(folderEntries(bob.files->downloadPath()).filter(QRegularExpression(QStringLiteral("^(?!\\.parley-)"))),
              QStringList{expected})
        << c.label;
    // The record's filePath must end in the same name as the file on disk, so later steps of the
    // transfer write where the check looked.
    EXPECT_EQ(QFileInfo(bob.files->fileInfoForCookie(cookie).value(QStringLiteral("filePath")).toString()).fileName(),
              expected)
        << c.label;
}

// The length limit is in bytes: 255 ASCII letters pass and 256 are refused. Prefixing a dot file
// keeps it at 255: "." plus 254 'z' is saved as "_." plus 253 'z', and with ".desktopz" the byte
// comes out of the stem (245 'a' down to 244), so the extension stays. Each invisible, format or
// look-alike code point becomes one underscore, even U+E0001, which takes two UTF-16 units in a
// QString. Three blanks in a row become "___", while a single blank stays.
INSTANTIATE_TEST_SUITE_P(
    Names, OfferedNameTest,
    ::testing::Values(NameCase{"plain", QStringLiteral("report.pdf"), true},
                      NameCase{"Hangul", QStringLiteral("보고서 최종.txt"), true},
                      NameCase{"255 bytes", QString(255, QLatin1Char('a')), true},
                      NameCase{"256 bytes", QString(256, QLatin1Char('a')), false},
                      NameCase{"empty", QString(), false}, NameCase{"dot", QStringLiteral("."), false},
                      NameCase{"dot dot", QStringLiteral(".."), false},
                      NameCase{"parent path", QStringLiteral("../../.bashrc"), false},
                      NameCase{"absolute", QStringLiteral("/etc/passwd"), false},
                      NameCase{"subfolder", QStringLiteral("a/b.txt"), false},
                      NameCase{"backslash", QStringLiteral("..\\x.txt"), false},
                      NameCase{"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
                      NameCase{"newline", QStringLiteral("a\nb"), false},
                      NameCase{"escape", QStringLiteral("a\x1b[2Jb"), false},
                      NameCase{"dot file", QStringLiteral(".bashrc"), true, QStringLiteral("_.bashrc")},
                      NameCase{"the downloads' temporary name", QStringLiteral(".parley-AAAAAA.part"), true,
                               QStringLiteral("_.parley-AAAAAA.part")},
                      NameCase{"right-to-left override", QStringLiteral("invoice\u202etxt.exe"), true,
                               QStringLiteral("invoice_txt.exe")},
                      NameCase{"isolates and marks",
                               QStringLiteral("a\u2066b\u2069c\u200ed\u200fe\u202af.txt"), true,
                               QStringLiteral("a_b_c_d_e_f.txt")},
                      NameCase{"zero-width space", QStringLiteral("pay\u200bpal.txt"), true,
                               QStringLiteral("pay_pal.txt")},
                      NameCase{"format character beyond the BMP",
                               QStringLiteral("a") + QString::fromUcs4(U"\U000E0001") + QStringLiteral("b"), true,
                               QStringLiteral("a_b")},
                      NameCase{"255-byte dot file", QStringLiteral(".") + QString(254, QLatin1Char('z')), true,
                               QStringLiteral("_.") + QString(253, QLatin1Char('z'))},
                      NameCase{"255-byte dot file keeps its extension",
                               QStringLiteral(".") + QString(245, QLatin1Char('a')) + QStringLiteral(".desktopz"), true,
                               QStringLiteral("_.") + QString(244, QLatin1Char('a')) + QStringLiteral(".desktopz")},
                      NameCase{"Hangul fillers and the braille blank", QStringLiteral("a\u3164b\u115Fc\u2800d.txt"), true,
                               QStringLiteral("a_b_c_d.txt")},
                      NameCase{"separators and noncharacters", QStringLiteral("a\u2028b\u2029c\uFFFEd\uFFFF.txt"), true,
                               QStringLiteral("a_b_c_d_.txt")},
                      NameCase{"a run of blanks", QStringLiteral("report.pdf   .exe"), true,
                               QStringLiteral("report.pdf___.exe")},
                      NameCase{"a run of other blanks", QStringLiteral("a\u00A0\u3000b.txt"), true,
                               QStringLiteral("a__b.txt")},
                      NameCase{"combining grapheme joiner and a variation selector",
                               QStringLiteral("report\u034F\uFE0F.pdf"), true, QStringLiteral("report__.pdf")},
                      NameCase{"variation selectors of both planes",
                               QStringLiteral("a\uFE00b") + QString::fromUcs4(U"\U000E0100") + QStringLiteral("c")
                                   + QString::fromUcs4(U"\U000E01EF") + QStringLiteral(".txt"),
                               true, QStringLiteral("a_b_c_.txt")},
                      NameCase{"Mongolian selectors and Khmer inherent vowels",
                               QStringLiteral("a\u180Bb\u180Dc\u180Fd\u17B4e\u17B5f.txt"), true,
                               QStringLiteral("a_b_c_d_e_f.txt")},
                      NameCase{"blanks parted by an invisible character", QStringLiteral("report.pdf \u034F .exe"),
                               true, QStringLiteral("report.pdf___.exe")},
                      NameCase{"blanks parted by a variation selector", QStringLiteral("a \uFE0F\u200B b.txt"), true,
                               QStringLiteral("a____b.txt")},
                      NameCase{"look-alike dots", QStringLiteral("invoice\u2024pdf\uFF0Ea\uFE52b.exe"), true,
                               QStringLiteral("invoice_pdf_a_b.exe")},
                      NameCase{"look-alike dots of other scripts", QStringLiteral("a\u0701b\u0702c\uA60Ed") +
                                   QString::fromUcs4(U"\U00010A50") + QStringLiteral("e.txt"),
                               true, QStringLiteral("a_b_c_d_e.txt")},
                      NameCase{"digits and letters that look like dots stay",
                               QStringLiteral("\u062A\u0642\u0631\u064A\u0631 \u0662\u0660\u0662\u0664 \u06F0 \uA4F8.pdf"),
                               true},
                      NameCase{"a single blank stays", QStringLiteral("my report.pdf"), true},
                      NameCase{"stops and dots of other scripts stay",
                               QStringLiteral("\u5831\u544A\u3002\u6700\u7D42\u30FB\u7B2C\u4E8C \u0930\u093F\u092A\u094B"
                                              "\u0930\u094D\u091F\u0964 \u062A\u0642\u0631\u064A\u0631\u06D4 "
                                              "caf\u00E9\u00B7bar.pdf"),
                               true}),
    [](const ::testing::TestParamInfo<NameCase> &info) {
        // gtest accepts only letters, digits and underscores in case names, so "255 bytes" becomes
        // "255_bytes".
        std::string name = info.param.label;
        // Each char is cast to unsigned char before std::isalnum, because passing a negative char
        // value to it is undefined.
        for (char &c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The second entry of the offer carries a cookie and a name but no size; the checks expect the
// valid first entry to be refused with it, so an offer is taken whole or not at all.
TEST_F(HostileTest, OfferWithAnEntryLackingItsSizeIsDroppedWhole)
{
    // Starts from a well-formed one-file offer and reads its fileInfos list out to extend it.
    QVariantMap offer = offerOf(QStringLiteral("m:1:123"), QStringLiteral("a.txt"), 10);
    QVariantList files = offer.value(QStringLiteral("fileInfos")).toList();
    // Only "cookie" and "fileName" are set here, so the size key that offerOf writes for its own
    // entry is missing.
    files.append(QVariantMap{{QStringLiteral("cookie"), QStringLiteral("m:2:123")},
                             {QStringLiteral("fileName"), QStringLiteral("b.txt")}});
    // The list was copied out of the map, so it has to be written back before the offer changes.
    offer.insert(QStringLiteral("fileInfos"), files);
    bob.files->downloadRequestReceived(offer);
    // No request event and no cookie at all, not even a.txt's "m:1:123", shows that the whole
    // offer was dropped.
    EXPECT_FALSE(events.has(nn::kFileDownloadRequestReceived));
    EXPECT_TRUE(bob.files->fileCookies().isEmpty());
}

// One way of sending the body of the 10-byte "ten.bin": the raw bytes after Bob's START, in the
// wire's "FILE n DATA len\r\n" followed by len bytes.
struct DataCase
{
    const char *label;
    QByteArray bytes; // what the peer sends after START
    // True when the file must end as exactly "0123456789"; false when the download must fail and
    // leave the folder empty.
    bool completes;
};

// Adds the DataCase parameter to HostileTest.
class HostileDataTest : public HostileTest, public ::testing::WithParamInterface<DataCase>
{
};

// Drives a download up to Bob's START over a raw connection, then sends the case's bytes and
// checks either a whole file and Bob's END, or a failure, a closed connection and no file left.
TEST_P(HostileDataTest, DataIsCheckedAgainstTheOffer)
{
    const DataCase c = GetParam();
    const QString cookie = QStringLiteral("m:1:123");
    // The announced size of 10 is what each DATA length and running total is checked against.
    bob.files->downloadRequestReceived(offerOf(cookie, QStringLiteral("ten.bin"), 10));
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    // Accepting gives the link the cookie that mallory's connection must bring in its ATHC; an
    // empty one would make the connection below meaningless.
    ASSERT_FALSE(link.p2pCookie.isEmpty());

    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(bob.p2p->p2pPortNo()));
    // ATHC fields in order: sender, addressee, P2P cookie, then "6004 0" as in every test here.
    peer.send(QStringLiteral("ATHC 1 %1 %2 %3 6004 0\r\n").arg(kMallory, bob.userID, link.p2pCookie).toUtf8());
    // Bob's answer to a good ATHC is exactly "ATHC 0 100 6004 0".
    EXPECT_EQ(peer.waitForLine(QStringLiteral("ATHC")), QStringLiteral("ATHC 0 100 6004 0"));
    // As the receiver, Bob speaks first with FILE ACCEPT.
    ASSERT_TRUE(peer.waitForLine(QStringLiteral("FILE")).contains(QStringLiteral("ACCEPT")));
    // INFO announces the same 10 bytes the offer did.
    peer.send("FILE 2 INFO FILENAME 10 CHAT 0\r\n");
    // DATA is only sent once Bob's START shows he is ready to write.
    ASSERT_FALSE(peer.waitForLine(QStringLiteral("FILE 2 START")).isEmpty());
    peer.send(c.bytes);

    const QString saved = QDir(bob.files->downloadPath()).filePath(QStringLiteral("ten.bin"));
    // "extra chunk after the end" also lands here: the file must still hold only "0123456789", so
    // bytes past the announced size are never written.
    if (c.completes) {
        ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookie); })) << c.label;
        EXPECT_FALSE(peer.waitForLine(QStringLiteral("FILE 3 END")).isEmpty());
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("0123456789")) << c.label;
        // Only the saved file remains; no temporary name is left beside it.
        EXPECT_EQ(folderEntries(bob.files->downloadPath()), QStringList{QStringLiteral("ten.bin")});
    } else {
        // For a failing case, the failure event, a closed connection and an empty folder together
        // show the partial file was removed.
        ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadFailed, cookie); })) << c.label;
        EXPECT_TRUE(peer.waitForClose()) << c.label;
        EXPECT_FALSE(events.has(nn::kFileDownloadEndReceived, cookie));
        EXPECT_TRUE(folderEntries(bob.files->downloadPath()).isEmpty()) << c.label;
    }
}

// Worked totals: "exact" sends 6 + 4 = 10; "0006" and "04" read as 6 and 4; "FILE 1 DATA 4 6" is
// read as 6 because the last field is taken, then 4 more make 10. 65537 is refused as one more
// than the largest chunk, and 8 + 4 = 12 crosses the announced 10 on the second chunk.
INSTANTIATE_TEST_SUITE_P(
    Data, HostileDataTest,
    ::testing::Values(DataCase{"exact", "FILE 1 DATA 6\r\n012345FILE 2 DATA 4\r\n6789", true},
                      DataCase{"extra chunk after the end", "FILE 1 DATA 10\r\n0123456789FILE 2 DATA 3\r\nxyz", true},
                      DataCase{"negative tid, leading zeros", "FILE -1 DATA 0006\r\n012345FILE 2 DATA 04\r\n6789", true},
                      // Not the usual shape: the general decoding takes the last field.
                      DataCase{"a field after the length", "FILE 1 DATA 4 6\r\n012345FILE 2 DATA 4\r\n6789", true},
                      DataCase{"oversized length", "FILE 1 DATA 99999999\r\n", false},
                      DataCase{"above the largest chunk", "FILE 1 DATA 65537\r\n", false},
                      DataCase{"negative length", "FILE 1 DATA -5\r\n", false},
                      DataCase{"not a number", "FILE 1 DATA ten\r\n", false},
                      DataCase{"beyond the announced size", "FILE 1 DATA 20\r\n01234567890123456789", false},
                      DataCase{"second chunk crosses the size", "FILE 1 DATA 8\r\n01234567FILE 2 DATA 4\r\nabcd",
                               false}),
    [](const auto &info) { return caseName(info.param.label); });

// Four of ten bytes arrive, then the connection goes; the download must fail and leave no file
// behind.
TEST_F(HostileTest, ConnectionLostMidwayFailsTheDownload)
{
    const QString cookie = QStringLiteral("m:1:123");
    bob.files->downloadRequestReceived(offerOf(cookie, QStringLiteral("ten.bin"), 10));
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    {
        // The peer lives only inside this block, so the connection is gone before the failure is
        // awaited.
        RawPeer peer;
        ASSERT_TRUE(peer.connectTo(bob.p2p->p2pPortNo()));
        peer.send(QStringLiteral("ATHC 1 %1 %2 %3 6004 0\r\n").arg(kMallory, bob.userID, link.p2pCookie).toUtf8());
        ASSERT_FALSE(peer.waitForLine(QStringLiteral("FILE")).isEmpty());
        peer.send("FILE 2 INFO FILENAME 10 CHAT 0\r\n");
        ASSERT_FALSE(peer.waitForLine(QStringLiteral("FILE 2 START")).isEmpty());
        peer.send("FILE 1 DATA 4\r\n0123");
        // Waiting for a part event makes sure the drop comes mid-transfer, after data was written,
        // not before any byte.
        ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadPartReceived, cookie); }));
    }
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadFailed, cookie); }));
    EXPECT_FALSE(events.has(nn::kFileDownloadEndReceived, cookie));
    // An empty folder shows the four bytes already written were removed.
    EXPECT_TRUE(folderEntries(bob.files->downloadPath()).isEmpty());
}

// A second connection bringing the same cookie is closed unanswered, while the first goes on to
// finish the file.
TEST_F(HostileTest, SecondConnectionOfACookieIsClosed)
{
    const QString cookie = QStringLiteral("m:1:123");
    bob.files->downloadRequestReceived(offerOf(cookie, QStringLiteral("ten.bin"), 10));
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    // One ATHC line is built once and sent on both connections, so the two differ only in which
    // came first.
    const QByteArray athc = QStringLiteral("ATHC 1 %1 %2 %3 6004 0\r\n").arg(kMallory, bob.userID, link.p2pCookie).toUtf8();
    RawPeer first;
    ASSERT_TRUE(first.connectTo(bob.p2p->p2pPortNo()));
    first.send(athc);
    ASSERT_TRUE(first.waitForLine(QStringLiteral("FILE")).contains(QStringLiteral("ACCEPT")));
    RawPeer second;
    ASSERT_TRUE(second.connectTo(bob.p2p->p2pPortNo()));
    second.send(athc);
    // The second connection must be closed by Bob, not merely left waiting.
    EXPECT_TRUE(second.waitForClose());
    // Even a short extra wait of 100 ms finds no FILE line on it.
    EXPECT_TRUE(second.waitForLine(QStringLiteral("FILE"), 100).isEmpty());
    // The first still carries the file.
    first.send("FILE 2 INFO FILENAME 10 CHAT 0\r\n");
    ASSERT_FALSE(first.waitForLine(QStringLiteral("FILE 2 START")).isEmpty());
    // All 10 bytes in one chunk complete the file on the first connection.
    first.send("FILE 1 DATA 10\r\n0123456789");
    EXPECT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookie); }));
}

// A peer that stops speaking fails the transfer after the read time-out
// (here a short one) instead of holding it open; the partial file goes. So
// does a peer that keeps sending what moves nothing on: a DATA body byte by
// byte, lines the transfer does not need. The log says which: silence, or
// bytes of the file below the floor.
struct StallCase
{
    // Names the case in failures and, made alphanumeric, in the gtest case name.
    const char *label;
    QByteArray afterAccept; // what the peer sends after Bob's FILE ACCEPT
    // Sent again every 100 ms, a third of the time-out, while the test waits.
    QByteArray trickle;
    // The reason the log gives for the stop.
    const char *reason;
};

// ShortWaitTest sets the short read time-out that the reason strings below give as 0.3 s.
class StallTest : public ShortWaitTest, public ::testing::WithParamInterface<StallCase>
{
};

// Drives a 100-byte download to Bob's ACCEPT, then sends the case's lines and keeps trickling
// until the failure event; after that the connection must be closed, the folder empty and exactly
// one stop line logged.
TEST_P(StallTest, AStalledPeerFailsTheDownload)
{
    const StallCase c = GetParam();
    const QString cookie = QStringLiteral("m:1:123");
    // The offer is of 100 bytes, so none of the cases can finish the file.
    bob.files->downloadRequestReceived(offerOf(cookie, QStringLiteral("hundred.bin"), 100));
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(bob.p2p->p2pPortNo()));
    peer.send(QStringLiteral("ATHC 1 %1 %2 %3 6004 0\r\n").arg(kMallory, bob.userID, link.p2pCookie).toUtf8());
    ASSERT_TRUE(peer.waitForLine(QStringLiteral("FILE")).contains(QStringLiteral("ACCEPT")));
    // Capture starts after ATHC and ACCEPT, so only what follows, the stop line above all, is
    // counted.
    LogCapture log;
    peer.send(c.afterAccept);
    QElapsedTimer sinceTrickle;
    sinceTrickle.start();
    // 3000 ms gives the 0.3 s time-out ten times its length to fire.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Trickling stops once Bob has closed, since sending on a dead connection proves
            // nothing.
            if (!c.trickle.isEmpty() && peer.isConnected() && sinceTrickle.elapsed() >= 100) {
                peer.send(c.trickle);
                sinceTrickle.restart();
            }
            // The wait ends on the failure event alone; the close and the log are checked
            // afterwards.
            return events.has(nn::kFileDownloadFailed, cookie);
        },
        3000))
        << c.label;
    EXPECT_TRUE(peer.waitForClose()) << c.label;
    EXPECT_FALSE(events.has(nn::kFileDownloadEndReceived, cookie));
    EXPECT_TRUE(folderEntries(bob.files->downloadPath()).isEmpty()) << c.label;
    // The reason is pasted in unescaped, so each reason string is itself a regular expression, and
    // the anchors at both ends make it match the whole line.
    const QRegularExpression stop(QStringLiteral("^file transfer stopped: ") + QLatin1String(c.reason) + QLatin1Char('$'));
    const QStringList lines = log.captured();
    // Exactly one stop line: the stop is logged once and with the case's reason.
    EXPECT_EQ(lines.filter(stop).size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
}

// Lines that move nothing on, such as FRIN, repeated INFO, empty DATA or unknown words, still end
// as "nothing from the peer": they do not count as activity. A body trickled one "x" every 100 ms
// gives about three bytes in 0.3 s, so "[1-9]\d*" allows any count above zero.
INSTANTIATE_TEST_SUITE_P(
    Stalls, StallTest,
    ::testing::Values(
        StallCase{"before INFO", QByteArray(), QByteArray(), R"(nothing from the peer 127\.0\.0\.1 for 0\.3 s)"},
        StallCase{"after START, 5 of 100 bytes", "FILE 2 INFO FILENAME 100 CHAT 0\r\nFILE 1 DATA 5\r\n01234",
                  QByteArray(), R"(the peer 127\.0\.0\.1 sent 5 bytes in 0\.3 s, fewer than 100)"},
        // Bytes of a chunk not yet whole are bytes of the file all the same.
        StallCase{"a DATA body byte by byte", "FILE 2 INFO FILENAME 100 CHAT 0\r\nFILE 1 DATA 100\r\n", "x",
                  R"(the peer 127\.0\.0\.1 sent [1-9]\d* bytes in 0\.3 s, fewer than 100)"},
        StallCase{"FRIN lines", "FILE 2 INFO FILENAME 100 CHAT 0\r\n", "FRIN 3 200\r\n",
                  R"(nothing from the peer 127\.0\.0\.1 for 0\.3 s)"},
        StallCase{"INFO again and again", "FILE 2 INFO FILENAME 100 CHAT 0\r\n", "FILE 3 INFO FILENAME 100 CHAT 0\r\n",
                  R"(nothing from the peer 127\.0\.0\.1 for 0\.3 s)"},
        StallCase{"empty DATA chunks", "FILE 2 INFO FILENAME 100 CHAT 0\r\n", "FILE 1 DATA 0\r\n",
                  R"(nothing from the peer 127\.0\.0\.1 for 0\.3 s)"},
        StallCase{"unknown lines before INFO", QByteArray(), "HELO 1 0\r\n",
                  R"(nothing from the peer 127\.0\.0\.1 for 0\.3 s)"}),
    [](const auto &info) { return caseName(info.param.label); });

// The uploading side waits for the peer's END after its last byte; a peer
// that never sends it fails the upload.
TEST_F(ShortWaitTest, AnUploadWhoseEndNeverComesFails)
{
    // Bob uploads up.txt of 100 bytes to mallory; the last cookie is taken as this file's.
    const QString path = makeFile(bob.folder.path(), QStringLiteral("up.txt"), 100);
    ASSERT_TRUE(bob.files->uploadFiles({path}, kMallory, QStringLiteral("room-1")));
    const QString cookie = bob.files->fileCookies().last();
    // Sets up an outgoing session for cookie 9:1 towards refusedLoopbackPort(); the raw peer then
    // comes in with that same cookie.
    ASSERT_TRUE(bob.p2p->createConnectSession({{QStringLiteral("p2pCookie"), QStringLiteral("9:1")},
                                               {QStringLiteral("myID"), bob.userID},
                                               {QStringLiteral("buddyID"), kMallory},
                                               {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                               {QStringLiteral("portNo"), refusedLoopbackPort()},
                                               {QStringLiteral("isSender"), true},
                                               {QStringLiteral("subCmd"), QStringLiteral("NEW")}}));
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(bob.p2p->p2pPortNo()));
    // ATHC, ACCEPT and START go in one write, so Bob can send at once.
    peer.send(QStringLiteral("ATHC 1 %1 %2 9:1 6004 0\r\nFILE 2 ACCEPT %3 0\r\nFILE 3 START 0 0\r\n")
                  .arg(kMallory, bob.userID, cookie)
                  .toUtf8());
    // All 100 bytes come as one DATA; the peer then keeps silent and never sends END.
    ASSERT_FALSE(peer.waitForLine(QStringLiteral("FILE 1 DATA 100")).isEmpty());
    // Under the short wait the upload must fail within 3000 ms, not hang for want of END.
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadFailed, cookie); }, 3000));
    EXPECT_TRUE(peer.waitForClose());
    // Every byte was written, yet no end is reported without the peer's END.
    EXPECT_FALSE(events.has(nn::kFileUploadEnd, cookie));
}


// Bob's records: "secret.txt" offered to mallory (F), "old.txt" offered to
// mallory and cancelled (G), "other.txt" offered to carol (H); mallory's
// connection offer P answered; mallory's own file accepted, so Bob's offer S
// waits for her connection.
class StrangerTest : public HostileTest
{
protected:
    // Offers three files, cancels one, answers mallory's connection offer P, then accepts
    // mallory's own offer so that Bob's offer S waits; each case below then misuses one of these
    // records.
    void SetUp() override
    {
        HostileTest::SetUp();
        // The lambda uses EXPECT, not ASSERT, because gtest's ASSERT macros return void and cannot
        // be used in a function that returns the cookie.
        const auto offer = [&](const QString &name, const QString &to) {
            const QString path = makeFile(bob.folder.path(), name, 100);
            EXPECT_TRUE(bob.files->uploadFiles({path}, to, QStringLiteral("room-1")));
            // The cookie just added is taken as the last one in fileCookies().
            return bob.files->fileCookies().last();
        };
        fileF = offer(QStringLiteral("secret.txt"), kMallory);
        fileG = offer(QStringLiteral("old.txt"), kMallory);
        fileH = offer(QStringLiteral("other.txt"), kCarol);
        // Cancelled, G stands for a transfer that is over but whose cookie is still known.
        ASSERT_TRUE(bob.files->cancelUploadFor(fileG));
        ASSERT_TRUE(answerConnectOffer(bob, kMallory, cookieP));
        bob.files->downloadRequestReceived(offerOf(QStringLiteral("m:1:123"), QStringLiteral("in.bin"), 10));
        ASSERT_TRUE(bob.files->acceptDownloadFor(QStringLiteral("m:1:123")));
        // Accepting mallory's offer leaves the link holding the cookie that Bob expects her
        // connection to bring.
        cookieS = link.p2pCookie;
    }

    // Takes the lines by value, so each placeholder is replaced in a copy and the parameter stays
    // untouched for the next use.
    QByteArray expand(QByteArray lines) const
    {
        return lines.replace("$P", cookieP.toUtf8())
            .replace("$S", cookieS.toUtf8())
            .replace("$F", fileF.toUtf8())
            .replace("$G", fileG.toUtf8())
            .replace("$H", fileH.toUtf8())
            .replace("$M", kMallory.toUtf8())
            .replace("$B", bob.userID.toUtf8())
            .replace("$C", kCarol.toUtf8());
    }

    // The same P as in UploadCookieTest, so the "4242:18" of the wrong-cookie case is one off the
    // right one.
    const QString cookieP = QStringLiteral("4242:17");
    QString cookieS;
    QString fileF;
    QString fileG;
    QString fileH;
};

// Each step but the last gets an answer; the last closes the connection
// with no answer.
struct StrangerCase
{
    const char *label;
    // Each entry is sent in one write and may hold several lines, like the wrong-cookie case's
    // ATHC plus ACCEPT.
    QList<QByteArray> steps;
};

// Adds the StrangerCase parameter to StrangerTest.
class StrangerLineTest : public StrangerTest, public ::testing::WithParamInterface<StrangerCase>
{
};

// Before the last step the peer must have received exactly one line per step sent; after it Bob
// must close and add no line, and no upload may have started.
TEST_P(StrangerLineTest, IsRefusedAndClosed)
{
    const StrangerCase c = GetParam();
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(bob.p2p->p2pPortNo()));
    for (qsizetype i = 0; i + 1 < c.steps.size(); ++i) {
        peer.send(expand(c.steps[i]));
        // Waiting for i + 1 lines in all makes each step answered before the next is sent, so a
        // refusal is pinned to its own step.
        ASSERT_TRUE(peer.waitForLineCount(i + 1)) << c.label << " step " << i;
    }
    peer.send(expand(c.steps.last()));
    EXPECT_TRUE(peer.waitForClose()) << c.label;
    // "a second ACCEPT" ends with two lines (Bob's ATHC answer and the first ACCEPT's answer);
    // "FILE before ATHC" ends with none.
    EXPECT_EQ(peer.lines().size(), c.steps.size() - 1) << c.label;
    // No case, not even one with the right cookie and file, may start an upload.
    EXPECT_FALSE(events.has(nn::kFileUploadStart)) << c.label;
}

// Each row misuses a record of SetUp: a cookie with the wrong sender or addressee, a file of
// another buddy or of a cancelled offer, a guessed cookie, or a step said twice.
INSTANTIATE_TEST_SUITE_P(
    Lines, StrangerLineTest,
    ::testing::Values(
        StrangerCase{"wrong P2P cookie", {"ATHC 1 $M $B 4242:18 6004 0\r\nFILE 2 ACCEPT $F 0\r\n"}},
        StrangerCase{"right cookie from the wrong peer", {"ATHC 1 $C $B $P 6004 0\r\n"}},
        StrangerCase{"addressed to someone else", {"ATHC 1 $M $C $P 6004 0\r\n"}},
        StrangerCase{"a download's cookie from the wrong peer", {"ATHC 1 $C $B $S 6004 0\r\n"}},
        StrangerCase{"FILE before ATHC", {"FILE 2 ACCEPT $F 0\r\n"}},
        StrangerCase{"guessed file cookie", {"ATHC 1 $M $B $P 6004 0\r\n", "FILE 2 ACCEPT 0:1:100 0\r\n"}},
        StrangerCase{"file cookie of a finished transfer", {"ATHC 1 $M $B $P 6004 0\r\n", "FILE 2 ACCEPT $G 0\r\n"}},
        StrangerCase{"file offered to another buddy", {"ATHC 1 $M $B $P 6004 0\r\n", "FILE 2 ACCEPT $H 0\r\n"}},
        StrangerCase{"a second ACCEPT",
                     {"ATHC 1 $M $B $P 6004 0\r\n", "FILE 2 ACCEPT $F 0\r\n", "FILE 3 ACCEPT $F 0\r\n"}},
        StrangerCase{"a second ATHC", {"ATHC 1 $M $B $P 6004 0\r\n", "ATHC 2 $C $B $P 6004 0\r\n"}}),
    [](const auto &info) { return caseName(info.param.label); });

// Refusals are counted per address: after five in a minute even the right
// cookie is refused, and the log gets one line for all of them.
TEST_F(StrangerTest, RefusalsFromOneAddressAreLimitedAndLoggedOnce)
{
    // Capture starts before the guesses, so the one log line must cover all of them together.
    LogCapture log;
    // kMaxRefusals wrong cookies, 4242:100 and up, all from 127.0.0.1.
    for (int i = 0; i < PLP2PSessionManager::kMaxRefusals; ++i) {
        RawPeer guess;
        ASSERT_TRUE(guess.connectTo(bob.p2p->p2pPortNo()));
        guess.send(QStringLiteral("ATHC 1 %1 %2 4242:%3 6004 0\r\n").arg(kMallory, bob.userID).arg(100 + i).toUtf8());
        // Each guess is closed; a guess that stayed open would not count as refused.
        EXPECT_TRUE(guess.waitForClose()) << i;
    }
    // Closed at once: it may not even be seen open.
    RawPeer right;
    // The connection may already be closed before it is seen as open, so its result is not
    // asserted.
    if (right.connectTo(bob.p2p->p2pPortNo())) {
        right.send(expand("ATHC 1 $M $B $P 6004 0\r\n"));
        EXPECT_TRUE(right.waitForClose());
    }
    // Whether it connected or not, the right cookie gets no answer once the address is over the
    // limit.
    EXPECT_TRUE(right.lines().isEmpty());
    // One log line in all for the address, not one per refusal.
    EXPECT_EQ(log.count(QStringLiteral("peer connection from 127.0.0.1 refused")), 1);
}

// What a buddy's connection requests make this client do: REQC NEW, and FR
// apart, only while more files offered to that buddy wait than its requests
// of that kind already hold, and a few connections at a time in all; RES once
// for an offer this client sent.
struct RequestStep
{
    const char *subCmd;
    // The buddy the connection offer seems to come from: mallory or carol.
    QString from;
    QString cookie; // "$S": the cookie of Bob's own offer to mallory
    // Whether Bob answers by connecting out: checked both as answerConnectOffer's result and as
    // exactly one more live session.
    bool connects;
};

struct RequestCase
{
    const char *label;
    // The 10-byte files Bob offers mallory before the steps run; NEW and FR are answered at most
    // this many times.
    int filesOffered; // to mallory
    QList<RequestStep> steps;
};

// Adds the RequestCase parameter to HostileTest.
class ConnectRequestTest : public HostileTest, public ::testing::WithParamInterface<RequestCase>
{
};

// Plays each step against the same Bob, so earlier steps' sessions still count when later ones are
// decided.
TEST_P(ConnectRequestTest, ConnectsOutOnlyOnItsOwnRecords)
{
    const RequestCase c = GetParam();
    for (int i = 0; i < c.filesOffered; ++i) {
        const QString path = makeFile(bob.folder.path(), QStringLiteral("f%1.txt").arg(i), 10);
        ASSERT_TRUE(bob.files->uploadFiles({path}, kMallory, QStringLiteral("room-1")));
    }
    // Every case also gets Bob's accepted download from mallory, so there is an offer for RES to
    // name.
    bob.files->downloadRequestReceived(offerOf(QStringLiteral("m:1:123"), QStringLiteral("in.bin"), 10));
    ASSERT_TRUE(bob.files->acceptDownloadFor(QStringLiteral("m:1:123")));
    for (const RequestStep &step : c.steps) {
        // "$S" is the only placeholder; it becomes the cookie of that accepted offer.
        const QString cookie = step.cookie == QLatin1String("$S") ? link.p2pCookie : step.cookie;
        const int before = bob.p2p->liveSessionCount();
        EXPECT_EQ(answerConnectOffer(bob, step.from, cookie, QString::fromLatin1(step.subCmd)), step.connects)
            << c.label << ": " << step.subCmd << " " << cookie.toStdString();
        // The live-session count must grow by one for an answered step and stay put for a refused
        // one, so a refusal opens nothing.
        EXPECT_EQ(bob.p2p->liveSessionCount() - before, step.connects ? 1 : 0) << c.label;
    }
}

// "a few connections in all per buddy": with 10 files offered, four NEW and four FR are followed,
// the ninth NEW and the tenth FR are not though files remain, and RES for $S still is.
INSTANTIATE_TEST_SUITE_P(
    Requests, ConnectRequestTest,
    ::testing::Values(
        RequestCase{"NEW with nothing offered", 0, {{"NEW", kMallory, QStringLiteral("9:1"), false}}},
        RequestCase{"one NEW per file offered",
                    2,
                    {{"NEW", kMallory, QStringLiteral("9:1"), true},
                     {"NEW", kMallory, QStringLiteral("9:2"), true},
                     {"NEW", kMallory, QStringLiteral("9:3"), false}}},
        RequestCase{"the same NEW twice",
                    2,
                    {{"NEW", kMallory, QStringLiteral("9:1"), true}, {"NEW", kMallory, QStringLiteral("9:1"), false}}},
        RequestCase{"NEW from a buddy offered nothing",
                    1,
                    {{"NEW", kCarol, QStringLiteral("9:1"), false}, {"NEW", kMallory, QStringLiteral("9:1"), true}}},
        RequestCase{"RES for an offer never sent", 0, {{"RES", kMallory, QStringLiteral("9:1"), false}}},
        RequestCase{"RES once for the offer sent",
                    0,
                    {{"RES", kMallory, QStringLiteral("$S"), true}, {"RES", kMallory, QStringLiteral("$S"), false}}},
        RequestCase{"RES from another buddy", 0, {{"RES", kCarol, QStringLiteral("$S"), false}}},
        RequestCase{"FR once for a file offered",
                    1,
                    {{"FR", kMallory, QStringLiteral("9:1"), true},
                     {"FR", kMallory, QStringLiteral("9:1"), false},
                     {"FR", kCarol, QStringLiteral("9:2"), false}}},
        RequestCase{"FR with nothing offered", 0, {{"FR", kMallory, QStringLiteral("9:1"), false}}},
        RequestCase{"an unknown request", 1, {{"XYZ", kMallory, QStringLiteral("9:1"), false}}},
        RequestCase{"FR: one connection per file at a time",
                    1,
                    {{"FR", kMallory, QStringLiteral("9:1"), true}, {"FR", kMallory, QStringLiteral("9:2"), false}}},
        RequestCase{"FR: one connection for each file",
                    2,
                    {{"FR", kMallory, QStringLiteral("9:1"), true},
                     {"FR", kMallory, QStringLiteral("9:2"), true},
                     {"FR", kMallory, QStringLiteral("9:3"), false}}},
        RequestCase{"a few connections in all per buddy",
                    10,
                    {{"NEW", kMallory, QStringLiteral("9:1"), true},
                     {"NEW", kMallory, QStringLiteral("9:2"), true},
                     {"NEW", kMallory, QStringLiteral("9:3"), true},
                     {"NEW", kMallory, QStringLiteral("9:4"), true},
                     {"FR", kMallory, QStringLiteral("9:5"), true},
                     {"FR", kMallory, QStringLiteral("9:6"), true},
                     {"FR", kMallory, QStringLiteral("9:7"), true},
                     {"FR", kMallory, QStringLiteral("9:8"), true},
                     {"NEW", kMallory, QStringLiteral("9:9"), false},
                     {"FR", kMallory, QStringLiteral("9:10"), false},
                     {"RES", kMallory, QStringLiteral("$S"), true}}}),
    [](const auto &info) { return caseName(info.param.label); });

// Every byte written is not every byte received: the upload ends with the
// peer's END, and a connection closed before it fails the upload.
TEST(HostileUploadTest, UploadEndsOnlyWithThePeersEnd)
{
    // Each pass builds new clients, so the two cases share no sessions or events.
    for (const bool peerSendsEnd : {true, false}) {
        SCOPED_TRACE(peerSendsEnd ? "END, then close" : "close without END");
        TransferClient alice(QStringLiteral("alice@parley.test"));
        TransferClient bob(QStringLiteral("bob@parley.test"));
        // Each client is linked to the other with no second argument.
        alice.linkTo(bob, nullptr);
        bob.linkTo(alice, nullptr);
        TransferEvents events;
        bool closed = false;
        // Watches session closes on alice's p2p only; the observer is removed before the pass
        // ends, since `closed` lives in this loop body.
        const auto token = NotificationCenter::defaultCenter().addObserver(
            QLatin1String(nn::kP2PSessionClosed), alice.p2p.get(), [&](const Notification &) { closed = true; });
        const QString source = makeFile(alice.folder.path(), QStringLiteral("small.txt"), 100);
        ASSERT_TRUE(alice.files->uploadFiles({source}, bob.userID, QStringLiteral("room-1")));
        const QString cookie = alice.files->fileCookies().first();
        // Bob's connection offer, answered; the connection to him fails.
        ASSERT_TRUE(answerConnectOffer(alice, bob.userID, QStringLiteral("K1")));
        // The failed outgoing session's close is awaited and then cleared, so the later wait sees
        // only the close of the raw peer's session.
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        closed = false;
        {
            // Scoped to the block: leaving it drops the connection, with or without END.
            RawPeer peer;
            ASSERT_TRUE(peer.connectTo(alice.p2p->p2pPortNo()));
            peer.send(QStringLiteral("ATHC 1 %1 %2 K1 6004 0\r\n").arg(bob.userID, alice.userID).toUtf8());
            ASSERT_FALSE(peer.waitForLine(QStringLiteral("ATHC 0 100")).isEmpty());
            peer.send(QStringLiteral("FILE 2 ACCEPT %1 0\r\nFILE 3 START 0 0\r\n").arg(cookie).toUtf8());
            ASSERT_FALSE(peer.waitForLine(QStringLiteral("FILE 1 DATA 100")).isEmpty());
            // A part-sent event arrives before any END, so the check below is not met merely by
            // writing every byte.
            ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadPartSent, cookie); }));
            if (peerSendsEnd) {
                peer.send("FILE 4 END 0\r\n");
                ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadEnd, cookie); }));
            }
        }
        // The raw peer's session closes in both cases: after END, and after a plain drop.
        EXPECT_TRUE(waitUntil([&] { return closed; }));
        NotificationCenter::defaultCenter().removeObserver(token);
        // Exactly one of end and failure, decided only by whether the peer sent END.
        EXPECT_EQ(events.has(nn::kFileUploadEnd, cookie), peerSendsEnd);
        EXPECT_EQ(events.has(nn::kFileUploadFailed, cookie), !peerSendsEnd);
    }
}

// What the uploading side puts on the wire: DATA commands numbered from 1,
// each of 8191 bytes but the last, which is shorter (empty when the size is a
// multiple of 8191), the bodies together the file. Sizes around the chunk and
// around the batch of chunks the sender reads at once.
TEST(UploadWireTest, DataComesInNumberedChunksThatMakeTheFile)
{
    // Every DATA body but the last is this many bytes.
    constexpr qint64 kChunk = 8191;
    // Chunk counts are size / 8191 + 1: 0 bytes give one empty DATA, 2 × 8191 gives two full
    // chunks and an empty one, 33 × 8191 + 5 gives 34 with a last of 5, and 70 × 8191 − 1 gives 70
    // with a last of 8190.
    for (const qint64 size : {qint64(0), qint64(1), 2 * kChunk, 32 * kChunk, 33 * kChunk + 5, 70 * kChunk - 1}) {
        SCOPED_TRACE(size);
        TransferClient alice(QStringLiteral("alice@parley.test"));
        TransferClient bob(QStringLiteral("bob@parley.test"));
        alice.linkTo(bob, nullptr);
        bob.linkTo(alice, nullptr);
        const QString source = makeFile(alice.folder.path(), QStringLiteral("wire.bin"), size);
        ASSERT_TRUE(alice.files->uploadFiles({source}, bob.userID, QStringLiteral("room-1")));
        const QString cookie = alice.files->fileCookies().first();
        ASSERT_TRUE(answerConnectOffer(alice, bob.userID, QStringLiteral("K1")));
        // A plain socket, so the test frames the bytes itself and can take binary bodies apart
        // from the lines.
        QTcpSocket peer;
        peer.connectToHost(QStringLiteral("127.0.0.1"), quint16(alice.p2p->p2pPortNo()));
        ASSERT_TRUE(waitUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; }));
        peer.write(QStringLiteral("ATHC 1 %1 %2 K1 6004 0\r\nFILE 2 ACCEPT %3 0\r\nFILE 3 START 0 0\r\n")
                       .arg(bob.userID, alice.userID, cookie)
                       .toUtf8());
        // Frames what comes until the last DATA: lines, and each DATA body.
        QByteArray received;
        QStringList dataLines;
        QByteArray bodies;
        bool last = false;
        // Splits what has come into lines; a four-field DATA line is taken only once its whole
        // body has arrived, and the wait ends after a body shorter than 8191.
        const bool done = waitUntil([&] {
            received += peer.readAll();
            for (;;) {
                const qsizetype end = received.indexOf("\r\n");
                // No whole line is left; done only if the last DATA was already seen.
                if (end < 0)
                    return last;
                const QByteArray line = received.left(end);
                const QList<QByteArray> fields = line.split(' ');
                qint64 length = 0;
                if (fields.size() == 4 && fields[2] == "DATA") {
                    length = fields[3].toLongLong();
                    // The body is not all here yet; the line stays in the buffer to be read again
                    // when more comes.
                    if (received.size() < end + 2 + length)
                        return false;
                    dataLines << QString::fromLatin1(line);
                    bodies += received.mid(end + 2, length);
                    // A body shorter than 8191, 0 for a multiple of 8191, is the last one.
                    last = length < kChunk;
                }
                // Drops the line, its CRLF and, for DATA, its body; other lines have length 0 and
                // drop only themselves.
                received.remove(0, end + 2 + length);
            }
        }, 10000);
        ASSERT_TRUE(done);
        const qint64 chunks = size / kChunk + 1;
        ASSERT_EQ(dataLines.size(), chunks);
        for (qint64 i = 0; i < chunks; ++i) {
            // The last chunk's length is size % 8191, e.g. 5 for 33 × 8191 + 5.
            const qint64 length = i + 1 < chunks ? kChunk : size % kChunk;
            EXPECT_EQ(dataLines[i], QStringLiteral("FILE %1 DATA %2").arg(i + 1).arg(length));
        }
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The bodies, in order, must make up the source file byte for byte.
        EXPECT_EQ(bodies, file.readAll());
    }
}

// A peer that floods an authenticated download with lines that change
// nothing: FILE forms that are not this side's to take, answers to nothing
// asked, unknown words and error codes. Known words no longer start the count
// again: past the limit the connection closes and the download fails.
TEST_F(HostileTest, LinesThatChangeNothingCloseTheConnection)
{
    // Capture starts before ATHC, but only the flood's line is checked.
    LogCapture log;
    const QString cookie = QStringLiteral("m:1:123");
    bob.files->downloadRequestReceived(offerOf(cookie, QStringLiteral("ten.bin"), 10));
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(bob.p2p->p2pPortNo()));
    peer.send(QStringLiteral("ATHC 1 %1 %2 %3 6004 0\r\n").arg(kMallory, bob.userID, link.p2pCookie).toUtf8());
    ASSERT_TRUE(peer.waitForLine(QStringLiteral("FILE")).contains(QStringLiteral("ACCEPT")));
    // Seven kinds, cycled, so no single word runs the whole count and every kind has to count.
    const QList<QByteArray> kinds = {"FILE 3 CANCEL m:1:123 0", "FILE 4 STOP 0", "FILE 5 START 0 0", "FILE 6 ENDRES 0",
                                     "FRIN 7 200",              "XXXX 8 junk",   "500 9"};
    QByteArray flood;
    // As many lines as the limit; the log line checked below names 1000.
    for (int i = 0; i < PLSession::kMaxIgnoredLines; ++i)
        flood += kinds[i % kinds.size()] + "\r\n";
    peer.send(flood);
    EXPECT_TRUE(peer.waitForClose());
    // The download fails with the closed connection, and its partial file goes with it.
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadFailed, cookie); }));
    EXPECT_TRUE(log.contains(QStringLiteral("1000 lines that changed nothing")));
    EXPECT_TRUE(folderEntries(bob.files->downloadPath()).isEmpty());
}

// A peer that says one step of the transfer again and again, or says the
// other side's step: each step is taken once, on its own side and in its
// turn (one START for one INFO, none from the sending side, one upload for
// any number of STARTs, no END taken by the receiving side), and the repeats
// count: at the limit the connection closes.
struct RepeatCase
{
    const char *label;
    bool bobSends;      // Bob uploads to the peer (else he downloads from it)
    QByteArray turn;    // the peer's step after ATHC (and, uploading, its ACCEPT)
    QByteArray again;   // then said again and again
    int startsFromBob;  // the START lines Bob sends in all
    int uploadStarts;   // the uploads Bob starts in all
};

// gtest prints the parameter with this in failure messages, so only the label shows, not the raw
// bytes.
void PrintTo(const RepeatCase &c, std::ostream *os) { *os << c.label; }

class RepeatedStepTest : public HostileTest, public ::testing::WithParamInterface<RepeatCase>
{
};

// Takes the transfer to the case's step, then sends `again` as many times as the ignore limit; the
// connection must close and Bob's STARTs and uploads are counted.
TEST_P(RepeatedStepTest, IsTakenOnceAndTheRepeatsCloseTheConnection)
{
    const RepeatCase c = GetParam();
    LogCapture log;
    RawPeer peer;
    QString cookie;
    if (c.bobSends) {
        const QString path = makeFile(bob.folder.path(), QStringLiteral("up.txt"), 100);
        ASSERT_TRUE(bob.files->uploadFiles({path}, kMallory, QStringLiteral("room-1")));
        cookie = bob.files->fileCookies().last();
        ASSERT_TRUE(answerConnectOffer(bob, kMallory, QStringLiteral("9:1")));
        ASSERT_TRUE(peer.connectTo(bob.p2p->p2pPortNo()));
        // ACCEPT and the case's turn go in the same write as ATHC.
        peer.send(QStringLiteral("ATHC 1 %1 %2 9:1 6004 0\r\nFILE 2 ACCEPT %3 0\r\n")
                      .arg(kMallory, bob.userID, cookie)
                      .toUtf8()
                  + c.turn);
        // Bob as sender always answers ACCEPT with INFO.
        ASSERT_FALSE(peer.waitForLine(QStringLiteral("FILE 1 INFO")).isEmpty());
        // Bob sends DATA only when the peer's turn was START.
        if (c.uploadStarts > 0) {
            ASSERT_FALSE(peer.waitForLine(QStringLiteral("FILE 1 DATA 100")).isEmpty());
        }
    } else {
        cookie = QStringLiteral("m:1:123");
        bob.files->downloadRequestReceived(offerOf(cookie, QStringLiteral("ten.bin"), 10));
        ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
        ASSERT_TRUE(peer.connectTo(bob.p2p->p2pPortNo()));
        // For a download, mallory's connection brings the cookie of Bob's accepted offer.
        peer.send(QStringLiteral("ATHC 1 %1 %2 %3 6004 0\r\n").arg(kMallory, bob.userID, link.p2pCookie).toUtf8());
        ASSERT_TRUE(peer.waitForLine(QStringLiteral("FILE")).contains(QStringLiteral("ACCEPT")));
        peer.send(c.turn);
        // Bob answers the first INFO with START; the repeats below must bring no more.
        ASSERT_FALSE(peer.waitForLine(QStringLiteral("FILE 2 START")).isEmpty());
    }
    QByteArray repeats;
    // Sends exactly the limit's count of repeats in one write.
    for (int i = 0; i < PLSession::kMaxIgnoredLines; ++i)
        repeats += c.again;
    peer.send(repeats);
    EXPECT_TRUE(peer.waitForClose()) << c.label;
    EXPECT_TRUE(log.contains(QStringLiteral("1000 lines that changed nothing"))) << c.label;
    // START lines seen by the peer: 1 for a download, 0 when Bob sends, however many INFOs came.
    EXPECT_EQ(peer.lines().filter(QRegularExpression(QStringLiteral("^FILE \\d+ START "))).size(), c.startsFromBob)
        << c.label;
    EXPECT_EQ(events.count(nn::kFileDownloadStartReceived), c.startsFromBob) << c.label;
    // "START again" starts one upload; the repeated STARTs start no more.
    EXPECT_EQ(events.count(nn::kFileUploadStart), c.uploadStarts) << c.label;
    // A transfer under way fails with its connection (an upload not started
    // yet waits for another).
    if (!c.bobSends) {
        EXPECT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadFailed, cookie); })) << c.label;
    } else if (c.uploadStarts > 0) {
        EXPECT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadFailed, cookie); })) << c.label;
    }
}

// Cases on the receiving side repeat INFO or say the sender's END; cases on the sending side take
// INFO that is not theirs, or START again after the first.
INSTANTIATE_TEST_SUITE_P(
    Steps, RepeatedStepTest,
    ::testing::Values(RepeatCase{"INFO again", false, "FILE 2 INFO FILENAME 10 CHAT 0\r\n",
                                 "FILE 3 INFO FILENAME 10 CHAT 0\r\n", 1, 0},
                      RepeatCase{"END to the receiving side", false, "FILE 2 INFO FILENAME 10 CHAT 0\r\n",
                                 "FILE 3 END 0\r\n", 1, 0},
                      RepeatCase{"INFO to the sending side", true, QByteArray(), "FILE 3 INFO FILENAME 100 CHAT 0\r\n",
                                 0, 0},
                      RepeatCase{"START again", true, "FILE 3 START 0 0\r\n", "FILE 4 START 0 0\r\n", 0, 1}),
    [](const auto &info) { return caseName(info.param.label); });

} // namespace
