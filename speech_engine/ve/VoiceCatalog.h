#pragma once

#include "HeapAllocator.h"

#include <string_view>

namespace ve {

// The voices the broker's header text lists. The header text is every language
// folder's .hdr file run together; each names its voices on lines of the form
// "voice=<name>". Blank lines, "#" comments and other keys are skipped.
class VoiceCatalog
{
public:
    explicit VoiceCatalog(Heap heap);

    void parse(const char* headerText);
    bool contains(std::string_view name) const;
    size_t size() const { return m_names.size(); }

private:
    HeapVector<HeapString> m_names;
};

} // namespace ve
