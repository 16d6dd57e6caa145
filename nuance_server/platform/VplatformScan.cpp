// Directory searches and the scan that fills the broker's list from voice-data
// directories: ".dat" files become entries, ".hdr" files are collected into one text.
#include "VplatformInternal.h"

#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

enum class ScanMode { Add, Remove };

// The directories on the way down, so that a link back to one of them (a cycle) is not
// followed: it would list the same files again under ever longer paths.
struct OpenDirectory
{
    dev_t device;
    ino_t inode;
    const OpenDirectory* outer;
};

// One FindFiles or RemoveFiles call. Bumped reference counts are remembered so that a
// failed add can give them back and leave the list exactly as it was.
struct Scan
{
    VplatformBroker* broker;
    void* heap;
    ScanMode mode;
    char** header; // collected header text, or null when not collecting
    size_t headerLength;
    VplatformFileEntry** list; // insertion point (add) or list head (remove)
    VplatformFileEntry** bumped;
    size_t bumpedCount;
    size_t bumpedCapacity;
    const OpenDirectory* open; // innermost directory being scanned
    bool headerCut;            // a header file held a NUL: only its text before it was kept
};

bool isOpen(const Scan& scan, const struct stat& info)
{
    for (const OpenDirectory* d = scan.open; d; d = d->outer) {
        if (d->device == info.st_dev && d->inode == info.st_ino)
            return true;
    }
    return false;
}

uint32_t rememberBump(Scan& scan, VplatformFileEntry* entry)
{
    if (scan.bumpedCount == scan.bumpedCapacity) {
        const size_t capacity = scan.bumpedCapacity ? scan.bumpedCapacity * 2 : 8;
        void* grown = vplatform_heap_Realloc(scan.heap, scan.bumped, capacity * sizeof(*scan.bumped));
        if (!grown)
            return VPLATFORM_E_NO_MEMORY;
        scan.bumped = static_cast<VplatformFileEntry**>(grown);
        scan.bumpedCapacity = capacity;
    }
    scan.bumped[scan.bumpedCount++] = entry;
    return VPLATFORM_OK;
}

uint32_t readEntry(VplatformFind* search, char** name, int32_t* kind)
{
    auto* dir = static_cast<DIR*>(search->stream);
    const dirent* entry = nullptr;
    do {
        entry = readdir(dir);
        if (!entry)
            return VPLATFORM_E_NOT_FOUND;
    } while (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0);

    char* path = vplatform_CombinePath(search->heap, search->directory, entry->d_name);
    if (!path)
        return VPLATFORM_E_NO_MEMORY;
    struct stat info;
    const bool isDirectory = stat(path, &info) == 0 && S_ISDIR(info.st_mode);
    vplatform_heap_Free(search->heap, path);

    int32_t found = VPLATFORM_FIND_OTHER;
    const size_t length = std::strlen(entry->d_name);
    if (isDirectory) {
        found = VPLATFORM_FIND_DIRECTORY;
    } else if (length > 4) {
        const char* suffix = entry->d_name + length - 4;
        if (strcasecmp(suffix, ".hdr") == 0)
            found = VPLATFORM_FIND_HEADER;
        else if (strcasecmp(suffix, ".dat") == 0)
            found = VPLATFORM_FIND_DATA;
    }
    char* copy = nullptr;
    if (vplatform_UTF8_to_PLATFORM_TCHAR(&copy, entry->d_name, search->heap) != VPLATFORM_OK)
        return VPLATFORM_E_NO_MEMORY;
    *name = copy;
    *kind = found;
    return VPLATFORM_OK;
}

// Appends a header file's bytes to the collected text, which stays NUL-terminated. A file
// with a NUL byte of its own gives its text up to that NUL: whole, the collected text would
// end there for every reader, and the headers of every other language after it would be lost.
uint32_t appendHeader(Scan& scan, const char* path)
{
    void* file = nullptr;
    uint32_t rc = vplatform_file_Open(nullptr, scan.heap, path, "rb", &file);
    if (rc != VPLATFORM_OK)
        return rc;
    const size_t size = vplatform_file_GetSize(file);
    auto* text = static_cast<char*>(vplatform_heap_Realloc(scan.heap, *scan.header, scan.headerLength + size + 1));
    if (!text) {
        vplatform_file_Close(file);
        return VPLATFORM_E_NO_MEMORY;
    }
    *scan.header = text;
    const size_t read = size ? vplatform_file_Read(text + scan.headerLength, 1, size, file) : 0;
    vplatform_file_Close(file);
    if (read != size) {
        text[scan.headerLength] = '\0';
        return VPLATFORM_E_READ;
    }
    const auto* nul = static_cast<const char*>(std::memchr(text + scan.headerLength, '\0', size));
    if (nul) {
        scan.headerCut = true;
        scan.headerLength = static_cast<size_t>(nul - text);
        return VPLATFORM_OK;
    }
    scan.headerLength += size;
    text[scan.headerLength] = '\0';
    return VPLATFORM_OK;
}

uint32_t handleDataFile(Scan& scan, const char* directory, const char* name)
{
    char* id = vplatform_CopyToChar(scan.heap, name);
    if (!id)
        return VPLATFORM_E_NO_MEMORY;
    vplatform_data_BuildBrokerIdFromFilename(id, id);

    char* path = vplatform_CombinePath(scan.heap, directory, name);
    if (!path) {
        vplatform_heap_Free(scan.heap, id);
        return VPLATFORM_E_NO_MEMORY;
    }
    if (scan.mode == ScanMode::Remove) {
        // Identifiers may repeat: take this very file's entry when it is listed, so that
        // removing tuning data never drops the data it shadowed.
        uint32_t rc = vplatform::removeFileEntry(scan.broker, id, path, scan.list);
        if (rc == VPLATFORM_E_NOT_FOUND)
            rc = vplatform_RemoveFileFromFileList(scan.broker, id, scan.list);
        vplatform_heap_Free(scan.heap, path);
        vplatform_heap_Free(scan.heap, id);
        return rc;
    }
    uint32_t rc = vplatform_AddFileToFileList(scan.broker, path, id, scan.list);
    if (rc == VPLATFORM_OK || rc == VPLATFORM_E_NO_MEMORY)
        return rc; // the list took the strings, or released them
    if (rc == VPLATFORM_ALREADY_LISTED) {
        VplatformFileEntry* entry = *scan.list;
        vplatform_data_FindFileEntry(id, scan.heap, &entry);
        rc = rememberBump(scan, entry);
        if (rc != VPLATFORM_OK)
            --entry->refCount;
    }
    vplatform_heap_Free(scan.heap, path);
    vplatform_heap_Free(scan.heap, id);
    return rc;
}

uint32_t scanDirectory(Scan& scan, const char* directory, bool recurse);

uint32_t handleSubdirectory(Scan& scan, const char* directory, const char* name)
{
    char* path = vplatform_CombinePath(scan.heap, directory, name);
    if (!path)
        return VPLATFORM_E_NO_MEMORY;
    uint32_t rc = VPLATFORM_OK;
    if (!std::strstr(path, "inputData"))
        rc = scanDirectory(scan, path, true);
    vplatform_heap_Free(scan.heap, path);
    return rc;
}

uint32_t handleEntry(Scan& scan, const char* directory, const char* name, int32_t kind, bool recurse)
{
    switch (kind) {
    case VPLATFORM_FIND_DIRECTORY:
        return recurse ? handleSubdirectory(scan, directory, name) : VPLATFORM_OK;
    case VPLATFORM_FIND_HEADER: {
        if (scan.mode != ScanMode::Add || !scan.header)
            return VPLATFORM_OK;
        char* path = vplatform_CombinePath(scan.heap, directory, name);
        if (!path)
            return VPLATFORM_E_NO_MEMORY;
        const uint32_t rc = appendHeader(scan, path);
        vplatform_heap_Free(scan.heap, path);
        return rc;
    }
    case VPLATFORM_FIND_DATA:
        return handleDataFile(scan, directory, name);
    default:
        return VPLATFORM_OK;
    }
}

// Entries come in directory-stream order; subdirectories are scanned when met.
uint32_t scanDirectory(Scan& scan, const char* directory, bool recurse)
{
    if (!directory)
        return VPLATFORM_E_INVALID_ARG;
    struct stat info;
    OpenDirectory self{0, 0, scan.open};
    if (stat(directory, &info) == 0) {
        if (isOpen(scan, info))
            return VPLATFORM_OK;
        self.device = info.st_dev;
        self.inode = info.st_ino;
    }
    VplatformFind* search = nullptr;
    char* name = nullptr;
    int32_t kind = 0;
    uint32_t rc = vplatform_find_Open(nullptr, scan.heap, directory, &name, &kind, &search);
    if (rc == VPLATFORM_E_NOT_FOUND)
        return VPLATFORM_OK; // missing or empty: nothing to add
    if (rc != VPLATFORM_OK)
        return rc;
    scan.open = &self;
    while (rc == VPLATFORM_OK) {
        rc = handleEntry(scan, directory, name, kind, recurse);
        vplatform_heap_Free(scan.heap, name);
        name = nullptr;
        if (rc == VPLATFORM_OK)
            rc = vplatform_find_Next(search, &name, &kind);
    }
    scan.open = self.outer;
    const uint32_t closed = vplatform_find_Close(search);
    if (rc == VPLATFORM_E_NOT_FOUND)
        return closed;
    return rc;
}

VplatformFileEntry** lastLink(VplatformFileEntry** link)
{
    while (*link)
        link = &(*link)->next;
    return link;
}

} // namespace

extern "C" {

uint32_t vplatform_find_Open(void* /*context*/, void* heap, const char* directory, char** name, int32_t* kind,
                             VplatformFind** search)
{
    if (!directory || directory[0] == '\0' || !search || !name || !kind)
        return VPLATFORM_E_FIND_ARG;
    *search = nullptr;
    *name = nullptr;
    *kind = VPLATFORM_FIND_OTHER;
    DIR* dir = opendir(directory);
    if (!dir)
        return VPLATFORM_E_NOT_FOUND;
    auto* state = static_cast<VplatformFind*>(vplatform_heap_Calloc(heap, 1, sizeof(VplatformFind)));
    if (!state) {
        closedir(dir);
        return VPLATFORM_E_NO_MEMORY;
    }
    state->heap = heap;
    state->directory = directory;
    state->stream = dir;
    const uint32_t rc = readEntry(state, name, kind);
    if (rc != VPLATFORM_OK) {
        vplatform_find_Close(state);
        return rc;
    }
    *search = state;
    return VPLATFORM_OK;
}

uint32_t vplatform_find_Next(VplatformFind* search, char** name, int32_t* kind)
{
    if (!search || !name || !kind)
        return VPLATFORM_E_FIND_ARG;
    *name = nullptr;
    *kind = VPLATFORM_FIND_OTHER;
    return readEntry(search, name, kind);
}

uint32_t vplatform_find_Close(VplatformFind* search)
{
    if (!search)
        return VPLATFORM_E_FIND_ARG;
    // The stream is gone either way, so the state is freed even when closing failed.
    const int closed = closedir(static_cast<DIR*>(search->stream));
    vplatform_heap_Free(search->heap, search);
    return closed == 0 ? VPLATFORM_OK : VPLATFORM_E_FIND_CLOSE;
}

uint32_t vplatform_FindFiles(VplatformBroker* broker, void* heap, uint32_t count, const char* const* paths,
                             char** header, VplatformFileEntry** insertionPoint, int32_t recurse)
{
    if (count == 0 || !insertionPoint || !paths || !broker)
        return VPLATFORM_E_INVALID_ARG;
    if (header)
        *header = nullptr;
    // Everything this call appends hangs off the current end of the list.
    VplatformFileEntry** tail = lastLink(insertionPoint);
    Scan scan{broker, heap, ScanMode::Add, header, 0, insertionPoint, nullptr, 0, 0, nullptr, false};

    uint32_t rc = VPLATFORM_OK;
    for (uint32_t i = 0; i < count && rc == VPLATFORM_OK; ++i) {
        // Every path is a directory: the platform cannot tell files and directories apart.
        int32_t isDirectory = 0;
        vplatform_file_IsDirectory(broker, paths[i], &isDirectory);
        rc = scanDirectory(scan, paths[i], recurse != 0);
    }
    if (rc != VPLATFORM_OK) {
        if (header) {
            vplatform_heap_Free(heap, *header);
            *header = nullptr;
        }
        // Give back the bumps first: some may be on entries appended by this very call.
        for (size_t i = 0; i < scan.bumpedCount; ++i)
            --scan.bumped[i]->refCount;
        vplatform_FreeFiles(heap, nullptr, *tail);
        *tail = nullptr;
    }
    vplatform_heap_Free(heap, scan.bumped);
    return rc == VPLATFORM_OK && scan.headerCut ? VPLATFORM_HEADER_CUT : rc;
}

uint32_t vplatform_RemoveFiles(VplatformBroker* broker, void* heap, uint32_t count, const char* const* paths,
                               VplatformFileEntry** listHead, int32_t recurse)
{
    if (count == 0 || !listHead || !paths || !broker)
        return VPLATFORM_E_INVALID_ARG;
    Scan scan{broker, heap, ScanMode::Remove, nullptr, 0, listHead, nullptr, 0, 0, nullptr, false};
    uint32_t rc = VPLATFORM_OK;
    for (uint32_t i = 0; i < count && rc == VPLATFORM_OK; ++i)
        rc = scanDirectory(scan, paths[i], recurse != 0);
    return rc;
}

} // extern "C"
