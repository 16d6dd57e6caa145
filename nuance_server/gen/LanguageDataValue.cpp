// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.

#include "LanguageDataValue.h"

template class TypedDataValue<LanguageDataValueDataHolder>;

void LanguageDataValue::broadcastChange()
{
    emit valueChanged(this);
    emit LanguageDataValueChanged(this);
}

QString LanguageDataValue::toStringNoLock() const
{
    if (!isValidNoLock())
        return QString::fromLatin1(DataValue::kInvalid);
    return NameForEnum(LanguageNameMap, int(valueNoLock()));
}
