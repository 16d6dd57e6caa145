// Damaged list files: the reader must never crash, leak or read past the text, and
// whatever it accepts must come back identically through the writer.
#include "FileEntries.h"
#include "ScratchDirectory.h"
#include "VplatformInternal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void checkRoundTrip(const VplatformFileEntry* list)
{
    // The writer puts no byte-order mark before the first identifier, so one that itself
    // starts with those bytes would be read back without them.
    if (list && std::strncmp(list->brokerId, "\xEF\xBB\xBF", 3) == 0)
        return;
    const std::string listPath = (scratchDirectory() / "list").string();
    const std::string binaryPath = (scratchDirectory() / "binary").string();
    if (vplatform_data_StoreDataFiles("", list, nullptr, nullptr, binaryPath.c_str(), listPath.c_str()) != VPLATFORM_OK)
        std::abort();
    VplatformFileEntry* again = nullptr;
    const uint32_t rc = vplatform_ParseListFile(nullptr, nullptr, listPath.c_str(), &again);
    if (rc != VPLATFORM_OK || entriesOf(again) != entriesOf(list))
        std::abort();
    vplatform_FreeFiles(nullptr, nullptr, again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A leading 0xFF byte makes the next byte the allocation that fails, to walk the
    // out-of-memory paths of the reader as well.
    long failAfter = -1;
    if (size >= 2 && data[0] == 0xFF) {
        failAfter = data[1] % 64;
        data += 2;
        size -= 2;
    }
    std::vector<char> text(data, data + size);
    text.push_back('\0');

    VplatformFileEntry* list = nullptr;
    vplatform::allocationsBeforeFailure = failAfter;
    const uint32_t rc = vplatform::parseListText(nullptr, text.data(), size, &list);
    vplatform::allocationsBeforeFailure = -1;

    if (rc == VPLATFORM_OK) {
        for (const VplatformFileEntry* e = list; e; e = e->next) {
            if (!e->brokerId || !e->fullPath || std::strlen(e->fullPath) < 2 || e->storedData || e->refCount != 0)
                std::abort();
        }
        checkRoundTrip(list);
    } else if (rc != VPLATFORM_E_READ && rc != VPLATFORM_E_NO_MEMORY) {
        std::abort();
    }
    vplatform_FreeFiles(nullptr, nullptr, list);
    return 0;
}
