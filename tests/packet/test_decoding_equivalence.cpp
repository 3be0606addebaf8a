// The receive path's fast forms against the simple forms they replaced: the
// one-pass unescaping against the six ordered replacements, the line split
// into views against QString::split, the ASCII shortcut of stringWithData
// against the UTF-8 decoder, and the field table against a QHash. Null and
// empty strings are told apart throughout.

#include "PacketTestSupport.h"
#include "Packet/PLRecvPacket.h"
#include "Utils/ParleyStringAdditions.h"

#include <QStringDecoder>
#include <gtest/gtest.h>
#include <random>

using namespace parley;
using parley::test::expectSameString;

namespace {

// The unescaping as it was: each replacement over the whole text, in order.
QString referenceDecoding(const QString &wire)
{
    // A text with no '%' is returned as it came, so a null input stays null and an empty one stays
    // empty.
    if (!wire.contains(QLatin1Char('%')))
        return wire;
    // Order matters because each step runs over the result of the ones before. %00 is removed
    // fourth, so "%2%005" loses its "%00" and becomes "%25", which the last step turns into "%".
    // Since %0D is replaced before %00, "%%000D" becomes "%0D" and stays so.
    static const char *const steps[][2] = {{"%20", " "}, {"%0D", "\r"}, {"%0A", "\n"},
                                           {"%00", ""},  {"%09", "\t"}, {"%25", "%"}};
    QString result = wire;
    // QString::replace matches left to right without overlap, and text a step inserts is not
    // scanned again by that same step.
    for (const auto &step : steps)
        result.replace(QLatin1String(step[0]), QLatin1String(step[1]));
    return result;
}

// stringWithData as it was: cut at the first zero byte, then the decoder.
QString referenceStringWithData(const QByteArray &bytes)
{
    // Everything from the first zero byte on is dropped before decoding, so "\0abc" gives an empty
    // text.
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArray head = zero < 0 ? bytes : bytes.left(zero);
    // Stateless decodes each input on its own, and ConvertInitialBom keeps a leading byte-order
    // mark in the text instead of skipping it.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(head);
    // Any decoding error in the kept head makes the whole answer a null string.
    if (decoder.hasError())
        return QString();
    // A successful decode of nothing is turned into an empty, non-null string, so the answer is
    // null only on an error; a null input therefore yields empty.
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

QString randomText(std::mt19937 &random, const QString &alphabet, int maxLength)
{
    // The length is drawn from 0 to maxLength inclusive. alphabet must not be empty, or the range
    // for pick would end at -1.
    const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
    std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
    // Starting from an empty literal rather than QString() keeps a zero-length result non-null.
    QString text(QLatin1String(""));
    for (int i = 0; i < length; ++i)
        text += alphabet.at(pick(random));
    return text;
}

void expectDecodingMatches(const QString &wire)
{
    // The QString overload and the QStringView overload must both give the reference's answer,
    // null versus empty included; the wire text labels any mismatch.
    const QString expected = referenceDecoding(wire);
    expectSameString(stringByParleyDecoding(wire), expected, wire);
    expectSameString(stringByParleyDecoding(QStringView(wire)), expected, wire);
}

// Exposes what decodeFields() sees.
class FieldProbe : public PLRecvPacket
{
public:
    // Each field as field(i) returns it, in order.
    QStringList fields;
    // What lastField(2) answered, when it did not throw.
    QString last;
    bool lastThrew = false;
    bool beyondThrew = false;

protected:
    // For field i it stores a decoded copy under "decoded<i>" and the raw text under "raw<i>", so
    // a line of n fields leaves 2n values. It then asks for lastField(2) and for one field past
    // the end, recording whether each throws PLParseError.
    void decodeFields() override
    {
        for (qsizetype i = 0; i < fieldCount(); ++i) {
            fields.append(field(i));
            readField(QStringLiteral("decoded%1").arg(i), i);
            readRawField(QStringLiteral("raw%1").arg(i), i);
        }
        try {
            last = lastField(2);
        } catch (const PLParseError &) {
            lastThrew = true;
        }
        try {
            (void)field(fieldCount());
        } catch (const PLParseError &) {
            beyondThrew = true;
        }
    }
};

// Sets the same names more than once, as a decoder that corrects a field does.
class RepeatedNames : public PLRecvPacket
{
public:
    void set(const QString &name, const QString &value) { setValue(name, value); }

protected:
    void decodeFields() override
    {
        // Fields 2 and 3 go into "a" and "b". Then "a" is overwritten and "b" is read again from
        // field 4. The last call uses a null name, which the tests below find under the empty
        // name.
        readFields(2, {QStringLiteral("a"), QStringLiteral("b")});
        setValue(QStringLiteral("a"), QStringLiteral("again"));
        readField(QStringLiteral("b"), 4);
        setValue(QString(), QStringLiteral("no name"));
    }
};

} // namespace

TEST(DecodingEquivalence, EveryShortTextOverTheEscapeCharacters)
{
    // Every text of up to six characters over '%' and the escape digits:
    // every escape, every cut escape and every "%00" that joins neighbours.
    const QString alphabet = QStringLiteral("%0259AD");
    // The list starts with the empty text and grows by one character per round, giving 1 + 7 + 49
    // + ... + 7^6 = 137257 texts in all.
    QStringList texts{QString(QLatin1String(""))};
    for (int length = 1; length <= 6; ++length) {
        QStringList longer;
        for (const QString &text : texts) {
            // texts holds every shorter length too, so only the texts of the previous round are
            // extended.
            if (text.size() == length - 1)
                for (QChar c : alphabet)
                    longer.append(text + c);
        }
        texts += longer;
    }
    for (const QString &wire : texts)
        expectDecodingMatches(wire);
}

TEST(DecodingEquivalence, RandomLongerTexts)
{
    // A fixed seed makes every run test the same texts.
    std::mt19937 random(20261210);
    // '%' appears three times so that escapes and cut escapes are common. The alphabet also holds
    // a non-ASCII character, a lone high surrogate and a NUL, which only the escape steps may
    // touch.
    const QString alphabet = QStringLiteral("%%%00259ADdax \t\r\n") + QChar(0xD55C) + QChar(0xD83D) + QChar(0);
    for (int i = 0; i < 100000; ++i)
        expectDecodingMatches(randomText(random, alphabet, 24));
}

TEST(DecodingEquivalence, NullAndEmptyAndJoinedEscapes)
{
    // Null and empty come first. Then come texts where removing "%00" joins a '%' to the
    // characters after it into a new escape, and escapes cut short at the end.
    for (const QString &wire :
         {QString(), QString(QLatin1String("")), QStringLiteral("%00"), QStringLiteral("%00%00"),
          QStringLiteral("%%0009"), QStringLiteral("%0%009"), QStringLiteral("%2%005"), QStringLiteral("%%000D"),
          QStringLiteral("%%%0000"), QStringLiteral("%%00%0025"), QStringLiteral("%2509"), QStringLiteral("%%"),
          QStringLiteral("%0"), QStringLiteral("abc%"), QStringLiteral("%%00")})
        expectDecodingMatches(wire);
    // The joined cases read as the ordered replacements read them.
    EXPECT_EQ(stringByParleyDecoding(QStringLiteral("%%0009")), QStringLiteral("\t"));
    EXPECT_EQ(stringByParleyDecoding(QStringLiteral("%2%005")), QStringLiteral("%"));
    EXPECT_EQ(stringByParleyDecoding(QStringLiteral("%%000D")), QStringLiteral("%0D"));
    // A null view gives a null result, while "%00", which decodes to nothing, gives an empty but
    // non-null one.
    EXPECT_TRUE(stringByParleyDecoding(QStringView()).isNull());
    EXPECT_FALSE(stringByParleyDecoding(QStringLiteral("%00")).isNull());
}

TEST(DecodingEquivalence, StringWithDataMatchesTheDecoder)
{
    // A fixed seed; the random inputs are up to 40 bytes drawn from kBytes.
    std::mt19937 random(7);
    static const char kBytes[] = "aZ %\r\n\t0\0\x7f\x80\xc3\xa9\xed\x95\x9c\xef\xbb\xbf\xff";
    // sizeof counts the literal's closing zero, which the - 1 drops, while passing the length
    // keeps the zero inside.
    const QByteArray bytes(kBytes, sizeof kBytes - 1); // the zero inside included
    std::uniform_int_distribution<int> pick(0, int(bytes.size()) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    // Fixed inputs come first: null, empty, a leading zero byte that leaves nothing to decode, and
    // a zero with further bytes after it that must be cut off.
    QList<QByteArray> inputs{QByteArray(), QByteArray(""), QByteArray("\0abc", 4), QByteArray("abc\0\xff", 5),
                             QByteArray("\xef\xbb\xbf" "abc"), QByteArray("0123456789abcdef\x80")};
    for (int i = 0; i < 20000; ++i) {
        QByteArray input;
        for (int n = length(random); n > 0; --n)
            input += bytes.at(pick(random));
        inputs.append(input);
    }
    for (const QByteArray &input : inputs) {
        const QString expected = referenceStringWithData(input);
        // The hex form of the bytes labels a failure, since the bytes may not print.
        const QString label = QString::fromLatin1(input.toHex());
        expectSameString(stringWithData(input, QStringConverter::Utf8), expected, label);
        expectSameString(stringWithData(QByteArrayView(input), QStringConverter::Utf8), expected, label);
    }
}

TEST(DecodingEquivalence, FieldsAreTheSplitOfTheLine)
{
    std::mt19937 random(42);
    // Null, empty, a lone space, one word, and lines with doubled, leading and trailing spaces.
    // QString::split keeps empty parts, so each run of spaces yields empty fields that the probe
    // must see as well.
    QStringList lines{QString(), QString(QLatin1String("")), QStringLiteral(" "), QStringLiteral("A"), QStringLiteral("A 1"),
                      QStringLiteral("A  1 "), QStringLiteral("  ")};
    for (int i = 0; i < 3000; ++i)
        lines.append(randomText(random, QStringLiteral("  a%0092"), 20));
    // Longer lines, read several characters a step: spaces at every place
    // within and across the steps, and runs of them.
    for (int i = 0; i < 3000; ++i)
        lines.append(randomText(random, QStringLiteral("    a%\u00e9\u2020"), 50));
    // setParams runs the probe's decodeFields, so its members hold what it saw of this line.
    for (const QString &line : lines) {
        FieldProbe probe;
        probe.setParams(line);
        const QStringList expected = line.split(QLatin1Char(' '));
        ASSERT_EQ(probe.fields.size(), expected.size()) << line.toStdString();
        for (qsizetype i = 0; i < expected.size(); ++i) {
            expectSameString(probe.fields.at(i), expected.at(i), line);
            expectSameString(probe.value(QStringLiteral("raw%1").arg(i)), expected.at(i), line);
            expectSameString(probe.value(QStringLiteral("decoded%1").arg(i)), referenceDecoding(expected.at(i)), line);
        }
        // lastField(2) must throw on a line of at most two fields, and otherwise answer the last
        // field of the split.
        EXPECT_EQ(probe.lastThrew, expected.size() <= 2) << line.toStdString();
        if (!probe.lastThrew)
            expectSameString(probe.last, expected.last(), line);
        EXPECT_TRUE(probe.beyondThrew);
        // command() is the first field and is never null, even for a null or empty line.
        EXPECT_EQ(probe.command(), expected.first());
        EXPECT_FALSE(probe.command().isNull());
        // packetString() gives back the line as set, and countParams() counts the raw and the
        // decoded copy of each field.
        EXPECT_EQ(probe.packetString(), line);
        EXPECT_EQ(probe.countParams(), 2 * expected.size());
    }
}

TEST(DecodingEquivalence, ALaterValueForANameReplacesTheEarlier)
{
    // In "TEST 1 x y z" field 4 is "z", which replaces the "y" that readFields put in "b"; "a"
    // ends as "again".
    RepeatedNames packet;
    packet.setParams(QStringLiteral("TEST 1 x y z"));
    EXPECT_EQ(packet.value(QStringLiteral("a")), QStringLiteral("again"));
    EXPECT_EQ(packet.value(QStringLiteral("b")), QStringLiteral("z"));
    // The value set under a null name is found under an empty one, and the expected QHash keys it
    // by a null string, so null and empty names act as one key.
    EXPECT_EQ(packet.value(QString(QLatin1String(""))), QStringLiteral("no name"));
    EXPECT_TRUE(packet.value(QStringLiteral("c")).isNull());
    // A missing name gives a null value, and intValue answers the given default.
    EXPECT_EQ(packet.intValue(QStringLiteral("c"), -7), -7);
    const QHash<QString, QString> expected{{QStringLiteral("a"), QStringLiteral("again")},
                                           {QStringLiteral("b"), QStringLiteral("z")},
                                           {QString(), QStringLiteral("no name")}};
    EXPECT_EQ(packet.dictParams(), expected);
    EXPECT_EQ(packet.countParams(), 3);

    // A table set whole replaces every field, and a value set afterwards shows
    // in the table too.
    packet.setMDictParams({{QStringLiteral("n"), QStringLiteral("12")}});
    EXPECT_TRUE(packet.value(QStringLiteral("a")).isNull());
    EXPECT_EQ(packet.intValue(QStringLiteral("n")), 12);
    packet.set(QStringLiteral("m"), QStringLiteral("x"));
    EXPECT_EQ(packet.dictParams().value(QStringLiteral("m")), QStringLiteral("x"));
    // Only "n" and "m" are counted; the three earlier names are gone.
    EXPECT_EQ(packet.countParams(), 2);
}

TEST(DecodingEquivalence, FieldsReadEarlierKeepTheirValueWhenThePacketIsFilledAgain)
{
    RepeatedNames packet;
    // In this line field 4 is "c", which "b" takes.
    packet.setParams(QStringLiteral("TEST 1 first%20a b c"));
    // Here readFields finds "x" for "a" but no field 3, and the rest of decodeFields does not run,
    // so "a" stays "x" and never becomes "again".
    packet.setParams(QStringLiteral("TEST 2 x"));
    // The second line sets "a" again and is too short for "b", which keeps
    // what the first line's field 4 gave it.
    EXPECT_EQ(packet.value(QStringLiteral("a")), QStringLiteral("x"));
    EXPECT_EQ(packet.value(QStringLiteral("b")), QStringLiteral("c"));
    // tID() follows the second line even though its decode stopped early.
    EXPECT_EQ(packet.tID(), 2);
}

TEST(DecodingEquivalence, IntValueReadsEscapedAndPlainFieldsAlike)
{
    // Fields 2 to 6 are "%2012", "12", "%0012", "-3%25" and "%00", and each is stored both decoded
    // and raw.
    FieldProbe probe;
    probe.setParams(QStringLiteral("TEST 7 %2012 12 %0012 -3%25 %00"));
    // Decoded, "%2012" is " 12" and reads as 12, while the raw text reads as 0.
    EXPECT_EQ(probe.intValue(QStringLiteral("decoded2")), 12);
    EXPECT_EQ(probe.intValue(QStringLiteral("raw2")), 0);
    EXPECT_EQ(probe.intValue(QStringLiteral("decoded3")), 12);
    // "%0012" loses its "%00" and reads 12, and "-3%25" decodes to "-3%", which reads -3.
    EXPECT_EQ(probe.intValue(QStringLiteral("decoded4")), 12);
    EXPECT_EQ(probe.intValue(QStringLiteral("decoded5")), -3);
    // "%00" decodes to an empty value that is present, so it reads 0; the default 9 is used only
    // for the missing name.
    EXPECT_EQ(probe.intValue(QStringLiteral("decoded6"), 9), 0);
    EXPECT_EQ(probe.intValue(QStringLiteral("missing"), 9), 9);
}
