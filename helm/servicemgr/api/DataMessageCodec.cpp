#include "DataMessageCodec.h"

#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace {

// Variant type numbers as QDataStream version 12 writes them.
enum WireType : quint32 {
    WireInvalid = 0,
    WireBool = 1,
    WireInt = 2,
    WireUInt = 3,
    WireLongLong = 4,
    WireULongLong = 5,
    WireDouble = 6,
    WireChar = 7,
    WireMap = 8,
    WireList = 9,
    WireString = 10,
    WireStringList = 11,
    WireByteArray = 12,
    WireDate = 14,
    WireTime = 15,
    WireDateTime = 16,
    WireHash = 28,
};

// The stream format of Qt 4.6 to 4.8, which the vehicle's services read and write.
constexpr int kStreamVersion = QDataStream::Qt_4_8;
static_assert(kStreamVersion == 12, "data messages are written in stream version 12");

constexpr quint32 kNullLength = 0xffffffffu;
constexpr qint32 kBodyFormat = 0;
constexpr qint32 kBundleFormat = 2;
// Smallest encoding of one variant: type number and null flag.
constexpr int kMinVariantBytes = 5;
// Smallest body: format, count, and two variants.
constexpr int kMinBodyBytes = 8 + 2 * kMinVariantBytes;
constexpr int kMillisecondsPerDay = 86400000;

class Reader
{
public:
    Reader(const char* data, int size)
        : mPos(reinterpret_cast<const uchar*>(data))
        , mEnd(mPos + size)
    {
    }

    DataMessageFault fault() const { return mFault; }
    bool ok() const { return mFault == DataMessageFault::None; }
    bool atEnd() const { return mPos == mEnd; }
    qint64 remaining() const { return mEnd - mPos; }

    void fail(DataMessageFault fault)
    {
        if (mFault == DataMessageFault::None)
            mFault = fault;
    }

    template <typename T>
    T number()
    {
        if (!ok() || remaining() < qint64(sizeof(T))) {
            fail(DataMessageFault::Truncated);
            return T();
        }
        const T value = qFromBigEndian<T>(mPos);
        mPos += sizeof(T);
        return value;
    }

    double real()
    {
        const quint64 bits = number<quint64>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A count of items that each take at least `minBytes`: more than the bytes left could
    // hold is a truncated datagram, whatever the count says.
    int count(int minBytes)
    {
        const quint32 n = number<quint32>();
        if (ok() && qint64(n) * minBytes > remaining()) {
            fail(DataMessageFault::Truncated);
            return 0;
        }
        return int(n);
    }

    QString string()
    {
        const quint32 bytes = number<quint32>();
        if (!ok() || bytes == kNullLength)
            return QString();
        if (bytes & 1u) {
            fail(DataMessageFault::BadValue);
            return QString();
        }
        if (qint64(bytes) > remaining()) {
            fail(DataMessageFault::Truncated);
            return QString();
        }
        const int length = int(bytes / 2);
        QString text(length, Qt::Uninitialized);
        QChar* out = text.data();
        for (int i = 0; i < length; ++i)
            out[i] = QChar(qFromBigEndian<quint16>(mPos + 2 * i));
        mPos += bytes;
        return text;
    }

    QByteArray byteArray()
    {
        const quint32 bytes = number<quint32>();
        if (!ok() || bytes == kNullLength)
            return QByteArray();
        if (qint64(bytes) > remaining()) {
            fail(DataMessageFault::Truncated);
            return QByteArray();
        }
        QByteArray data(reinterpret_cast<const char*>(mPos), int(bytes));
        mPos += bytes;
        return data;
    }

    QDate date()
    {
        const quint32 julianDay = number<quint32>();
        return julianDay == 0 ? QDate() : QDate::fromJulianDay(julianDay);
    }

    QTime time()
    {
        const quint32 ms = number<quint32>();
        return ms < quint32(kMillisecondsPerDay) ? QTime::fromMSecsSinceStartOfDay(int(ms)) : QTime();
    }

    QVariant variant(int depth)
    {
        const quint32 type = number<quint32>();
        number<qint8>(); // null flag: the value itself tells
        if (!ok())
            return QVariant();
        switch (type) {
        case WireInvalid:
            string(); // version 12 writes an empty string behind an invalid variant
            return QVariant();
        case WireBool:
            return QVariant(number<qint8>() != 0);
        case WireInt:
            return QVariant(number<qint32>());
        case WireUInt:
            return QVariant(number<quint32>());
        case WireLongLong:
            return QVariant(number<qint64>());
        case WireULongLong:
            return QVariant(number<quint64>());
        case WireDouble:
            return QVariant(real());
        case WireChar:
            return QVariant(QChar(number<quint16>()));
        case WireString:
            return QVariant(string());
        case WireByteArray:
            return QVariant(byteArray());
        case WireDate:
            return QVariant(date());
        case WireTime:
            return QVariant(time());
        case WireDateTime:
            return dateTime();
        case WireStringList:
            return stringList();
        case WireList:
        case WireMap:
        case WireHash:
            return container(type, depth);
        default:
            fail(DataMessageFault::UnsupportedType);
            return QVariant();
        }
    }

private:
    QVariant dateTime()
    {
        const QDate day = date();
        const QTime clock = time();
        const qint8 timeSpec = number<qint8>();
        // Version 12 stores the time in UTC and says whether it was local time.
        QDateTime value(day, clock, Qt::UTC);
        if (timeSpec == 0)
            value = value.toLocalTime();
        return QVariant(value);
    }

    QVariant stringList()
    {
        const int n = count(4);
        QStringList list;
        list.reserve(n);
        for (int i = 0; i < n && ok(); ++i)
            list.append(string());
        return QVariant(list);
    }

    QVariant container(quint32 type, int depth)
    {
        if (depth >= DataMessageCodec::kMaxNesting) {
            fail(DataMessageFault::BadValue);
            return QVariant();
        }
        if (type == WireList) {
            const int n = count(kMinVariantBytes);
            QVariantList list;
            list.reserve(n);
            for (int i = 0; i < n && ok(); ++i)
                list.append(variant(depth + 1));
            return QVariant(list);
        }
        const int n = count(4 + kMinVariantBytes);
        QVariantMap map;
        QVariantHash hash;
        for (int i = 0; i < n && ok(); ++i) {
            const QString key = string();
            const QVariant value = variant(depth + 1);
            if (type == WireMap)
                map.insert(key, value);
            else
                hash.insert(key, value);
        }
        return type == WireMap ? QVariant(map) : QVariant(hash);
    }

    const uchar* mPos;
    const uchar* mEnd;
    DataMessageFault mFault = DataMessageFault::None;
};

bool headerNumber(const QVariant& variant, quint32* out)
{
    switch (variant.type()) {
    case QVariant::UInt:
        *out = variant.toUInt();
        return true;
    case QVariant::Int:
        // A sender that writes the number signed still means the same 32 bits.
        *out = quint32(variant.toInt());
        return true;
    case QVariant::LongLong:
    case QVariant::ULongLong: {
        const qulonglong value = variant.toULongLong();
        if (value > 0xffffffffull || (variant.type() == QVariant::LongLong && variant.toLongLong() < 0))
            return false;
        *out = quint32(value);
        return true;
    }
    default:
        return false;
    }
}

void readBody(Reader& reader, DataMessage* message)
{
    const qint32 n = reader.number<qint32>();
    if (!reader.ok())
        return;
    if (n < 2) {
        reader.fail(DataMessageFault::BadCount);
        return;
    }
    if (qint64(n) * kMinVariantBytes > reader.remaining()) {
        reader.fail(DataMessageFault::Truncated);
        return;
    }
    const QVariant number = reader.variant(0);
    const QVariant signature = reader.variant(0);
    if (!reader.ok())
        return;
    if (!headerNumber(number, &message->number) || !headerNumber(signature, &message->signature)) {
        reader.fail(DataMessageFault::BadHeader);
        return;
    }
    message->elements.reserve(n - 2);
    for (int i = 2; i < n && reader.ok(); ++i)
        message->elements.append(reader.variant(0));
}

} // namespace

DataMessageFault DataMessageCodec::decode(const QByteArray& datagram, QVector<DataMessage>* messages)
{
    messages->clear();
    if (datagram.size() > kMaxDatagramBytes)
        return DataMessageFault::Oversized;
    Reader reader(datagram.constData(), datagram.size());
    const qint32 format = reader.number<qint32>();
    if (!reader.ok())
        return reader.fault();

    if (format == kBodyFormat) {
        messages->resize(1);
        readBody(reader, &(*messages)[0]);
    } else if (format == kBundleFormat) {
        const qint32 count = reader.number<qint32>();
        if (reader.ok() && count < 1)
            reader.fail(DataMessageFault::BadCount);
        else if (reader.ok() && qint64(count) * kMinBodyBytes > reader.remaining())
            reader.fail(DataMessageFault::Truncated);
        if (reader.ok())
            messages->resize(count);
        for (int i = 0; i < count && reader.ok(); ++i) {
            const qint32 inner = reader.number<qint32>();
            if (reader.ok() && inner != kBodyFormat)
                reader.fail(DataMessageFault::UnknownFormat);
            if (reader.ok())
                readBody(reader, &(*messages)[i]);
        }
    } else {
        reader.fail(DataMessageFault::UnknownFormat);
    }
    if (reader.ok() && !reader.atEnd())
        reader.fail(DataMessageFault::TrailingBytes);
    if (!reader.ok())
        messages->clear();
    return reader.fault();
}

QString DataMessageCodec::faultText(DataMessageFault fault)
{
    switch (fault) {
    case DataMessageFault::None:
        return QStringLiteral("no fault");
    case DataMessageFault::Truncated:
        return QStringLiteral("truncated");
    case DataMessageFault::Oversized:
        return QStringLiteral("oversized");
    case DataMessageFault::UnknownFormat:
        return QStringLiteral("unknown format");
    case DataMessageFault::BadCount:
        return QStringLiteral("bad element or body count");
    case DataMessageFault::BadHeader:
        return QStringLiteral("message or signature number is not an unsigned number");
    case DataMessageFault::UnsupportedType:
        return QStringLiteral("unsupported variant type");
    case DataMessageFault::BadValue:
        return QStringLiteral("malformed value");
    case DataMessageFault::TrailingBytes:
        return QStringLiteral("bytes after the last body");
    }
    return QStringLiteral("unknown fault");
}

void DataMessageCodec::prepareStream(QDataStream& stream)
{
    stream.setVersion(kStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
}

void DataMessageCodec::writeBody(QDataStream& stream, quint32 number, quint32 signature,
                                 const QVector<QVariant>& elements)
{
    stream << qint32(kBodyFormat) << qint32(elements.size() + 2) << QVariant(number) << QVariant(signature);
    for (const QVariant& element : elements)
        stream << element;
}

void DataMessageCodec::writeBundleHeader(QDataStream& stream, int count)
{
    stream << qint32(kBundleFormat) << qint32(count);
}

QByteArray DataMessageCodec::encodeBody(quint32 number, quint32 signature, const QVector<QVariant>& elements)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    prepareStream(stream);
    writeBody(stream, number, signature, elements);
    return bytes;
}

QByteArray DataMessageCodec::encodeBundle(const QVector<DataMessage>& messages)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    prepareStream(stream);
    writeBundleHeader(stream, messages.size());
    for (const DataMessage& message : messages)
        writeBody(stream, message.number, message.signature, message.elements);
    return bytes;
}
