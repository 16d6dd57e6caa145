// Hand-maintained in the shape generated for the Vehicle description: see README.md.

#include "CountryCodeDataValue.h"

template class TypedDataValue<CountryCodeDataValueDataHolder>;

void CountryCodeDataValue::broadcastChange()
{
    emit valueChanged(this);
    emit CountryCodeDataValueChanged(this);
}

QString CountryCodeDataValue::toStringNoLock() const
{
    if (!isValidNoLock())
        return QString::fromLatin1(DataValue::kInvalid);
    return NameForEnum(CountryCodeNameMap, int(valueNoLock()));
}
