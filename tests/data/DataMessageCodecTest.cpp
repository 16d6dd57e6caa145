#include "DataMessageCodec.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDateTime>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Worked out by hand from the format tables: "NuanceSayTextUpdate" while
// NUANCE_audioPlaying has never been set, and "NuanceSettings" with the speaker "ava" and
// the languages "enu" and "ged".
const char* const kSayTextInvalid = "00000000 00000003"
                                    " 00000003 00 57E112E0"
                                    " 00000003 00 801517AA"
                                    " 00000000 01 FFFFFFFF";
const char* const kSettings = "00000000 00000004"
                              " 00000003 00 408EB8F4"
                              " 00000003 00 801517AA"
                              " 0000000A 00 00000006 0061 0076 0061"
                              " 00000009 00 00000002"
                              "   0000000A 00 00000006 0065 006E 0075"
                              "   0000000A 00 00000006 0067 0065 0064";

QByteArray encode(const QVariant& element)
{
    return DataMessageCodec::encodeBody(1, 2, {element});
}

} // namespace

TEST(DataMessageCodec, DecodesHandWrittenBodiesAndBundles)
{
    QVector<DataMessage> messages;
    ASSERT_EQ(DataMessageCodec::decode(hex(kSayTextInvalid), &messages), DataMessageFault::None);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].number, 0x57E112E0u);
    EXPECT_EQ(messages[0].signature, 0x801517AAu);
    ASSERT_EQ(messages[0].elements.size(), 1);
    EXPECT_FALSE(messages[0].elements[0].isValid());

    const QByteArray bundle = hex("00000002 00000002") + hex(kSayTextInvalid) + hex(kSettings);
    ASSERT_EQ(DataMessageCodec::decode(bundle, &messages), DataMessageFault::None);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].number, 0x408EB8F4u);
    EXPECT_EQ(messages[1].elements, (QVector<QVariant>{"ava", QVariantList{"enu", "ged"}}));
}

TEST(DataMessageCodec, EncoderWritesTheHandWrittenBytes)
{
    EXPECT_EQ(DataMessageCodec::encodeBody(0x57E112E0, 0x801517AA, {QVariant()}).toHex(), hex(kSayTextInvalid).toHex());
    EXPECT_EQ(DataMessageCodec::encodeBody(0x408EB8F4, 0x801517AA, {"ava", QVariantList{"enu", "ged"}}).toHex(),
              hex(kSettings).toHex());
}

TEST(DataMessageCodec, ReadsWhatQDataStreamVersion12Writes)
{
    QVariantMap map{{"b", 2}, {"a", QVariantList{1, "x"}}};
    QVariantHash hash{{"k", QVariant(QByteArray("v"))}};
    const QVariant cases[] = {
        true,
        false,
        -7,
        4000000000u,
        Q_INT64_C(-5000000000),
        Q_UINT64_C(18000000000000000000),
        1.5,
        QChar(0x263A),
        QString(),
        QStringLiteral("Grüße"),
        QStringList{"a", "", "c"},
        QByteArray("\x00\x01\xff", 3),
        QByteArray(),
        QVariantList{1, QVariantList{2, 3}, QVariantMap{{"k", "v"}}},
        map,
        hash,
        QDate(2026, 12, 12),
        QTime(23, 59, 59, 999),
        QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC),
        QVariant(),
    };
    for (const QVariant& element : cases) {
        SCOPED_TRACE(element.toString().toStdString() + " " + (element.typeName() ? element.typeName() : "invalid"));
        QVector<DataMessage> messages;
        ASSERT_EQ(DataMessageCodec::decode(encode(element), &messages), DataMessageFault::None);
        ASSERT_EQ(messages.size(), 1);
        const QVariant decoded = messages[0].elements.value(0);
        EXPECT_EQ(decoded.type(), element.type());
        EXPECT_EQ(decoded, element);
    }
}

TEST(DataMessageCodec, RefusesMalformedDatagrams)
{
    QByteArray deep = hex("00000000 00000003 00000003 00 00000001 00000003 00 00000002");
    for (int i = 0; i < DataMessageCodec::kMaxNesting + 1; ++i)
        deep += hex("00000009 00 00000001");
    deep += hex("00000001 00 01");

    struct Case
    {
        const char* label;
        QByteArray datagram;
        DataMessageFault fault;
    };
    const Case cases[] = {
        {"empty", QByteArray(), DataMessageFault::Truncated},
        {"cut in the count", hex("00000000 0000"), DataMessageFault::Truncated},
        {"unknown format", hex("00000001 00000003"), DataMessageFault::UnknownFormat},
        {"one variant", hex("00000000 00000001 00000003 00 00000001"), DataMessageFault::BadCount},
        {"negative count", hex("00000000 FFFFFFFB"), DataMessageFault::BadCount},
        {"count beyond the bytes", hex("00000000 7FFFFFFF 00000003 00 00000001"), DataMessageFault::Truncated},
        {"list count beyond the bytes",
         hex("00000000 00000003 00000003 00 00000001 00000003 00 00000002 00000009 00 FFFFFFF0"),
         DataMessageFault::Truncated},
        {"string longer than the bytes",
         hex("00000000 00000003 00000003 00 00000001 00000003 00 00000002 0000000A 00 7FFFFFFE 0061"),
         DataMessageFault::Truncated},
        {"odd string length",
         hex("00000000 00000003 00000003 00 00000001 00000003 00 00000002 0000000A 00 00000003 006100"),
         DataMessageFault::BadValue},
        {"user type", hex("00000000 00000003 00000003 00 00000001 00000003 00 00000002 0000007F 00 00000004 51506F69"),
         DataMessageFault::UnsupportedType},
        {"message number as text", hex("00000000 00000002 0000000A 00 00000002 0031 00000003 00 00000002"),
         DataMessageFault::BadHeader},
        {"negative 64-bit signature", hex("00000000 00000002 00000003 00 00000001 00000004 00 FFFFFFFFFFFFFFFF"),
         DataMessageFault::BadHeader},
        {"trailing bytes", hex(kSayTextInvalid) + hex("00"), DataMessageFault::TrailingBytes},
        {"bundle of none", hex("00000002 00000000"), DataMessageFault::BadCount},
        {"bundle longer than its bodies", hex("00000002 00000002") + hex(kSayTextInvalid), DataMessageFault::Truncated},
        {"bundle in a bundle", hex("00000002 00000001 00000002 00000001") + hex(kSayTextInvalid),
         DataMessageFault::UnknownFormat},
        {"nested too deeply", deep, DataMessageFault::BadValue},
        {"oversized", QByteArray(DataMessageCodec::kMaxDatagramBytes + 1, '\0'), DataMessageFault::Oversized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QVector<DataMessage> messages{DataMessage{}};
        EXPECT_EQ(DataMessageCodec::decode(c.datagram, &messages), c.fault);
        EXPECT_TRUE(messages.isEmpty());
    }
}

TEST(DataMessageCodec, EveryTruncationOfAGoodBundleIsRefused)
{
    const QByteArray bundle = hex("00000002 00000002") + hex(kSayTextInvalid) + hex(kSettings);
    for (int size = 0; size < bundle.size(); ++size) {
        QVector<DataMessage> messages;
        EXPECT_NE(DataMessageCodec::decode(bundle.left(size), &messages), DataMessageFault::None) << size;
        EXPECT_TRUE(messages.isEmpty());
    }
}
