// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.

#include "MountStatusDataValue.h"

template class TypedDataValue<MountStatusDataValueDataHolder>;

void MountStatusDataValue::broadcastChange()
{
    emit valueChanged(this);
    emit MountStatusDataValueChanged(this);
}

QString MountStatusDataValue::toStringNoLock() const
{
    if (!isValidNoLock())
        return QString::fromLatin1(DataValue::kInvalid);
    return NameForEnum(MountStatusNameMap, int(valueNoLock()));
}
