#include "LocationCoordinate.h"

#include <QStringList>
#include <QVariantList>

#include <cmath>

namespace {

bool toDegrees(const QVariant& part, double limit, double* out)
{
    bool ok = false;
    const double value = part.type() == QVariant::String ? part.toString().trimmed().toDouble(&ok) : part.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > limit)
        return false;
    *out = value;
    return true;
}

} // namespace

LocationCoordinate::LocationCoordinate(double latitude, double longitude)
    : mLatitude(latitude)
    , mLongitude(longitude)
{
}

LocationCoordinate::LocationCoordinate(const QVariant& variant)
{
    setFromVariant(variant);
}

bool LocationCoordinate::setFromVariant(const QVariant& variant)
{
    QVariantList parts;
    if (variant.type() == QVariant::List) {
        parts = variant.toList();
    } else if (variant.type() == QVariant::String) {
        const QStringList texts = variant.toString().split(QLatin1Char(','));
        for (const QString& text : texts)
            parts.append(text);
    } else {
        return false;
    }
    double latitude = 0.0;
    double longitude = 0.0;
    if (parts.size() != 2 || !toDegrees(parts.at(0), 90.0, &latitude) || !toDegrees(parts.at(1), 180.0, &longitude))
        return false;
    mLatitude = latitude;
    mLongitude = longitude;
    return true;
}

QVariant LocationCoordinate::variant() const
{
    return QVariantList{mLatitude, mLongitude};
}

QString LocationCoordinate::toString() const
{
    return QStringLiteral("%1,%2").arg(mLatitude, 0, 'f', 6).arg(mLongitude, 0, 'f', 6);
}
