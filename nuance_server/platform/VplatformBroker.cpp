// The voice-data broker: a list of (identifier, full path) entries built at engine start
// from the data directories or from the cache files, and the lookups and run-time
// changes the engine makes to it.
#include "VplatformInternal.h"

#include <cstring>

namespace {

bool samePath(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const char x = *a == '\\' ? '/' : *a;
        const char y = *b == '\\' ? '/' : *b;
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

void freeEntry(void* heap, VplatformFileEntry* entry)
{
    vplatform_heap_Free(heap, entry->fullPath);
    vplatform_heap_Free(heap, entry->brokerId);
    vplatform_heap_Free(heap, entry);
}

uint32_t buildList(VplatformBroker* broker, const VplatformInstall* install)
{
    void* heap = broker->heap;
    if (install->dataDirectoryCount > 0) {
        const uint32_t scanned = vplatform_FindFiles(broker, heap, install->dataDirectoryCount,
                                                     install->dataDirectories, &broker->headerText, &broker->files, 1);
        if (vplatform::failed(scanned))
            return scanned;
        const uint32_t stored = vplatform_data_StoreDataFiles(broker->headerText, broker->files, broker, heap,
                                                              install->binaryBrokerFile, install->listFile);
        // A skipped header file is still worth reporting once everything else worked.
        return stored == VPLATFORM_OK ? scanned : stored;
    }
    if (install->listFile) {
        uint32_t rc = vplatform_ParseListFile(broker, heap, install->listFile, &broker->files);
        if (rc == VPLATFORM_OK && install->binaryBrokerFile)
            rc = vplatform_GetBinaryBrokerFile(broker, heap, install->binaryBrokerFile, &broker->headerText);
        return rc;
    }
    return VPLATFORM_OK;
}

} // namespace

uint32_t vplatform::removeFileEntry(VplatformBroker* broker, const char* brokerId, const char* fullPath,
                                    VplatformFileEntry** listHead)
{
    if (!broker || !listHead)
        return VPLATFORM_E_INVALID_ARG;
    if (!brokerId)
        return VPLATFORM_E_NOT_FOUND;
    VplatformFileEntry** link = listHead;
    for (; *link; link = &(*link)->next) {
        const VplatformFileEntry* e = *link;
        if (e->brokerId && std::strcmp(e->brokerId, brokerId) == 0
            && (!fullPath || (e->fullPath && samePath(e->fullPath, fullPath))))
            break;
    }
    VplatformFileEntry* entry = *link;
    if (!entry)
        return VPLATFORM_E_NOT_FOUND;
    // The last reference (a listed entry counts 0) cannot go while the engine's data hangs on it.
    if (entry->storedData && entry->refCount <= 1)
        return VPLATFORM_E_IN_USE;
    if (entry->refCount <= 1) {
        *link = entry->next;
        freeEntry(broker->heap, entry);
    } else {
        --entry->refCount;
    }
    return VPLATFORM_OK;
}

extern "C" {

uint32_t vplatform_data_GetInterface(VplatformInterfaces* interfaces, const VplatformInstall* install)
{
    if (!interfaces || !install)
        return VPLATFORM_E_INVALID_ARG;
    interfaces->dataClassHandle = nullptr;
    void* heap = interfaces->heapHandle;
    auto* broker = static_cast<VplatformBroker*>(vplatform_heap_Calloc(heap, 1, sizeof(VplatformBroker)));
    if (!broker)
        return VPLATFORM_E_NO_MEMORY;
    broker->heap = heap;
    broker->uniqueIds = (install->flags & VPLATFORM_INSTALL_UNIQUE_IDS) ? 1 : 0;

    const uint32_t rc = buildList(broker, install);
    if (vplatform::failed(rc)) {
        vplatform_data_ReleaseInterface(broker);
        return rc;
    }
    if (!interfaces->brokerHeader)
        interfaces->brokerHeader = broker->headerText;
    interfaces->dataStreamAux = nullptr;
    interfaces->dataStreamInterface = vplatform::dataStreamTable();
    interfaces->dataClassHandle = broker;
    return rc;
}

uint32_t vplatform_data_ReleaseInterface(VplatformBroker* broker)
{
    if (!broker)
        return VPLATFORM_E_NULL_HANDLE;
    void* heap = broker->heap;
    vplatform_FreeFiles(heap, broker->headerText, broker->files);
    vplatform_heap_Free(heap, broker);
    return VPLATFORM_OK;
}

// ---- lookups ----

uint32_t vplatform_data_FindFileEntry(const char* brokerId, void* /*heap*/, VplatformFileEntry** cursor)
{
    if (!cursor)
        return VPLATFORM_E_INVALID_ARG;
    VplatformFileEntry* entry = *cursor;
    if (brokerId) {
        for (; entry; entry = entry->next) {
            if (entry->brokerId && std::strcmp(entry->brokerId, brokerId) == 0)
                break;
        }
    } else {
        entry = nullptr;
    }
    *cursor = entry;
    return entry ? VPLATFORM_OK : VPLATFORM_E_NOT_FOUND;
}

uint32_t vplatform_data_GetFullPathName(const char* brokerId, const char** path, VplatformBroker* broker)
{
    if (!path)
        return VPLATFORM_E_INVALID_ARG;
    *path = nullptr;
    if (!broker)
        return VPLATFORM_E_INVALID_ARG;
    VplatformFileEntry* entry = broker->files;
    const uint32_t rc = vplatform_data_FindFileEntry(brokerId, broker->heap, &entry);
    if (rc != VPLATFORM_OK)
        return rc;
    *path = entry->fullPath;
    return VPLATFORM_OK;
}

uint32_t vplatform_data_FreeFullPathName(const char* /*path*/, VplatformBroker* /*broker*/)
{
    return VPLATFORM_OK;
}

uint32_t vplatform_data_GetEntry(VplatformBroker* broker, const char* brokerId, VplatformFileEntry** entry,
                                 const char** path, void** storedData)
{
    if (!broker)
        return VPLATFORM_E_INVALID_ARG;
    VplatformFileEntry* found = broker->files;
    const uint32_t rc = vplatform_data_FindFileEntry(brokerId, broker->heap, &found);
    if (rc != VPLATFORM_OK)
        return rc;
    if (entry)
        *entry = found;
    if (path)
        *path = found->fullPath;
    if (storedData)
        *storedData = found->storedData;
    return VPLATFORM_OK;
}

uint32_t vplatform_data_StoreData(VplatformFileEntry* entry, void* data)
{
    if (!entry)
        return VPLATFORM_E_INVALID_ARG;
    entry->storedData = data;
    return VPLATFORM_OK;
}

uint32_t vplatform_data_RemoveData(VplatformFileEntry* entry)
{
    if (!entry)
        return VPLATFORM_E_INVALID_ARG;
    entry->storedData = nullptr;
    return VPLATFORM_OK;
}

uint32_t vplatform_data_GetPlatformInfo(VplatformBroker* broker, void** value)
{
    if (!broker || !value)
        return VPLATFORM_E_INVALID_ARG;
    *value = broker->platformInfo;
    return VPLATFORM_OK;
}

uint32_t vplatform_data_SetPlatformInfo(VplatformBroker* broker, void* value)
{
    if (!broker)
        return VPLATFORM_E_INVALID_ARG;
    broker->platformInfo = value;
    return VPLATFORM_OK;
}

// ---- changes at run time ----

uint32_t vplatform_data_AddTuningData(VplatformBroker* broker, const VplatformDataPaths* directories)
{
    if (!broker || !directories)
        return VPLATFORM_E_INVALID_ARG;
    if (directories->count == 0)
        return VPLATFORM_OK;
    // With unique identifiers the whole list is searched for an identifier already bound.
    VplatformFileEntry** insertion = &broker->files;
    if (!broker->uniqueIds) {
        while (*insertion)
            insertion = &(*insertion)->next;
    }
    return vplatform_FindFiles(broker, broker->heap, directories->count, directories->paths, nullptr, insertion, 0);
}

uint32_t vplatform_data_RemoveTuningData(VplatformBroker* broker, const VplatformDataPaths* directories)
{
    if (!broker || !directories)
        return VPLATFORM_E_INVALID_ARG;
    if (directories->count == 0)
        return VPLATFORM_OK;
    return vplatform_RemoveFiles(broker, broker->heap, directories->count, directories->paths, &broker->files, 0);
}

uint32_t vplatform_data_AddBrokeredData(VplatformBroker* broker, const char* fullPath, const char* brokerId)
{
    if (!broker || !fullPath || !brokerId)
        return VPLATFORM_E_INVALID_ARG;
    void* heap = broker->heap;
    char* id = nullptr;
    char* path = nullptr;
    if (vplatform_PLATFORM_TCHAR_to_UTF8(&id, brokerId, heap) != VPLATFORM_OK
        || vplatform_PLATFORM_TCHAR_to_UTF8(&path, fullPath, heap) != VPLATFORM_OK) {
        vplatform_heap_Free(heap, id);
        return VPLATFORM_E_NO_MEMORY;
    }
    const uint32_t rc = vplatform_AddFileToFileList(broker, path, id, &broker->files);
    if (rc == VPLATFORM_ALREADY_LISTED || rc == VPLATFORM_E_DUPLICATE_ID) {
        vplatform_heap_Free(heap, path);
        vplatform_heap_Free(heap, id);
        return rc == VPLATFORM_ALREADY_LISTED ? VPLATFORM_OK : rc;
    }
    return rc;
}

uint32_t vplatform_data_RemoveBrokeredData(VplatformBroker* broker, const char* brokerId)
{
    if (!broker)
        return VPLATFORM_E_INVALID_ARG;
    return vplatform_RemoveFileFromFileList(broker, brokerId, &broker->files);
}

// ---- the list ----

uint32_t vplatform_AddFileToFileList(VplatformBroker* broker, char* fullPath, char* brokerId,
                                     VplatformFileEntry** insertionPoint)
{
    if (!broker || !fullPath || !brokerId || !insertionPoint)
        return VPLATFORM_E_INVALID_ARG;
    VplatformFileEntry** link = insertionPoint;
    for (; *link; link = &(*link)->next) {
        VplatformFileEntry* entry = *link;
        if (!broker->uniqueIds || !entry->brokerId || std::strcmp(entry->brokerId, brokerId) != 0)
            continue;
        if (entry->fullPath && samePath(entry->fullPath, fullPath)) {
            ++entry->refCount;
            return VPLATFORM_ALREADY_LISTED;
        }
        return VPLATFORM_E_DUPLICATE_ID;
    }
    auto* entry = static_cast<VplatformFileEntry*>(vplatform_heap_Calloc(broker->heap, 1, sizeof(VplatformFileEntry)));
    if (!entry) {
        vplatform_heap_Free(broker->heap, fullPath);
        vplatform_heap_Free(broker->heap, brokerId);
        return VPLATFORM_E_NO_MEMORY;
    }
    entry->fullPath = fullPath;
    entry->brokerId = brokerId;
    entry->refCount = 1;
    *link = entry;
    return VPLATFORM_OK;
}

uint32_t vplatform_RemoveFileFromFileList(VplatformBroker* broker, const char* brokerId, VplatformFileEntry** listHead)
{
    const uint32_t rc = vplatform::removeFileEntry(broker, brokerId, nullptr, listHead);
    return rc == VPLATFORM_E_NOT_FOUND ? VPLATFORM_OK : rc;
}

void vplatform_FreeFiles(void* heap, char* headerText, VplatformFileEntry* list)
{
    vplatform_heap_Free(heap, headerText);
    while (list) {
        VplatformFileEntry* next = list->next;
        freeEntry(heap, list);
        list = next;
    }
}

} // extern "C"
