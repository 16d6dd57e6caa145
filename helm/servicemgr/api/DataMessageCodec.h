#pragma once

#include "HelmServiceMgrExport.h"

#include "DataMessage.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class QDataStream;

// Kinds of undecodable datagram.
enum class DataMessageFault {
    None,
    Truncated,       // ends inside a header, a variant or a body
    Oversized,       // larger than one UDP datagram can be
    UnknownFormat,   // neither a body (qint32 0) nor a bundle (qint32 2)
    BadCount,        // element or body count out of range
    BadHeader,       // message or signature number is not a 32-bit unsigned number
    UnsupportedType, // a variant type that data messages do not carry
    BadValue,        // a malformed string, or data nested too deeply
    TrailingBytes,   // bytes left after the last body
};

// The data-message wire format: QDataStream version 12 (Qt 4.8), big-endian.
//   body:   qint32 0, qint32 n, then n QVariants: message number (uint), signature (uint),
//           and the n - 2 elements;
//   bundle: qint32 2, qint32 count, then count bodies.
// The decoder reads the variant encoding itself, so that no hostile datagram can make Qt
// allocate by a count it has not checked against the bytes that are there. It takes the
// variant types a data value can hold (invalid, bool, the integers, double, char, string,
// string list, byte array, list, map, hash, date, time, date-time).
class HELM_SERVICEMGR_EXPORT DataMessageCodec
{
public:
    static constexpr int kMaxDatagramBytes = 65507;
    static constexpr int kMaxNesting = 16;

    // All bodies of `datagram`, or the fault that stops it; on a fault `messages` is left
    // empty.
    static DataMessageFault decode(const QByteArray& datagram, QVector<DataMessage>* messages);
    static QString faultText(DataMessageFault fault);

    // Sets a stream up for the bodies and bundles written below: every writer of data
    // messages calls it, so that the stream version and byte order are known in one place.
    static void prepareStream(QDataStream& stream);
    // Appends one body to a stream set up by prepareStream().
    static void writeBody(QDataStream& stream, quint32 number, quint32 signature, const QVector<QVariant>& elements);
    // Appends the head of a bundle of `count` bodies; the caller appends the bodies.
    static void writeBundleHeader(QDataStream& stream, int count);
    static QByteArray encodeBody(quint32 number, quint32 signature, const QVector<QVariant>& elements);
    static QByteArray encodeBundle(const QVector<DataMessage>& messages);
};
