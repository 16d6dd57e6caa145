// Text conversion, path joining and broker identifiers. Platform text is UTF-8 in 8-bit
// bytes, so conversions are plain copies.
#include "vplatform.h"

#include <cstring>

namespace {

uint32_t copyText(char** out, const char* text, void* heap)
{
    if (!out)
        return VPLATFORM_E_INVALID_ARG;
    *out = nullptr;
    if (!text)
        return VPLATFORM_E_NULL_STRING;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(vplatform_heap_Calloc(heap, length + 1, 1));
    if (!copy)
        return VPLATFORM_E_NO_MEMORY;
    std::memcpy(copy, text, length);
    *out = copy;
    return VPLATFORM_OK;
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

extern "C" {

uint32_t vplatform_UTF8_to_PLATFORM_TCHAR(char** out, const char* text, void* heap)
{
    return copyText(out, text, heap);
}

uint32_t vplatform_PLATFORM_TCHAR_to_UTF8(char** out, const char* text, void* heap)
{
    return copyText(out, text, heap);
}

char* vplatform_CopyToChar(void* heap, const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(vplatform_heap_Malloc(heap, length + 1));
    if (!copy)
        return nullptr;
    for (size_t i = 0; i <= length; ++i) {
        const char c = text[i];
        copy[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return copy;
}

char* vplatform_CombinePath(void* heap, const char* directory, const char* name)
{
    if (!directory || !name)
        return nullptr;
    const size_t dirLength = std::strlen(directory);
    const size_t nameLength = std::strlen(name);
    auto* path = static_cast<char*>(vplatform_heap_Malloc(heap, dirLength + nameLength + 2));
    if (!path)
        return nullptr;
    std::memcpy(path, directory, dirLength);
    size_t at = dirLength;
    // An empty directory joins to the bare name instead of reading before the string.
    if (dirLength > 0 && !isSeparator(directory[dirLength - 1]))
        path[at++] = '/';
    std::memcpy(path + at, name, nameLength + 1);
    return path;
}

uint32_t vplatform_data_BuildBrokerIdFromFilename(char* out, const char* fileName)
{
    if (!out || !fileName)
        return VPLATFORM_E_INVALID_ARG;
    size_t i = 0;
    for (; fileName[i] != '\0' && fileName[i] != '.'; ++i)
        out[i] = fileName[i] == '_' ? '/' : fileName[i];
    out[i] = '\0';
    return VPLATFORM_OK;
}

char* vplatform_BuildBrokerIdFromFullPath(void* heap, const char* fullPath)
{
    if (!fullPath)
        return nullptr;
    const char* name = fullPath;
    for (const char* p = fullPath; *p; ++p) {
        if (isSeparator(*p))
            name = p + 1;
    }
    char* id = vplatform_CopyToChar(heap, name);
    if (id)
        vplatform_data_BuildBrokerIdFromFilename(id, id);
    return id;
}

uint32_t vplatform_data_BuildFilenameFromBrokerId(char* out, const char* brokerId)
{
    if (!out || !brokerId)
        return VPLATFORM_E_INVALID_ARG;
    size_t i = 0;
    for (; brokerId[i] != '\0'; ++i) {
        const char c = brokerId[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out[i] = c;
        else if (c == '/')
            out[i] = '_';
        else
            out[i] = '-';
    }
    std::memcpy(out + i, ".dat", 5);
    return VPLATFORM_OK;
}

} // extern "C"
