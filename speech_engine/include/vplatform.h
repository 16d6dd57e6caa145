/*
 * Platform layer of the speech engine: the memory, file, data-stream and voice-data
 * broker services that the host process hands to the engine.
 *
 * The engine reaches the heap and data-stream services through the two constant tables
 * placed in VplatformInterfaces by vplatform_GetInterfaces(); every other operation is
 * exported from the process image under its plain C name. Records are laid out exactly
 * as an engine built elsewhere reads them (offsets held by the asserts at the end).
 *
 * Conventions:
 *  - Functions return a VplatformResult (0 success, failures have the top bit set) unless
 *    stated otherwise; nothing is logged and nothing throws.
 *  - The heap handle is ignored by the heap functions (it is null in this process).
 *  - File and data-stream handles are the C runtime's FILE* carried as void*.
 *  - No function takes a lock: one engine instance and its broker belong to one thread.
 *
 * Plain C (C99 or later) and C++; no dependency beyond the C library.
 */
#ifndef VPLATFORM_H
#define VPLATFORM_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define VPLATFORM_API __attribute__((visibility("default")))
#else
#define VPLATFORM_API
#endif

#ifdef __cplusplus
#define VPLATFORM_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#define VPLATFORM_ENUM_BASE : uint32_t
extern "C" {
#else
#define VPLATFORM_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#define VPLATFORM_ENUM_BASE
#endif

/* ---------------------------------------------------------------------------------- */
/* Result codes                                                                         */
/* ---------------------------------------------------------------------------------- */

/* Every function reports through a 32-bit code; this is the whole set. */
typedef uint32_t VplatformResult;

enum VplatformResultCode VPLATFORM_ENUM_BASE {
    VPLATFORM_OK = 0x00000000u,
    /* Only vplatform_AddFileToFileList: the entry is listed already (its reference count grew). */
    VPLATFORM_ALREADY_LISTED = 0x00000002u,
    /* Scans (and so vplatform_GetInterfaces): a header file held a NUL byte; only its text
     * up to that NUL was collected, and everything else was done. Whole, it would end the
     * collected text early and hide the voices of every file after it. */
    VPLATFORM_HEADER_CUT = 0x00000003u,
    VPLATFORM_E_NOT_PROVIDED = 0x80000001u, /* operation not provided by this platform */
    VPLATFORM_E_OPEN = 0x80000003u,         /* a file could not be opened */
    VPLATFORM_E_READ = 0x80000004u,         /* read error, stream error, malformed data */
    VPLATFORM_E_WRITE = 0x80000005u,        /* flush or write failed */
    VPLATFORM_E_NULL_HANDLE = 0x80000006u,  /* null handle passed to a release */
    VPLATFORM_E_INVALID_ARG = 0x80000007u,  /* null pointer, bad seek origin */
    VPLATFORM_E_NO_MEMORY = 0x8000000Au,    /* out of memory */
    VPLATFORM_E_NULL_STRING = 0x80000010u,  /* null string passed to a conversion */
    VPLATFORM_E_NOT_FOUND = 0x80000014u,    /* not found / no more directory entries */
    VPLATFORM_E_DUPLICATE_ID = 0x80000018u, /* identifier already bound to another file */
    VPLATFORM_E_CLOSE = 0x80000103u,        /* a file could not be closed */
    VPLATFORM_E_SEEK = 0x80000104u,         /* seek failed or offset out of range */
    VPLATFORM_E_FIND_ARG = 0x8000010Du,     /* invalid argument to a directory search */
    VPLATFORM_E_FIND_CLOSE = 0x8000010Eu,   /* a directory search could not be closed */
    VPLATFORM_E_IN_USE = 0x80000112u,       /* broker entry still in use */
    VPLATFORM_E_VERSION = 0x80000300u       /* unsupported install record version */
};

/* What vplatform_file_Read returns when nothing was read and the stream's error is set. */
#define VPLATFORM_READ_FAILED ((size_t)0xFFFFFFFFu)

/* The critical-section handle handed out by vplatform_critsec_ObjOpen. */
#define VPLATFORM_CRITSEC_HANDLE ((void*)(uintptr_t)0x1234ABCDu)

/* Install record version accepted by vplatform_GetInterfaces. */
#define VPLATFORM_INSTALL_VERSION 0x0200u

/* Bit 0 of VplatformInstall.flags: broker identifiers must be unique. */
#define VPLATFORM_INSTALL_UNIQUE_IDS 0x1u

/* Kinds reported by a directory search. */
enum VplatformFindKind {
    VPLATFORM_FIND_OTHER = 0,
    VPLATFORM_FIND_DIRECTORY = 1,
    VPLATFORM_FIND_HEADER = 2, /* name ends in ".hdr", any case */
    VPLATFORM_FIND_DATA = 3    /* name ends in ".dat", any case */
};

/* ---------------------------------------------------------------------------------- */
/* Constant tables                                                                      */
/* ---------------------------------------------------------------------------------- */

typedef struct VplatformHeapInterface
{
    void* (*Malloc)(void* heap, size_t size);
    void* (*Calloc)(void* heap, size_t count, size_t size);
    void* (*Realloc)(void* heap, void* block, size_t size);
    void (*Free)(void* heap, void* block);
} VplatformHeapInterface;

/* Open's first argument is the data-class handle of VplatformInterfaces (the broker). */
typedef struct VplatformDataStreamInterface
{
    uint32_t (*Open)(void* broker, void* heap, const char* name, const char* mode, void** out);
    uint32_t (*Close)(void* h);
    size_t (*Read)(void* buf, size_t size, size_t count, void* h);
    uint32_t (*Seek)(void* h, uint32_t offset, int32_t origin, int32_t direction);
    uint32_t (*GetSize)(void* h);
    uint32_t (*Error)(void* h);
    size_t (*Write)(const void* buf, size_t size, size_t count, void* h);
} VplatformDataStreamInterface;

/* ---------------------------------------------------------------------------------- */
/* Records                                                                              */
/* ---------------------------------------------------------------------------------- */

/* Owned by the caller, filled by vplatform_GetInterfaces, read by the engine. */
typedef struct VplatformInterfaces
{
    uint16_t version; /* set by the caller; not examined here */
    /* Header text the broker collected; set only while null; owned by the broker. */
    const char* brokerHeader;
    const VplatformHeapInterface* heapInterface;
    void* heapHandle;
    const void* critsecInterface; /* null: no lock functions are offered */
    void* critsecHandle;
    const VplatformDataStreamInterface* dataStreamInterface;
    void* dataStreamAux;
    void* dataClassHandle;    /* the VplatformBroker */
    const void* logInterface; /* null: no logging is offered */
    void* logHandle;
} VplatformInterfaces;

/* Filled by the caller before vplatform_GetInterfaces. */
typedef struct VplatformInstall
{
    uint16_t version;                   /* must be VPLATFORM_INSTALL_VERSION */
    uint16_t dataDirectoryCount;        /* entries in dataDirectories */
    const char* const* dataDirectories; /* local 8-bit paths */
    void* reserved[4];
    const char* binaryBrokerFile; /* broker cache file, or null */
    const char* listFile;         /* broker list file, or null */
    uintptr_t flags;              /* only VPLATFORM_INSTALL_UNIQUE_IDS is read */
} VplatformInstall;

/* Directory set of vplatform_data_AddTuningData / RemoveTuningData: the head of
 * VplatformInstall, so an install record may be passed as well. */
typedef struct VplatformDataPaths
{
    uint16_t version; /* not examined */
    uint16_t count;
    const char* const* paths;
} VplatformDataPaths;

typedef struct VplatformFileEntry
{
    char* fullPath;    /* owned */
    char* brokerId;    /* owned */
    void* storedData;  /* attached by the engine, or null */
    uint32_t refCount; /* 1 when scanned or brokered, 0 when read from a list file */
    struct VplatformFileEntry* next;
} VplatformFileEntry;

/* The broker context, also the data-class handle. Created zeroed. */
typedef struct VplatformBroker
{
    void* heap;
    void* platformInfo; /* kept for the engine */
    char* headerText;   /* owned, NUL-terminated, or null */
    VplatformFileEntry* files;
    uint32_t uniqueIds;
} VplatformBroker;

/* State of one directory search. */
typedef struct VplatformFind
{
    void* heap;
    const char* directory; /* the caller's string; must outlive the search */
    void* stream;          /* the open DIR* */
} VplatformFind;

/* ---------------------------------------------------------------------------------- */
/* Entry points                                                                         */
/* ---------------------------------------------------------------------------------- */

/* Fills the interfaces record and builds the broker; on failure releases what was set
 * up. 0x80000300 leaves the interfaces record untouched. VPLATFORM_HEADER_CUT is a
 * success that kept a header file's text only up to a NUL byte it held. */
VPLATFORM_API uint32_t vplatform_GetInterfaces(VplatformInterfaces* interfaces, VplatformInstall* install);
/* Releases the broker and clears the brokerHeader slot when it points at the broker's text. 0. */
VPLATFORM_API uint32_t vplatform_ReleaseInterfaces(VplatformInterfaces* interfaces);

VPLATFORM_API uint32_t vplatform_heap_GetInterface(VplatformInterfaces* interfaces);
VPLATFORM_API uint32_t vplatform_heap_ReleaseInterface(void* heap);
VPLATFORM_API uint32_t vplatform_critsec_GetInterface(VplatformInterfaces* interfaces, const VplatformInstall* install);
VPLATFORM_API uint32_t vplatform_critsec_ReleaseInterface(void);
VPLATFORM_API uint32_t vplatform_data_GetInterface(VplatformInterfaces* interfaces, const VplatformInstall* install);
/* 0x80000006 for a null broker; else frees the broker and everything it holds. */
VPLATFORM_API uint32_t vplatform_data_ReleaseInterface(VplatformBroker* broker);
VPLATFORM_API uint32_t vplatform_log_GetInterface(VplatformInterfaces* interfaces, const VplatformInstall* install);
VPLATFORM_API uint32_t vplatform_log_ReleaseInterface(void);

/* ---------------------------------------------------------------------------------- */
/* Heap (the handle is ignored)                                                         */
/* ---------------------------------------------------------------------------------- */

VPLATFORM_API void* vplatform_heap_Malloc(void* heap, size_t size);
VPLATFORM_API void* vplatform_heap_Calloc(void* heap, size_t count, size_t size);
VPLATFORM_API void* vplatform_heap_Realloc(void* heap, void* block, size_t size);
VPLATFORM_API void vplatform_heap_Free(void* heap, void* block);

/* ---------------------------------------------------------------------------------- */
/* Critical sections (no locking is done)                                               */
/* ---------------------------------------------------------------------------------- */

VPLATFORM_API uint32_t vplatform_critsec_ObjOpen(void* context, void* heap, void** handle);
VPLATFORM_API uint32_t vplatform_critsec_ObjClose(void* handle);
VPLATFORM_API uint32_t vplatform_critsec_Enter(void* handle);
VPLATFORM_API uint32_t vplatform_critsec_Leave(void* handle);

/* ---------------------------------------------------------------------------------- */
/* Files                                                                                */
/* ---------------------------------------------------------------------------------- */

VPLATFORM_API uint32_t vplatform_file_Open(void* context, void* heap, const char* path, const char* mode, void** out);
VPLATFORM_API uint32_t vplatform_file_OpenUTF8(void* context, void* heap, const char* path, const char* mode,
                                               void** out);
VPLATFORM_API uint32_t vplatform_file_Close(void* h);
/* Items read; VPLATFORM_READ_FAILED when none were read and the stream's error is set. */
VPLATFORM_API size_t vplatform_file_Read(void* buf, size_t size, size_t count, void* h);
VPLATFORM_API size_t vplatform_file_Write(const void* buf, size_t size, size_t count, void* h);
/* origin 0 start, 1 current, 2 end; moves by offset * direction. */
VPLATFORM_API uint32_t vplatform_file_Seek(void* h, uint32_t offset, int32_t origin, int32_t direction);
/* Size in bytes, position kept; 0 on any failure and for files of 2 GiB or more. */
VPLATFORM_API uint32_t vplatform_file_GetSize(void* h);
VPLATFORM_API uint32_t vplatform_file_Error(void* h);
VPLATFORM_API uint32_t vplatform_file_Flush(void* h);
VPLATFORM_API uint32_t vplatform_file_DeleteFile(void* context, const char* path);
VPLATFORM_API uint32_t vplatform_file_CreateDirectory(void* context, const char* path);
VPLATFORM_API uint32_t vplatform_file_IsDirectory(void* context, const char* path, int32_t* isDirectory);
VPLATFORM_API uint32_t vplatform_file_SetUnbufferedOutput(void* h);

/* ---------------------------------------------------------------------------------- */
/* Data streams (the slots of VplatformDataStreamInterface)                             */
/* ---------------------------------------------------------------------------------- */

/* A name without "." opened for reading is a broker identifier; anything else a path. */
VPLATFORM_API uint32_t vplatform_datastream_Open(void* broker, void* heap, const char* name, const char* mode,
                                                 void** out);
VPLATFORM_API uint32_t vplatform_datastream_Close(void* h);
VPLATFORM_API size_t vplatform_datastream_Read(void* buf, size_t size, size_t count, void* h);
VPLATFORM_API uint32_t vplatform_datastream_Seek(void* h, uint32_t offset, int32_t origin, int32_t direction);
VPLATFORM_API uint32_t vplatform_datastream_GetSize(void* h);
VPLATFORM_API uint32_t vplatform_datastream_Error(void* h);
VPLATFORM_API size_t vplatform_datastream_Write(const void* buf, size_t size, size_t count, void* h);

/* ---------------------------------------------------------------------------------- */
/* Strings and paths (results come from vplatform_heap_*; free with vplatform_heap_Free) */
/* ---------------------------------------------------------------------------------- */

VPLATFORM_API uint32_t vplatform_UTF8_to_PLATFORM_TCHAR(char** out, const char* text, void* heap);
VPLATFORM_API uint32_t vplatform_PLATFORM_TCHAR_to_UTF8(char** out, const char* text, void* heap);
/* Copy with A-Z made small; null on allocation failure or null text. */
VPLATFORM_API char* vplatform_CopyToChar(void* heap, const char* text);
/* directory + "/" (unless it ends in "/" or "\") + name; null on allocation failure. */
VPLATFORM_API char* vplatform_CombinePath(void* heap, const char* directory, const char* name);

/* ---------------------------------------------------------------------------------- */
/* Broker: identifiers                                                                  */
/* ---------------------------------------------------------------------------------- */

/* "_" -> "/", cut at the first "."; out may be fileName; out holds strlen(fileName) + 1. */
VPLATFORM_API uint32_t vplatform_data_BuildBrokerIdFromFilename(char* out, const char* fileName);
/* Identifier of the last component (after "/" or "\"), lower-cased; a heap string. */
VPLATFORM_API char* vplatform_BuildBrokerIdFromFullPath(void* heap, const char* fullPath);
/* a-z and 0-9 kept, "/" -> "_", others -> "-", then ".dat"; out holds strlen(id) + 5. */
VPLATFORM_API uint32_t vplatform_data_BuildFilenameFromBrokerId(char* out, const char* brokerId);

/* ---------------------------------------------------------------------------------- */
/* Broker: lookups                                                                      */
/* ---------------------------------------------------------------------------------- */

/* Walks from *cursor; found -> *cursor is the entry, 0; else *cursor null, 0x80000014. */
VPLATFORM_API uint32_t vplatform_data_FindFileEntry(const char* brokerId, void* heap, VplatformFileEntry** cursor);
/* *path is the entry's own string (not a copy). */
VPLATFORM_API uint32_t vplatform_data_GetFullPathName(const char* brokerId, const char** path, VplatformBroker* broker);
VPLATFORM_API uint32_t vplatform_data_FreeFullPathName(const char* path, VplatformBroker* broker);
VPLATFORM_API uint32_t vplatform_data_GetEntry(VplatformBroker* broker, const char* brokerId,
                                               VplatformFileEntry** entry, const char** path, void** storedData);
VPLATFORM_API uint32_t vplatform_data_StoreData(VplatformFileEntry* entry, void* data);
VPLATFORM_API uint32_t vplatform_data_RemoveData(VplatformFileEntry* entry);
VPLATFORM_API uint32_t vplatform_data_GetPlatformInfo(VplatformBroker* broker, void** value);
VPLATFORM_API uint32_t vplatform_data_SetPlatformInfo(VplatformBroker* broker, void* value);

/* ---------------------------------------------------------------------------------- */
/* Broker: changes at run time                                                          */
/* ---------------------------------------------------------------------------------- */

VPLATFORM_API uint32_t vplatform_data_AddTuningData(VplatformBroker* broker, const VplatformDataPaths* directories);
VPLATFORM_API uint32_t vplatform_data_RemoveTuningData(VplatformBroker* broker, const VplatformDataPaths* directories);
VPLATFORM_API uint32_t vplatform_data_AddBrokeredData(VplatformBroker* broker, const char* fullPath,
                                                      const char* brokerId);
VPLATFORM_API uint32_t vplatform_data_RemoveBrokeredData(VplatformBroker* broker, const char* brokerId);
/* 1 if the file opens for reading and is not empty; an empty file is deleted; else 0. */
VPLATFORM_API int32_t vplatform_CheckFileExists(void* context, void* heap, const char* path);

/* ---------------------------------------------------------------------------------- */
/* Broker: scanning, lists and cache files                                              */
/* ---------------------------------------------------------------------------------- */

/* Scans each path (a directory) and appends its data files at *insertionPoint; header
 * files are concatenated into *header when header is given. On failure nothing stays.
 * A header file holding a NUL byte gives its text up to that NUL: VPLATFORM_HEADER_CUT. */
VPLATFORM_API uint32_t vplatform_FindFiles(VplatformBroker* broker, void* heap, uint32_t count,
                                           const char* const* paths, char** header, VplatformFileEntry** insertionPoint,
                                           int32_t recurse);
/* Removes (or releases one reference to) the entries of the data files in the paths. */
VPLATFORM_API uint32_t vplatform_RemoveFiles(VplatformBroker* broker, void* heap, uint32_t count,
                                             const char* const* paths, VplatformFileEntry** listHead, int32_t recurse);
VPLATFORM_API void vplatform_FreeFiles(void* heap, char* headerText, VplatformFileEntry* list);
/* Appends at the end of the list (walking from *insertionPoint). With unique identifiers an
 * identifier already listed gives VPLATFORM_ALREADY_LISTED (same path, "/" and "\" alike:
 * one more reference) or VPLATFORM_E_DUPLICATE_ID. The list owns both strings after 0;
 * after VPLATFORM_E_NO_MEMORY they are released; after any other result the caller keeps them. */
VPLATFORM_API uint32_t vplatform_AddFileToFileList(VplatformBroker* broker, char* fullPath, char* brokerId,
                                                   VplatformFileEntry** insertionPoint);
/* Releases one reference to the first entry with the identifier, unlinking it at the last
 * one; VPLATFORM_E_IN_USE while the engine's data is stored on that last reference. */
VPLATFORM_API uint32_t vplatform_RemoveFileFromFileList(VplatformBroker* broker, const char* brokerId,
                                                        VplatformFileEntry** listHead);
/* Reads a list file (identifier, blanks, path per line; CR LF or LF; optional UTF-8 mark);
 * entries (reference count 0) are appended to *list. A file that is empty or holds only a
 * mark or blanks lists nothing and succeeds: it is what the writer makes of an empty list.
 * A blank line or a path shorter than two characters gives VPLATFORM_E_READ; the entries
 * read before stay linked for the caller to free. */
VPLATFORM_API uint32_t vplatform_ParseListFile(VplatformBroker* broker, void* heap, const char* path,
                                               VplatformFileEntry** list);
/* Number of LF bytes, plus one when the last byte that is not a space or tab is no LF. */
VPLATFORM_API size_t vplatform_list_CountEntries(const char* text, size_t length);
/* Parses one line at *cursor (a NUL-terminated text) into entry and advances *cursor. */
VPLATFORM_API uint32_t vplatform_list_GetEntry(void* heap, const char** cursor, VplatformFileEntry* entry);
VPLATFORM_API uint32_t vplatform_GetBinaryBrokerFile(VplatformBroker* broker, void* heap, const char* path,
                                                     char** text);
VPLATFORM_API uint32_t vplatform_data_StoreDataFiles(const char* headerText, const VplatformFileEntry* list,
                                                     VplatformBroker* broker, void* heap, const char* binaryBrokerPath,
                                                     const char* listPath);

/* ---------------------------------------------------------------------------------- */
/* Directory search                                                                     */
/* ---------------------------------------------------------------------------------- */

/* The first entry other than "." and ".."; *name is a heap string the caller frees.
 * 0x80000014 for a missing or empty directory. */
VPLATFORM_API uint32_t vplatform_find_Open(void* context, void* heap, const char* directory, char** name, int32_t* kind,
                                           VplatformFind** search);
VPLATFORM_API uint32_t vplatform_find_Next(VplatformFind* search, char** name, int32_t* kind);
VPLATFORM_API uint32_t vplatform_find_Close(VplatformFind* search);

/* ---------------------------------------------------------------------------------- */
/* Layout an engine built elsewhere relies on (LP64)                                    */
/* ---------------------------------------------------------------------------------- */

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, version) == 0, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, brokerHeader) == 8, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, heapInterface) == 16, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, heapHandle) == 24, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, critsecInterface) == 32, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, critsecHandle) == 40, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, dataStreamInterface) == 48, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, dataStreamAux) == 56, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, dataClassHandle) == 64, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, logInterface) == 72, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInterfaces, logHandle) == 80, "VplatformInterfaces layout");
VPLATFORM_STATIC_ASSERT(sizeof(VplatformInterfaces) == 88, "VplatformInterfaces layout");

VPLATFORM_STATIC_ASSERT(offsetof(VplatformInstall, version) == 0, "VplatformInstall layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInstall, dataDirectoryCount) == 2, "VplatformInstall layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInstall, dataDirectories) == 8, "VplatformInstall layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInstall, reserved) == 16, "VplatformInstall layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInstall, binaryBrokerFile) == 48, "VplatformInstall layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInstall, listFile) == 56, "VplatformInstall layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformInstall, flags) == 64, "VplatformInstall layout");
VPLATFORM_STATIC_ASSERT(sizeof(VplatformInstall) == 72, "VplatformInstall layout");

VPLATFORM_STATIC_ASSERT(offsetof(VplatformDataPaths, count) == offsetof(VplatformInstall, dataDirectoryCount),
                        "VplatformDataPaths is the head of VplatformInstall");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformDataPaths, paths) == offsetof(VplatformInstall, dataDirectories),
                        "VplatformDataPaths is the head of VplatformInstall");

VPLATFORM_STATIC_ASSERT(offsetof(VplatformBroker, heap) == 0, "VplatformBroker layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformBroker, platformInfo) == 8, "VplatformBroker layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformBroker, headerText) == 16, "VplatformBroker layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformBroker, files) == 24, "VplatformBroker layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformBroker, uniqueIds) == 32, "VplatformBroker layout");
VPLATFORM_STATIC_ASSERT(sizeof(VplatformBroker) == 40, "VplatformBroker layout");

VPLATFORM_STATIC_ASSERT(offsetof(VplatformFileEntry, fullPath) == 0, "VplatformFileEntry layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformFileEntry, brokerId) == 8, "VplatformFileEntry layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformFileEntry, storedData) == 16, "VplatformFileEntry layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformFileEntry, refCount) == 24, "VplatformFileEntry layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformFileEntry, next) == 32, "VplatformFileEntry layout");
VPLATFORM_STATIC_ASSERT(sizeof(VplatformFileEntry) == 40, "VplatformFileEntry layout");

VPLATFORM_STATIC_ASSERT(offsetof(VplatformFind, heap) == 0, "VplatformFind layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformFind, directory) == 8, "VplatformFind layout");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformFind, stream) == 16, "VplatformFind layout");

VPLATFORM_STATIC_ASSERT(offsetof(VplatformHeapInterface, Malloc) == 0, "heap table slots");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformHeapInterface, Calloc) == 8, "heap table slots");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformHeapInterface, Realloc) == 16, "heap table slots");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformHeapInterface, Free) == 24, "heap table slots");

VPLATFORM_STATIC_ASSERT(offsetof(VplatformDataStreamInterface, Open) == 0, "data-stream table slots");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformDataStreamInterface, Close) == 8, "data-stream table slots");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformDataStreamInterface, Read) == 16, "data-stream table slots");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformDataStreamInterface, Seek) == 24, "data-stream table slots");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformDataStreamInterface, GetSize) == 32, "data-stream table slots");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformDataStreamInterface, Error) == 40, "data-stream table slots");
VPLATFORM_STATIC_ASSERT(offsetof(VplatformDataStreamInterface, Write) == 48, "data-stream table slots");
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VPLATFORM_H */
