#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// Instantiated in HelmUtils, whose other symbols are hidden: the typed layer stays visible.
#pragma GCC visibility push(default)

// Text forms of list and map values, e.g. [1,[2,3],{k:v}] and {a:[1,x],b:2}. Map keys come
// in ascending order; nothing is quoted or escaped.
class DataValueStringUtils
{
public:
    static QString toString(const QList<QVariant>& list)
    {
        QString text(QLatin1Char('['));
        for (int i = 0; i < list.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            text += elementText(list.at(i));
        }
        text += QLatin1Char(']');
        return text;
    }

    static QString toString(const QMap<QString, QVariant>& map)
    {
        QString text(QLatin1Char('{'));
        bool first = true;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                text += QLatin1Char(',');
            first = false;
            text += it.key();
            text += QLatin1Char(':');
            text += elementText(it.value());
        }
        text += QLatin1Char('}');
        return text;
    }

private:
    static QString elementText(const QVariant& element)
    {
        if (element.canConvert(QVariant::Map))
            return toString(element.toMap());
        if (element.canConvert(QVariant::List))
            return toString(element.toList());
        return element.toString();
    }
};

#pragma GCC visibility pop
