// The property-list writer checked byte for byte against the writer it
// replaced, which built a QString and converted it at the end; that writer is
// kept here as the reference. Inputs are generated, hostile ones included.

#include "PropertyList.h"
#include "PropertyListWriter.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <QSize>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <type_traits>

using namespace parley;

namespace {

namespace reference {
    // Builds the whole document in the one QString mOut: run writes the header, writeValue
    // recurses through containers, and the first failure is stored by fail while false travels
    // back up to run. data converts to UTF-8 only once the string is complete. reference::write
    // creates a new writer for each value.
    class ReferenceWriter {
    public:
        // The header is assigned rather than appended, so any earlier output is dropped. The
        // closing tag is added only after the whole value is written; a failed run leaves a
        // partial string that write never hands out.
        bool run(const QVariant &value)
        {
            mOut = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                  "<plist version=\"1.0\">\n");
            if (!writeValue(value, 0))
                return false;
            mOut += QLatin1String("</plist>\n");
            return true;
        }

        // Surrogate pairs that escape let through intact become single multi-byte UTF-8 sequences
        // here.
        QByteArray data() const { return mOut.toUtf8(); }
        QString error() const { return mError; }

    private:
        // Returns false so callers can write `return fail(...)`. The message is compared word for
        // word against PropertyList::write's error, so its wording is part of what the tests
        // check.
        bool fail(const QString &what)
        {
            mError = what;
            return false;
        }

        // Appended piece by piece into the one output string: temporaries per
        // line made writing a long list slow.
        void indent(int level)
        {
            // Each nesting level adds one tab. The top value sits at level 0, directly after the
            // plist line, with no indentation.
            for (int i = 0; i < level; ++i)
                mOut += QLatin1Char('\t');
        }

        // Writes its text without escaping it. Callers pass only text that needs none: numbers,
        // base64, dates, or text that is already escaped.
        void simple(int level, const char *tag, QStringView escapedText)
        {
            const QLatin1StringView name(tag);
            indent(level);
            mOut += QLatin1Char('<');
            mOut += name;
            mOut += QLatin1Char('>');
            mOut += escapedText;
            mOut += QLatin1String("</");
            mOut += name;
            mOut += QLatin1String(">\n");
        }

        // Escapes markup; a carriage return is written as a character reference,
        // because a reader turns a literal one into a line feed.
        bool escape(const QString &text, QString *out)
        {
            // Walks UTF-16 code units. A surrogate pair moves the index on by two, inside the loop
            // body.
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text.at(i);
                const char16_t u = c.unicode();
                // A high surrogate must be followed at once by a low one. Both halves are copied
                // and i skips past the low half, so a valid pair is never seen as two lone halves.
                if (c.isHighSurrogate()) {
                    if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                        return fail(QStringLiteral("a string holds a lone surrogate"));
                    *out += c;
                    *out += text.at(++i);
                    continue;
                }
                // A low surrogate reaching this point had no high half before it, because paired
                // low halves are used up by the branch above.
                if (c.isLowSurrogate())
                    return fail(QStringLiteral("a string holds a lone surrogate"));
                // Refuses C0 controls other than tab, LF and CR, and also U+FFFE and U+FFFF. For
                // example, 0x01 fails with "U+0001", because arg pads the hex value to four digits
                // with '0'.
                if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
                    return fail(QStringLiteral("a string holds the character U+%1, which XML cannot carry")
                                    .arg(uint(u), 4, 16, QLatin1Char('0')));
                // Only &, < and > and carriage return are replaced. Quotes and apostrophes pass
                // unchanged, since text is only ever written as element content, never as an
                // attribute.
                switch (u) {
                case '&': *out += QLatin1String("&amp;"); break;
                case '<': *out += QLatin1String("&lt;"); break;
                case '>': *out += QLatin1String("&gt;"); break;
                case '\r': *out += QLatin1String("&#13;"); break;
                default: *out += c; break;
                }
            }
            return true;
        }

        // Used for dict keys as well as string values, so keys get the same escaping and the same
        // refusals.
        bool writeString(int level, const char *tag, const QString &text)
        {
            // Escaped straight into the output; on failure the output is dropped.
            const QLatin1StringView name(tag);
            indent(level);
            mOut += QLatin1Char('<');
            mOut += name;
            mOut += QLatin1Char('>');
            if (!escape(text, &mOut))
                return false;
            mOut += QLatin1String("</");
            mOut += name;
            mOut += QLatin1String(">\n");
            return true;
        }

        // Handles both QVariantMap and QVariantHash. An empty one becomes a self-closed dict
        // element. Each entry writes a key element and then its value, both one level deeper. The
        // loop stops at the first key or value that fails.
        template <typename Map>
        bool writeDict(const Map &map, int level)
        {
            if (map.isEmpty()) {
                indent(level);
                mOut += QLatin1String("<dict/>\n");
                return true;
            }
            indent(level);
            mOut += QLatin1String("<dict>\n");
            if constexpr (std::is_same_v<Map, QVariantMap>) {
                // A map is already in key order.
                for (auto it = map.cbegin(); it != map.cend(); ++it) {
                    if (!writeString(level + 1, "key", it.key()) || !writeValue(it.value(), level + 1))
                        return false;
                }
            } else {
                // Keys of a QVariantHash are unique, so after sorting each one is looked up and
                // written exactly once.
                QStringList keys = map.keys();
                keys.sort(); // a hash has no order of its own; files stay stable
                for (const QString &key : keys) {
                    if (!writeString(level + 1, "key", key) || !writeValue(map.value(key), level + 1))
                        return false;
                }
            }
            indent(level);
            mOut += QLatin1String("</dict>\n");
            return true;
        }

        // An empty list becomes a self-closed array element. Otherwise the items are written one
        // level deeper, in list order, stopping at the first that fails.
        bool writeArray(const QVariantList &list, int level)
        {
            if (list.isEmpty()) {
                indent(level);
                mOut += QLatin1String("<array/>\n");
                return true;
            }
            indent(level);
            mOut += QLatin1String("<array>\n");
            for (const QVariant &item : list) {
                if (!writeValue(item, level + 1))
                    return false;
            }
            indent(level);
            mOut += QLatin1String("</array>\n");
            return true;
        }

        // The depth limit applies only to container types, and it is checked before the
        // container's emptiness. A scalar at level kMaxDepth is still written, but even an empty
        // list or hash at that level is refused.
        bool writeValue(const QVariant &value, int level)
        {
            if (level >= PropertyList::kMaxDepth && (value.typeId() == QMetaType::QVariantMap ||
                                                     value.typeId() == QMetaType::QVariantHash ||
                                                     value.typeId() == QMetaType::QVariantList ||
                                                     value.typeId() == QMetaType::QStringList))
                return fail(QStringLiteral("nested deeper than %1 levels").arg(PropertyList::kMaxDepth));
            switch (value.typeId()) {
            case QMetaType::Bool:
                indent(level);
                mOut += value.toBool() ? QLatin1String("<true/>\n") : QLatin1String("<false/>\n");
                return true;
            // Every signed kind is widened to qlonglong. So Char and SChar values come out as
            // numbers, not characters; -3 is written as "-3".
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::SChar:
            case QMetaType::Char:
            case QMetaType::Long:
            case QMetaType::LongLong:
                simple(level, "integer", QString::number(value.toLongLong()));
                return true;
            case QMetaType::UInt:
            case QMetaType::UShort:
            case QMetaType::UChar:
            case QMetaType::ULong:
            case QMetaType::ULongLong: {
                // Unsigned values are refused only above qint64's maximum. So quint64(LLONG_MAX)
                // is written, and that value plus 1 fails with the number in the message.
                const quint64 number = value.toULongLong();
                if (number > quint64(std::numeric_limits<qint64>::max()))
                    return fail(QStringLiteral("integer %1 is out of range").arg(number));
                simple(level, "integer", QString::number(number));
                return true;
            }
            case QMetaType::Double:
            case QMetaType::Float: {
                // Float is widened to double first. NaN and the infinities are written as the
                // words nan, inf and -inf. Any other number uses the shortest text that reads back
                // to the same double.
                const double number = value.toDouble();
                QString text;
                if (std::isnan(number))
                    text = QStringLiteral("nan");
                else if (std::isinf(number))
                    text = number > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
                else
                    text = QString::number(number, 'g', QLocale::FloatingPointShortest);
                simple(level, "real", text);
                return true;
            }
            case QMetaType::QString:
                return writeString(level, "string", value.toString());
            case QMetaType::QByteArray:
                // Base64 output is plain ASCII, so reading it as Latin-1 gives the same
                // characters.
                simple(level, "data", QString::fromLatin1(value.toByteArray().toBase64()));
                return true;
            case QMetaType::QDateTime: {
                // The date is converted to UTC before its year is checked. An invalid QDateTime
                // fails, and so does year 10000, while 9999-12-31 23:59:59 UTC is written.
                const QDateTime utc = value.toDateTime().toUTC();
                if (!utc.isValid() || utc.date().year() < 0 || utc.date().year() > 9999)
                    return fail(QStringLiteral("a date is invalid or out of range"));
                simple(level, "date", utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
                return true;
            }
            case QMetaType::QVariantMap:
                return writeDict(value.toMap(), level);
            case QMetaType::QVariantHash:
                return writeDict(value.toHash(), level);
            case QMetaType::QVariantList:
            // toList turns a QStringList into string variants, so each entry is escaped and can be
            // refused like any other string.
            case QMetaType::QStringList:
                return writeArray(value.toList(), level);
            // Any other type, such as QSize, fails and names its type. An invalid QVariant has no
            // type name and gets its own message.
            default:
                return fail(value.isValid()
                                ? QStringLiteral("a value of type %1 has no property-list form").arg(value.typeName())
                                : QStringLiteral("a null value has no property-list form"));
            }
        }

        // Holds the whole document as it is built. mError keeps the message of the last failure.
        QString mOut;
        QString mError;
    };


// On success gives the bytes with an empty error; on failure gives empty bytes with the message.
// This is the same result shape that PropertyList::write returns.
PropertyList::WriteResult write(const QVariant &value)
{
    ReferenceWriter writer;
    if (!writer.run(value))
        return {QByteArray(), writer.error()};
    return {writer.data(), QString()};
}

} // namespace reference

// Checks three things separately: the ok flag, the error text and the bytes. `what` labels the
// case in any failure output.
void expectSameAsReference(const QVariant &value, const char *what)
{
    const PropertyList::WriteResult expected = reference::write(value);
    const PropertyList::WriteResult actual = PropertyList::write(value);
    EXPECT_EQ(actual.ok(), expected.ok()) << what;
    EXPECT_EQ(actual.error.toStdString(), expected.error.toStdString()) << what;
    EXPECT_EQ(actual.data.toStdString(), expected.data.toStdString()) << what;
}

// Characters that exercise every branch of the escaping: plain ASCII, markup,
// line breaks, refused control characters, both surrogate halves (paired and
// lone), the non-characters XML refuses, and multi-byte UTF-8.
const char16_t kAlphabet[] = {u'a', u'Z', u'0', u' ', u'"', u'\'', u'&', u'<', u'>', u';', u'#', u'\t', u'\n',
                              u'\r', 0x01, 0x1F, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0xD55C, 0xD83D, 0xDE00,
                              0xFFFD, 0xFFFE, 0xFFFF};

// Everything it produces follows from the seed, so a failing case can be rebuilt from the seed
// printed with it. text and value share one generator, so the order of calls decides the value.
class WriterGenerator {
public:
    explicit WriterGenerator(quint32 seed) : mRandom(seed) {}

    // Mostly clean text, as stored files hold; now and then a hostile one.
    QString text()
    {
        // Lengths run from 0 to 23 code units.
        const int length = int(mRandom.bounded(24));
        QString s;
        // About one string in four is hostile. It draws every unit from kAlphabet, so lone
        // surrogates and refused characters appear and writing fails.
        const bool hostile = mRandom.bounded(4) == 0;
        for (int i = 0; i < length; ++i) {
            if (hostile) {
                s.append(QChar(kAlphabet[mRandom.bounded(int(std::size(kAlphabet)))]));
            } else if (mRandom.bounded(10) == 0) {
                static const QStringList pieces{QStringLiteral("한"), QStringLiteral("😀"), QStringLiteral("é"),
                                                QStringLiteral("&"),  QStringLiteral("<"),  QStringLiteral(">"),
                                                QStringLiteral("\r")};
                s.append(pieces.at(mRandom.bounded(int(pieces.size()))));
            } else {
                // bounded(0x5F) gives 0 to 0x5E, so the rest is printable ASCII from 0x20 to 0x7E.
                s.append(QChar(char16_t(0x20 + mRandom.bounded(0x5F))));
            }
        }
        // A hostile draw of length 0 gives a null string, while a clean one gives an empty string,
        // so both reach the writers.
        if (hostile && length == 0)
            return QString(); // a null string, next to the empty ones above
        return s;
    }

    QVariant value(int depth)
    {
        // Past depth 4 only cases 0 to 11 can be drawn, and these hold no nested generated values,
        // so the recursion ends. Nearer the top, 4 of the 16 cases build containers.
        switch (mRandom.bounded(depth > 4 ? 12 : 16)) {
        case 0: return QVariant(text());
        case 1: return QVariant(qlonglong(mRandom.generate64()));
        case 2: return QVariant(int(mRandom.generate()));
        case 3: return QVariant(quint64(mRandom.generate64())); // half of them out of range
        case 4: return QVariant(uint(mRandom.generate()));
        case 5: return QVariant(mRandom.bounded(2) == 0);
        // generateDouble minus 0.5 lies in [-0.5, 0.5). ldexp scales it by 2 to a power from -100
        // to 99, so both tiny and huge reals appear.
        case 6: return QVariant(std::ldexp(mRandom.generateDouble() - 0.5, int(mRandom.bounded(200)) - 100));
        case 7: return QVariant(float(mRandom.generateDouble()));
        case 8: {
            QByteArray bytes(qsizetype(mRandom.bounded(40)), Qt::Uninitialized);
            for (char &c : bytes)
                c = char(mRandom.bounded(256));
            return QVariant(bytes);
        }
        case 9:
            // Up to 4e9 seconds after the epoch in UTC keeps every year between 1970 and 2096, so
            // dates always pass the range check.
            return QVariant(QDateTime::fromSecsSinceEpoch(qint64(mRandom.bounded(4000000000u)), Qt::UTC));
        case 10: return QVariant(QStringList{text(), text()});
        // About one draw in 50 here is an invalid QVariant, which the writers refuse as a null
        // value.
        case 11: return mRandom.bounded(50) == 0 ? QVariant() : QVariant(text());
        case 12:
        case 13: {
            QVariantMap map;
            const int n = int(mRandom.bounded(6));
            for (int i = 0; i < n; ++i)
                map.insert(text(), value(depth + 1));
            return QVariant(map);
        }
        case 14: {
            QVariantHash hash;
            const int n = int(mRandom.bounded(4));
            for (int i = 0; i < n; ++i)
                hash.insert(text(), value(depth + 1));
            return QVariant(hash);
        }
        default: {
            QVariantList list;
            const int n = int(mRandom.bounded(6));
            for (int i = 0; i < n; ++i)
                list.append(value(depth + 1));
            return QVariant(list);
        }
        }
    }

private:
    QRandomGenerator mRandom;
};

// Tries 3000 seeds, one generated value each. It returns at the first failure, so the output names
// a single seed.
TEST(PropertyListWriterReference, GeneratedValuesGiveTheSameBytesAndErrors)
{
    int refused = 0;
    for (quint32 seed = 1; seed <= 3000; ++seed) {
        WriterGenerator generator(seed);
        const QVariant value = generator.value(0);
        // Counts refusals from the writer under test. The bounds at the end require that both
        // success and failure paths were taken.
        refused += PropertyList::write(value).ok() ? 0 : 1;
        expectSameAsReference(value, ("seed " + std::to_string(seed)).c_str());
        if (HasFailure())
            return;
    }
    // Both outcomes are covered, not only one.
    EXPECT_GT(refused, 100);
    EXPECT_LT(refused, 2900);
}

// Alone, a lone surrogate fails and most other units are written. In the pair loop the same string
// is both key and value, so key escaping is compared along with string escaping.
TEST(PropertyListWriterReference, EveryCharacterAloneAndInText)
{
    // Every UTF-16 code unit, alone and between plain text; then every pair
    // of the hostile alphabet.
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const QChar c{char16_t(u)};
        expectSameAsReference(QVariant(QString(c)), "alone");
        // Putting the unit between plain text checks escaping and refusal in the middle of a
        // string, not only at its start.
        expectSameAsReference(QVariant(QStringLiteral("ab") + c + QStringLiteral("cd")), "in text");
        if (HasFailure())
            return;
    }
    for (char16_t a : kAlphabet) {
        for (char16_t b : kAlphabet) {
            const QString s = QString(QChar(a)) + QChar(b);
            // A high then a low surrogate forms a valid pair, while the reverse order fails. Both
            // orders occur, since every ordered pair is tried.
            expectSameAsReference(QVariant(QVariantMap{{s, s}}), "pair");
        }
    }
}

TEST(PropertyListWriterReference, EdgeValues)
{
    // Each entry sits on one edge of a branch in writeValue. Examples: null against empty strings,
    // the largest accepted unsigned value and the next one, invalid and out-of-range dates, a type
    // with no form, and an invalid QVariant.
    const QVariantList values{
        QVariant(QString()),
        QVariant(QString("")),
        QVariant(QStringList{}),
        QVariant(QStringList{QString(), QString("")}),
        QVariant(QVariantMap{}),
        QVariant(QVariantHash{}),
        QVariant(QVariantList{}),
        QVariant(std::numeric_limits<qlonglong>::min()),
        QVariant(std::numeric_limits<qlonglong>::max()),
        QVariant(quint64(std::numeric_limits<qlonglong>::max())),
        QVariant(quint64(std::numeric_limits<qlonglong>::max()) + 1),
        QVariant(short(-7)),
        QVariant(ushort(7)),
        QVariant::fromValue<signed char>(-3),
        QVariant::fromValue<uchar>(250),
        QVariant::fromValue<long>(-123456789L),
        QVariant::fromValue<ulong>(123456789UL),
        QVariant(std::numeric_limits<double>::quiet_NaN()),
        QVariant(std::numeric_limits<double>::infinity()),
        QVariant(-std::numeric_limits<double>::infinity()),
        QVariant(-0.0),
        QVariant(1e300),
        QVariant(5e-324),
        QVariant(QDateTime()),
        QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)),
        QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)),
        QVariant(QSize(1, 2)),
        QVariant(),
    };
    for (const QVariant &value : values)
        expectSameAsReference(value, value.typeName() ? value.typeName() : "invalid");
    // Nesting up to and past the limit, in every container kind.
    for (int depth = PropertyList::kMaxDepth - 2; depth <= PropertyList::kMaxDepth + 1; ++depth) {
        // The innermost list is a QStringList, so the string-list branch is tested at the limit
        // too. The innermost map is an empty QVariantHash, refused at the limit even though it is
        // empty.
        QVariant list = QVariant(QStringList{QStringLiteral("leaf")});
        QVariant map = QVariant(QVariantHash{});
        for (int i = 0; i < depth; ++i) {
            list = QVariant(QVariantList{list});
            map = QVariant(QVariantMap{{QStringLiteral("k"), map}});
        }
        expectSameAsReference(list, "deep list");
        expectSameAsReference(map, "deep map");
    }
}

// The shape PLGLSTManager writes at every sign-in, at full size.
TEST(PropertyListWriterReference, LargeGroupCache)
{
    // One header map and then 5100 group maps make a document of several thousand elements. Each
    // group name holds non-ASCII text and all three markup characters, so every entry goes through
    // escaping.
    QVariantList entries{QVariantMap{{QStringLiteral("groupCacheNo"), 3},
                                     {QStringLiteral("type"), QStringLiteral("Cache")},
                                     {QStringLiteral("willDownloadGroup"), true}}};
    for (int i = 0; i < 5100; ++i) {
        entries.append(QVariantMap{{QStringLiteral("groupId"), QString::number(i % 100 + 1)},
                                   {QStringLiteral("groupName"), QStringLiteral("그룹 %1 <&>").arg(i)},
                                   {QStringLiteral("isLast"), i == 5099},
                                   {QStringLiteral("type"), QStringLiteral("Group")}});
    }
    expectSameAsReference(QVariant(entries), "group cache");
}

} // namespace

namespace {

// Writes a value through the piece-by-piece interface: containers, keys,
// strings, booleans and integers piece by piece, anything else as a value;
// `afterPiece` runs after every piece.
void writePieces(PropertyListWriter &writer, const QVariant &value, const std::function<void()> &afterPiece = {})
{
    // With no callback given, each piece does nothing.
    const auto piece = [&] {
        if (afterPiece)
            afterPiece();
    };
    // Only maps, lists, strings, booleans, Int and LongLong are split into calls. A QVariantHash,
    // a QStringList, other numbers, dates and invalid values go through writer.value, so a single
    // document mixes both paths.
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        writer.beginDict();
        piece();
        const QVariantMap map = value.toMap();
        // A QVariantMap iterates in key order, the same order the whole-value write uses, so the
        // keys come out in matching order.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writer.key(it.key());
            piece();
            writePieces(writer, it.value(), afterPiece);
        }
        writer.endDict();
        break;
    }
    case QMetaType::QVariantList:
        writer.beginArray();
        piece();
        for (const QVariant &item : value.toList())
            writePieces(writer, item, afterPiece);
        writer.endArray();
        break;
    case QMetaType::QString: writer.string(value.toString()); break;
    case QMetaType::Bool: writer.boolean(value.toBool()); break;
    case QMetaType::Int:
    case QMetaType::LongLong: writer.integer(value.toLongLong()); break;
    default: writer.value(value); break;
    }
    // Runs after scalars as well as after each closed container, so a hand-over can fall between
    // any two elements.
    piece();
}

// The same, handing the document on whenever `atLeast` bytes are buffered:
// what was handed on and what finish() gives make the document.
PropertyList::WriteResult writeInPiecesHandedOn(const QVariant &value, qsizetype atLeast)
{
    PropertyListWriter writer;
    QByteArray handedOn;
    // This sink always accepts, collecting every handed-on chunk in order.
    const auto sink = [&handedOn](QByteArrayView bytes) {
        handedOn.append(bytes);
        return true;
    };
    writePieces(writer, value, [&] { writer.drainTo(sink, atLeast); });
    PropertyList::WriteResult rest = writer.finish();
    // On failure the bytes already handed on are not added, so the result holds only what finish
    // returned.
    if (rest.ok())
        rest.data.prepend(handedOn);
    return rest;
}

PropertyList::WriteResult writeInPieces(const QVariant &value)
{
    PropertyListWriter writer;
    writePieces(writer, value);
    return writer.finish();
}

// The whole-value write is the expected result. The pieces are written once with no hand-over,
// then again at each threshold.
void expectPiecesSameAsWhole(const QVariant &value, const std::string &what)
{
    const PropertyList::WriteResult expected = PropertyList::write(value);
    const PropertyList::WriteResult actual = writeInPieces(value);
    EXPECT_EQ(actual.error.toStdString(), expected.error.toStdString()) << what;
    EXPECT_EQ(actual.data.toStdString(), expected.data.toStdString()) << what;
    // Handed on after every piece, or now and then: an empty container
    // open at a hand-over must still close as one empty element.
    for (const qsizetype atLeast : {qsizetype(0), qsizetype(1), qsizetype(45), qsizetype(4096)}) {
        // A threshold of 0 hands on after every piece. Larger thresholds hand on less often, and
        // 4096 keeps most small documents in the buffer until finish.
        const PropertyList::WriteResult handedOn = writeInPiecesHandedOn(value, atLeast);
        EXPECT_EQ(handedOn.error.toStdString(), expected.error.toStdString()) << what << " handed on " << atLeast;
        EXPECT_EQ(handedOn.data.toStdString(), expected.data.toStdString()) << what << " handed on " << atLeast;
    }
}

} // namespace

TEST(PropertyListPieceWriter, GeneratedValuesGiveTheSameBytesAndErrorsAsAWholeValue)
{
    int refused = 0;
    for (quint32 seed = 1; seed <= 3000; ++seed) {
        WriterGenerator generator(seed);
        // An array of values at the top, as the group cache is.
        QVariantList list;
        // n is seed % 4, so a quarter of the list seeds give an empty top-level array.
        const int n = int(seed % 4);
        for (int i = 0; i < n; ++i)
            list.append(generator.value(1));
        // Every fifth seed writes a generated value at the top instead, so scalars and refused
        // values appear at the top level too.
        const QVariant value = seed % 5 == 0 ? generator.value(0) : QVariant(list);
        refused += PropertyList::write(value).ok() ? 0 : 1;
        expectPiecesSameAsWhole(value, "seed " + std::to_string(seed));
        if (HasFailure())
            return;
    }
    EXPECT_GT(refused, 100);
    EXPECT_LT(refused, 2900);
}

TEST(PropertyListPieceWriter, EdgeValuesAndDepth)
{
    // At step i the empty list sits i levels deep. Steps kMaxDepth and kMaxDepth + 1 are refused,
    // and those errors must match the whole-value write.
    QVariant deep = QVariantList{};
    for (int i = 0; i < PropertyList::kMaxDepth + 2; ++i) {
        expectPiecesSameAsWhole(deep, "depth " + std::to_string(i));
        deep = QVariantList{deep};
    }
    // Covers null and empty keys side by side, nested empty containers, an invalid value inside an
    // array, a refused control character in a key, and a value needing escapes next to a refused
    // one. It ends with the smallest qint64 through the integer call.
    const QVariant cases[] = {
        QVariantMap{},
        QVariantList{},
        QVariantMap{{QString(), QString()}, {QStringLiteral(""), QVariantList{}}},
        QVariantList{QVariantMap{}, QVariantList{QVariantMap{}}, QString()},
        QVariantList{QVariant()},
        QVariantMap{{QStringLiteral("a\x01"), true}},
        QVariantMap{{QStringLiteral("a"), QStringLiteral("\r&<>")}, {QStringLiteral("b"), QVariant()}},
        QVariant(std::numeric_limits<qint64>::min()),
    };
    for (const QVariant &value : cases)
        expectPiecesSameAsWhole(value, value.typeName());
}

TEST(PropertyListPieceWriter, MisuseIsAnError)
{
    // The steps use the comma operator to chain several calls in one expression.
    const struct {
        const char *name;
        std::function<void(PropertyListWriter &)> steps;
    } cases[] = {
        {"nothing", [](PropertyListWriter &) {}},
        {"two values", [](PropertyListWriter &w) { w.string(u"a"), w.string(u"b"); }},
        {"open array", [](PropertyListWriter &w) { w.beginArray(); }},
        {"key outside a dict", [](PropertyListWriter &w) { w.beginArray(), w.key(u"a"), w.endArray(); }},
        {"value without key", [](PropertyListWriter &w) { w.beginDict(), w.string(u"a"), w.endDict(); }},
        {"key without value", [](PropertyListWriter &w) { w.beginDict(), w.key(u"a"), w.endDict(); }},
        {"wrong close", [](PropertyListWriter &w) { w.beginDict(), w.endArray(); }},
    };
    // Each sequence is unfinished or out of order. finish must report a failure and give no bytes
    // at all, not a partial document.
    for (const auto &c : cases) {
        PropertyListWriter writer;
        c.steps(writer);
        const PropertyList::WriteResult result = writer.finish();
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.data.isEmpty()) << c.name;
    }
}

namespace {

// A key or string given as a constant element against the same text given
// as a view, at every depth (past the short indentation too) and in and out
// of place; the bytes and the errors are the same.
template <typename Constant, typename Write, typename WriteView>
void expectConstantSameAsView(const Constant &constant, const char *text, Write writeConstant,
                              WriteView writeView)
{
    // Builds the view from the same characters the constant holds, so any byte difference comes
    // from the constant path.
    const QString view = QString::fromLatin1(text);
    // The dict opens at level `depth` inside that many arrays, so every level the limit allows is
    // tried.
    for (int depth = 0; depth < PropertyList::kMaxDepth; ++depth) {
        for (const bool inPlace : {true, false}) {
            PropertyListWriter byConstant, byView;
            for (PropertyListWriter *writer : {&byConstant, &byView}) {
                for (int i = 0; i < depth; ++i)
                    writer->beginArray();
                writer->beginDict();
                // Out of place, a key is already waiting. A constant key then follows a key, and a
                // string case's own key follows it too, so both are misuse.
                if (!inPlace)
                    writer->key(u"before");
            }
            writeConstant(byConstant, constant);
            writeView(byView, view);
            for (PropertyListWriter *writer : {&byConstant, &byView}) {
                // The boolean is added after an in-place key, to give it a value, and after an
                // out-of-place string. It is left out after an in-place string, which already
                // completes its pair, and after an out-of-place key.
                if (inPlace == std::is_same_v<Constant, PropertyListWriter::ConstantKey>)
                    writer->boolean(true); // completes the pair
                writer->endDict();
                for (int i = 0; i < depth; ++i)
                    writer->endArray();
            }
            const PropertyList::WriteResult expected = byView.finish();
            const PropertyList::WriteResult actual = byConstant.finish();
            const std::string what = std::string(text) + " depth " + std::to_string(depth);
            EXPECT_EQ(actual.error.toStdString(), expected.error.toStdString()) << what;
            EXPECT_EQ(actual.data.toStdString(), expected.data.toStdString()) << what;
            // Only the in-place runs form a valid document.
            EXPECT_EQ(actual.ok(), inPlace) << what;
        }
    }
}

} // namespace

TEST(PropertyListPieceWriter, ConstantElementsGiveTheBytesOfTheirText)
{
    // key accepts any argument type, so it calls the constant overload, while keyView always
    // passes a QString.
    const auto key = [](PropertyListWriter &w, const auto &k) { w.key(k); };
    const auto keyView = [](PropertyListWriter &w, const QString &k) { w.key(k); };
    // Inside a dict a value goes after a key: the string cases write one first.
    const auto pairString = [](PropertyListWriter &w, const auto &s) { w.key(u"k"), w.string(s); };
    const auto pairStringView = [](PropertyListWriter &w, const QString &s) { w.key(u"k"), w.string(s); };

    using Key = PropertyListWriter::ConstantKey;
    using Text = PropertyListWriter::ConstantString;
    // The keys include an empty one, quotes and punctuation, and one long enough to go past short
    // cases. None holds &, < or >, so these texts need no escaping.
    static constexpr Key keys[] = {Key("type"), Key(""), Key("groupCacheNo"), Key("willDownloadGroup"),
                                   Key("\"quoted\" 'and' ;#/=?"), Key("a key of thirty-five characters....")};
    // Kept in the same order as keys, so entries pair by index.
    const char *keyTexts[] = {"type", "", "groupCacheNo", "willDownloadGroup", "\"quoted\" 'and' ;#/=?",
                              "a key of thirty-five characters...."};
    for (size_t i = 0; i < std::size(keys); ++i)
        expectConstantSameAsView(keys[i], keyTexts[i], key, keyView);

    // These strings also hold no &, < or >.
    static constexpr Text texts[] = {Text("Buddy"), Text(""), Text("~ !\"'$%()*+,-./:;=?@[\\]^_`{|}"),
                                     Text("a string of thirty characters.")};
    const char *textTexts[] = {"Buddy", "", "~ !\"'$%()*+,-./:;=?@[\\]^_`{|}", "a string of thirty characters."};
    for (size_t i = 0; i < std::size(texts); ++i) {
        expectConstantSameAsView(texts[i], textTexts[i], pairString, pairStringView);
        // Returns at the first failing text to keep the output short.
        if (HasFailure())
            return;
    }
}

TEST(PropertyListPieceWriter, ConstantStringAtTheTopAndTwice)
{
    // At the top level a constant string must give the same document as the whole-value write of
    // the same text.
    static constexpr PropertyListWriter::ConstantString text("Group");
    PropertyListWriter once;
    once.string(text);
    EXPECT_EQ(once.finish().data, PropertyList::write(QStringLiteral("Group")).data);

    PropertyListWriter twice, twiceByView;
    // A second top-level value is misuse. The constant path must give the same error as the view
    // path.
    twice.string(text), twice.string(text);
    twiceByView.string(u"Group"), twiceByView.string(u"Group");
    const PropertyList::WriteResult refused = twice.finish();
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error, twiceByView.finish().error);
}

// Room taken beforehand, too little, none or far too much, changes no byte;
// a document far larger than the first allocation grows across many steps.
TEST(PropertyListPieceWriter, ReservedRoomChangesNothing)
{
    // Seed 77 and 3000 values give one fixed document, far larger than any small first allocation.
    WriterGenerator generator(77);
    QVariantList list;
    for (int i = 0; i < 3000; ++i)
        list.append(generator.value(1));
    const PropertyList::WriteResult expected = writeInPieces(QVariant(list));
    // Negative, zero, tiny and several-megabyte reservations are each compared against a writer
    // that reserved nothing.
    for (const qsizetype room : {qsizetype(-1), qsizetype(0), qsizetype(1), qsizetype(100), qsizetype(1 << 22)}) {
        PropertyListWriter writer;
        writer.reserve(room);
        writePieces(writer, QVariant(list));
        const PropertyList::WriteResult actual = writer.finish();
        EXPECT_EQ(actual.error.toStdString(), expected.error.toStdString()) << room;
        EXPECT_EQ(actual.data.toStdString(), expected.data.toStdString()) << room;
    }
}

TEST(PropertyListPieceWriter, ASinkThatRefusesFailsTheDocument)
{
    PropertyListWriter writer;
    int calls = 0;
    const auto refusing = [&calls](QByteArrayView) {
        ++calls;
        return false;
    };
    writer.beginArray();
    writer.string(QStringLiteral("a"));
    // With no threshold given, the buffered bytes reach the sink here and are refused once.
    EXPECT_FALSE(writer.drainTo(refusing));
    EXPECT_EQ(calls, 1);
    // Nothing more is handed on, and the document reports the failure.
    EXPECT_FALSE(writer.drainTo(refusing));
    EXPECT_EQ(calls, 1);
    // After the refusal further writes report failure and the sink is not called again. finish
    // gives no bytes.
    EXPECT_FALSE(writer.string(QStringLiteral("b")));
    writer.endArray();
    const PropertyList::WriteResult result = writer.finish();
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.data.isEmpty());
}

TEST(PropertyListPieceWriter, NothingIsHandedOnBelowTheThreshold)
{
    PropertyListWriter writer;
    int calls = 0;
    const auto counting = [&calls](QByteArrayView) {
        ++calls;
        return true;
    };
    writer.beginArray();
    // A threshold of 1 << 20 is far above the few buffered bytes, so the sink is never called.
    // finish still returns the complete empty-array document.
    EXPECT_TRUE(writer.drainTo(counting, 1 << 20));
    EXPECT_EQ(calls, 0);
    writer.endArray();
    EXPECT_EQ(writer.finish().data, PropertyList::write(QVariantList{}).data);
}
