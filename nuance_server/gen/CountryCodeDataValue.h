#pragma once

// Generated from the Vehicle service description. Do not edit.

#include "VehicleEnums.h"

#include "DataValue"

struct CountryCodeDataValueDataHolder : DataValueEnumHolder<Vehicle::CountryCode, CountryCodeNameMap, CountryCodeTypeName>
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
