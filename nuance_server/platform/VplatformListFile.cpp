// The broker's two cache files: the list file (one "identifier<blanks>path" line per
// entry) and the binary broker file (the collected header text, unterminated).
//
// An empty list file, or one holding nothing but a byte-order mark or blanks, lists no
// entries: the writer itself produces an empty file for an empty broker, and reading it
// back must give the same broker.
#include "VplatformInternal.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Reads a whole file into a NUL-terminated heap buffer; *length excludes the terminator.
uint32_t readWholeFile(void* heap, const char* path, char** text, size_t* length)
{
    void* file = nullptr;
    uint32_t rc = vplatform_file_Open(nullptr, heap, path, "rb", &file);
    if (rc != VPLATFORM_OK)
        return rc;
    const size_t size = vplatform_file_GetSize(file);
    auto* buffer = static_cast<char*>(vplatform_heap_Malloc(heap, size + 1));
    if (!buffer) {
        vplatform_file_Close(file);
        return VPLATFORM_E_NO_MEMORY;
    }
    const size_t read = size ? vplatform_file_Read(buffer, 1, size, file) : 0;
    vplatform_file_Close(file);
    if (read != size) {
        vplatform_heap_Free(heap, buffer);
        return VPLATFORM_E_READ;
    }
    buffer[size] = '\0';
    *text = buffer;
    *length = size;
    return VPLATFORM_OK;
}

uint32_t writeAll(void* file, const char* bytes, size_t length)
{
    if (length == 0)
        return VPLATFORM_OK;
    return vplatform_file_Write(bytes, 1, length, file) == length ? VPLATFORM_OK : VPLATFORM_E_WRITE;
}

uint32_t writeHeaderFile(void* heap, const char* path, const char* headerText)
{
    void* file = nullptr;
    uint32_t rc = vplatform_file_Open(nullptr, heap, path, "wb", &file);
    if (rc != VPLATFORM_OK)
        return rc;
    rc = headerText ? writeAll(file, headerText, std::strlen(headerText)) : VPLATFORM_OK;
    const uint32_t closed = vplatform_file_Close(file);
    return rc != VPLATFORM_OK ? rc : closed;
}

uint32_t writeListLine(void* heap, void* file, const VplatformFileEntry* entry)
{
    const char* id = entry->brokerId ? entry->brokerId : "";
    const char* path = entry->fullPath ? entry->fullPath : "";
    const size_t idLength = std::strlen(id);
    const size_t pathLength = std::strlen(path);
    const size_t length = idLength + 1 + pathLength + 2;
    auto* line = static_cast<char*>(vplatform_heap_Malloc(heap, length));
    if (!line)
        return VPLATFORM_E_NO_MEMORY;
    std::memcpy(line, id, idLength);
    line[idLength] = '\t';
    std::memcpy(line + idLength + 1, path, pathLength);
    line[length - 2] = '\r';
    line[length - 1] = '\n';
    const uint32_t rc = writeAll(file, line, length);
    vplatform_heap_Free(heap, line);
    return rc;
}

uint32_t writeListFile(void* heap, const char* path, const VplatformFileEntry* list)
{
    void* file = nullptr;
    uint32_t rc = vplatform_file_Open(nullptr, heap, path, "wb", &file);
    if (rc != VPLATFORM_OK)
        return rc;
    for (const VplatformFileEntry* entry = list; entry && rc == VPLATFORM_OK; entry = entry->next)
        rc = writeListLine(heap, file, entry);
    const uint32_t closed = vplatform_file_Close(file);
    return rc != VPLATFORM_OK ? rc : closed;
}

} // namespace

uint32_t vplatform::parseListText(void* heap, const char* text, size_t length, VplatformFileEntry** list)
{
    if (!text || !list)
        return VPLATFORM_E_INVALID_ARG;
    // The mark belongs to no line, so a file of just a mark counts as empty.
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    const size_t count = vplatform_list_CountEntries(text, length);
    VplatformFileEntry** link = list;
    while (*link)
        link = &(*link)->next;
    const char* cursor = text;
    uint32_t rc = VPLATFORM_OK;
    for (size_t i = 0; i < count && rc == VPLATFORM_OK; ++i) {
        auto* entry = static_cast<VplatformFileEntry*>(vplatform_heap_Calloc(heap, 1, sizeof(VplatformFileEntry)));
        if (!entry)
            return VPLATFORM_E_NO_MEMORY;
        *link = entry;
        link = &entry->next;
        rc = vplatform_list_GetEntry(heap, &cursor, entry);
    }
    return rc;
}

extern "C" {

size_t vplatform_list_CountEntries(const char* text, size_t length)
{
    if (!text)
        return 0;
    size_t lineFeeds = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n')
            ++lineFeeds;
    }
    size_t last = length;
    while (last > 0 && isBlank(text[last - 1]))
        --last;
    // Nothing but blanks: no line at all.
    if (last == 0)
        return lineFeeds;
    return text[last - 1] == '\n' ? lineFeeds : lineFeeds + 1;
}

uint32_t vplatform_list_GetEntry(void* heap, const char** cursor, VplatformFileEntry* entry)
{
    if (!cursor || !*cursor || !entry)
        return VPLATFORM_E_INVALID_ARG;
    entry->brokerId = nullptr;
    entry->fullPath = nullptr;
    entry->storedData = nullptr;
    const char* p = *cursor;

    // The identifier runs to the first blank, across line ends if need be.
    const char* idStart = p;
    while (*p && !isBlank(*p))
        ++p;
    if (!*p)
        return VPLATFORM_E_READ;
    const size_t idLength = static_cast<size_t>(p - idStart);
    while (isBlank(*p))
        ++p;
    if (!*p)
        return VPLATFORM_E_READ;

    const char* pathStart = p;
    while (*p && *p != '\n')
        ++p;
    const char* pathEnd = p;
    while (pathEnd > pathStart && (isBlank(pathEnd[-1]) || pathEnd[-1] == '\r'))
        --pathEnd;
    const size_t pathLength = static_cast<size_t>(pathEnd - pathStart);
    if (pathLength < 2)
        return VPLATFORM_E_READ;

    auto* id = static_cast<char*>(vplatform_heap_Malloc(heap, idLength + 1));
    auto* path = id ? static_cast<char*>(vplatform_heap_Malloc(heap, pathLength + 1)) : nullptr;
    if (!path) {
        vplatform_heap_Free(heap, id);
        return VPLATFORM_E_NO_MEMORY;
    }
    std::memcpy(id, idStart, idLength);
    id[idLength] = '\0';
    std::memcpy(path, pathStart, pathLength);
    path[pathLength] = '\0';
    entry->brokerId = id;
    entry->fullPath = path;

    while (isBlank(*p) || isLineEnd(*p))
        ++p;
    *cursor = p;
    return VPLATFORM_OK;
}

uint32_t vplatform_ParseListFile(VplatformBroker* /*broker*/, void* heap, const char* path, VplatformFileEntry** list)
{
    if (!list)
        return VPLATFORM_E_INVALID_ARG;
    char* text = nullptr;
    size_t length = 0;
    uint32_t rc = readWholeFile(heap, path, &text, &length);
    if (rc != VPLATFORM_OK)
        return rc;
    rc = vplatform::parseListText(heap, text, length, list);
    vplatform_heap_Free(heap, text);
    return rc;
}

uint32_t vplatform_GetBinaryBrokerFile(VplatformBroker* /*broker*/, void* heap, const char* path, char** text)
{
    if (!text)
        return VPLATFORM_E_INVALID_ARG;
    *text = nullptr;
    size_t length = 0;
    return readWholeFile(heap, path, text, &length);
}

uint32_t vplatform_data_StoreDataFiles(const char* headerText, const VplatformFileEntry* list,
                                       VplatformBroker* /*broker*/, void* heap, const char* binaryBrokerPath,
                                       const char* listPath)
{
    if (!binaryBrokerPath && !listPath)
        return VPLATFORM_OK;
    if (!binaryBrokerPath || !listPath)
        return VPLATFORM_E_INVALID_ARG;
    const uint32_t rc = writeHeaderFile(heap, binaryBrokerPath, headerText);
    if (rc != VPLATFORM_OK)
        return rc;
    return writeListFile(heap, listPath, list);
}

int32_t vplatform_CheckFileExists(void* context, void* heap, const char* path)
{
    void* file = nullptr;
    if (vplatform_file_Open(context, heap, path, "rb", &file) != VPLATFORM_OK)
        return 0;
    // Emptiness is read, not sized: a size of 0 also stands for "2 GiB or more" and for
    // failures, and such files must never be deleted. Only a regular file is removed.
    FILE* stream = static_cast<FILE*>(file);
    struct stat info;
    const bool regular = fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
    const bool empty = regular && std::fgetc(stream) == EOF && !std::ferror(stream);
    vplatform_file_Close(file);
    if (!regular)
        return 0;
    if (empty) {
        vplatform_file_DeleteFile(context, path);
        return 0;
    }
    return 1;
}

} // extern "C"
