#pragma once

// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "VehicleEnums.h"

#include "DataValue"

struct CountryCodeDataValueDataHolder
    : DataValueEnumHolder<Vehicle::CountryCode, CountryCodeNameMap, CountryCodeTypeName>
{
};

extern template class TypedDataValue<CountryCodeDataValueDataHolder>;

class CountryCodeDataValue : public TypedDataValue<CountryCodeDataValueDataHolder>
{
    Q_OBJECT

public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
    QString toStringNoLock() const override;

signals:
    void CountryCodeDataValueChanged(CountryCodeDataValue* value);
};
