#pragma once

#include "HelmUtilsExport.h"

#include <QString>
#include <QVariant>

// A position on the earth in degrees (WGS 84). It is its own data-value holder: the
// static members below are what TypedDataValue asks of a holder.
//
// As a variant it is a list of two doubles, latitude then longitude. It is read from such
// a list (numbers or numeric texts) or from the text "latitude,longitude"; a latitude
// outside [-90, 90], a longitude outside [-180, 180] or a number that is not finite is
// refused.
class HELM_UTILS_EXPORT LocationCoordinate
{
public:
    using ValueType = LocationCoordinate;
    static constexpr int kVariantType = QVariant::List;

    LocationCoordinate() = default;
    LocationCoordinate(double latitude, double longitude);
    explicit LocationCoordinate(const QVariant& variant);

    bool setFromVariant(const QVariant& variant);
    QVariant variant() const;
    // "latitude,longitude" with six decimals each.
    QString toString() const;

    double latitude() const { return mLatitude; }
    double longitude() const { return mLongitude; }

    bool operator==(const LocationCoordinate& other) const
    {
        return mLatitude == other.mLatitude && mLongitude == other.mLongitude;
    }
    bool operator!=(const LocationCoordinate& other) const { return !(*this == other); }

    // Holder interface.
    static LocationCoordinate emptyValue() { return LocationCoordinate(); }
    static bool fromVariant(const QVariant& variant, LocationCoordinate* out) { return out->setFromVariant(variant); }
    static QVariant toVariant(const LocationCoordinate& value) { return value.variant(); }
    static QString toText(const LocationCoordinate& value) { return value.toString(); }

private:
    double mLatitude = 0.0;
    double mLongitude = 0.0;
};
