#include "VoiceCatalog.h"

#include "KeyValueLine.h"

#include <cstring>

namespace ve {

VoiceCatalog::VoiceCatalog(Heap heap)
    : m_names(HeapAllocator<HeapString>(heap))
{
}

void VoiceCatalog::parse(const char* headerText)
{
    m_names.clear();
    if (!headerText)
        return;
    const HeapAllocator<char> allocator(m_names.get_allocator());
    forEachKeyValue(headerText, std::strlen(headerText), [&](std::string_view key, std::string_view value) {
        if (key == "voice" && !value.empty() && !contains(value))
            m_names.emplace_back(value.data(), value.size(), allocator);
    });
}

bool VoiceCatalog::contains(std::string_view name) const
{
    for (const HeapString& known : m_names) {
        if (std::string_view(known) == name)
            return true;
    }
    return false;
}

} // namespace ve
