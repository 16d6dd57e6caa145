#pragma once

#include "vplatform.h"

#include <string>
#include <utility>
#include <vector>

// A file list as identifier and path pairs, in list order: what two lists must agree on.
using FileEntries = std::vector<std::pair<std::string, std::string>>;

inline FileEntries entriesOf(const VplatformFileEntry* list)
{
    FileEntries out;
    for (; list; list = list->next)
        out.emplace_back(list->brokerId, list->fullPath);
    return out;
}
