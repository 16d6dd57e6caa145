#pragma once

// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.

#include "CenterDisplayServiceEnums.h"

#include "DataValue"

struct MountStatusDataValueDataHolder
    : DataValueEnumHolder<CenterDisplayService::MountStatus, MountStatusNameMap, MountStatusTypeName>
{
};

extern template class TypedDataValue<MountStatusDataValueDataHolder>;

class MountStatusDataValue : public TypedDataValue<MountStatusDataValueDataHolder>
{
    Q_OBJECT

public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
    QString toStringNoLock() const override;

signals:
    void MountStatusDataValueChanged(MountStatusDataValue* value);
};
