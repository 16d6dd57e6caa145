#pragma once

// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.

#include "CenterDisplayServiceEnums.h"

#include "DataValue"

struct LanguageDataValueDataHolder
    : DataValueEnumHolder<CenterDisplayService::Language, LanguageNameMap, LanguageTypeName>
{
};

extern template class TypedDataValue<LanguageDataValueDataHolder>;

class LanguageDataValue : public TypedDataValue<LanguageDataValueDataHolder>
{
    Q_OBJECT

public:
    using TypedDataValue::TypedDataValue;

    void broadcastChange() override;
    QString toStringNoLock() const override;

signals:
    void LanguageDataValueChanged(LanguageDataValue* value);
};
