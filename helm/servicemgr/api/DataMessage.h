#pragma once

#include <QVariant>
#include <QVector>

// One decoded data-message body: message number, signature number of the sender's service
// description, and the elements that follow them.
struct DataMessage
{
    quint32 number = 0;
    quint32 signature = 0;
    QVector<QVariant> elements;
};
