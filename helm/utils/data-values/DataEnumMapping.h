#pragma once

#include "HelmUtilsExport.h"

#include <QString>

// One entry of an enumeration's name table. A table lists its enumerators in the order of
// the service description and ends with {0, nullptr}.
struct HELM_UTILS_EXPORT DataEnumMapping
{
    int value;
    const char* name;
};

// The listed value of `name`, or `defaultValue` when the table does not list it. A name
// qualified with the enumeration's type name ("Language::French") is found too.
HELM_UTILS_EXPORT int EnumForName(const DataEnumMapping* table, const QString& name, const QString& typeName,
                                  int defaultValue);

// The name of the first entry listing `value`; a value the table does not list gives its
// decimal digits, so that the text reads back to the same value.
HELM_UTILS_EXPORT QString NameForEnum(const DataEnumMapping* table, int value);
