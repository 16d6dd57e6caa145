// Files, data streams and critical sections for the speech engine: a thin mapping onto
// the C runtime's buffered streams. A handle is the FILE* itself.
//
// A null handle or path is answered with VPLATFORM_E_INVALID_ARG (or an empty result)
// rather than handed to the C runtime, which would crash on it.
#include "vplatform.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
FILE* stream(void* h)
{
    return static_cast<FILE*>(h);
}
} // namespace

extern "C" {

// ---- critical sections: the engine is confined to one thread, so nothing is locked ----

uint32_t vplatform_critsec_ObjOpen(void* /*context*/, void* /*heap*/, void** handle)
{
    if (!handle)
        return VPLATFORM_E_INVALID_ARG;
    *handle = VPLATFORM_CRITSEC_HANDLE;
    return VPLATFORM_OK;
}

uint32_t vplatform_critsec_ObjClose(void* /*handle*/)
{
    return VPLATFORM_OK;
}

uint32_t vplatform_critsec_Enter(void* /*handle*/)
{
    return VPLATFORM_OK;
}

uint32_t vplatform_critsec_Leave(void* /*handle*/)
{
    return VPLATFORM_OK;
}

// ---- files ----

uint32_t vplatform_file_Open(void* /*context*/, void* /*heap*/, const char* path, const char* mode, void** out)
{
    if (!out)
        return VPLATFORM_E_INVALID_ARG;
    *out = nullptr;
    if (!path || !mode)
        return VPLATFORM_E_INVALID_ARG;
    *out = std::fopen(path, mode);
    return *out ? VPLATFORM_OK : VPLATFORM_E_OPEN;
}

uint32_t vplatform_file_OpenUTF8(void* context, void* heap, const char* path, const char* mode, void** out)
{
    if (!out)
        return VPLATFORM_E_INVALID_ARG;
    *out = nullptr;
    char* platformPath = nullptr;
    uint32_t rc = vplatform_UTF8_to_PLATFORM_TCHAR(&platformPath, path, heap);
    if (rc != VPLATFORM_OK)
        return rc;
    char* platformMode = nullptr;
    rc = vplatform_UTF8_to_PLATFORM_TCHAR(&platformMode, mode, heap);
    if (rc == VPLATFORM_OK)
        rc = vplatform_file_Open(context, heap, platformPath, platformMode, out);
    vplatform_heap_Free(heap, platformMode);
    vplatform_heap_Free(heap, platformPath);
    return rc;
}

uint32_t vplatform_file_Close(void* h)
{
    if (!h)
        return VPLATFORM_E_INVALID_ARG;
    return std::fclose(stream(h)) == 0 ? VPLATFORM_OK : VPLATFORM_E_CLOSE;
}

size_t vplatform_file_Read(void* buf, size_t size, size_t count, void* h)
{
    if (!h || (!buf && size != 0 && count != 0))
        return 0;
    const size_t items = std::fread(buf, size, count, stream(h));
    if (items == 0 && std::ferror(stream(h)))
        return VPLATFORM_READ_FAILED;
    return items;
}

size_t vplatform_file_Write(const void* buf, size_t size, size_t count, void* h)
{
    if (!h || (!buf && size != 0 && count != 0))
        return 0;
    return std::fwrite(buf, size, count, stream(h));
}

uint32_t vplatform_file_Seek(void* h, uint32_t offset, int32_t origin, int32_t direction)
{
    int whence;
    switch (origin) {
    case 0:
        whence = SEEK_SET;
        break;
    case 1:
        whence = SEEK_CUR;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        return VPLATFORM_E_INVALID_ARG;
    }
    if (offset > 0x7FFFFFFFu)
        return VPLATFORM_E_SEEK;
    if (!h)
        return VPLATFORM_E_INVALID_ARG;
    // Both factors fit in 32 bits, so the product fits in the 64-bit long.
    const long distance = static_cast<long>(offset) * static_cast<long>(direction);
    return std::fseek(stream(h), distance, whence) == 0 ? VPLATFORM_OK : VPLATFORM_E_SEEK;
}

uint32_t vplatform_file_GetSize(void* h)
{
    if (!h)
        return 0;
    FILE* f = stream(h);
    const long here = std::ftell(f);
    if (here < 0 || here > INT32_MAX)
        return 0;
    if (std::fseek(f, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(f);
    // Always go back, so that even an unusable size leaves the position alone.
    if (std::fseek(f, here, SEEK_SET) != 0)
        return 0;
    if (end < 0 || end > INT32_MAX)
        return 0;
    return static_cast<uint32_t>(end);
}

uint32_t vplatform_file_Error(void* h)
{
    if (!h)
        return VPLATFORM_E_INVALID_ARG;
    return std::ferror(stream(h)) ? VPLATFORM_E_READ : VPLATFORM_OK;
}

uint32_t vplatform_file_Flush(void* h)
{
    if (!h)
        return VPLATFORM_E_INVALID_ARG;
    return std::fflush(stream(h)) == 0 ? VPLATFORM_OK : VPLATFORM_E_WRITE;
}

uint32_t vplatform_file_DeleteFile(void* /*context*/, const char* path)
{
    if (path)
        std::remove(path);
    return VPLATFORM_OK;
}

uint32_t vplatform_file_CreateDirectory(void* /*context*/, const char* /*path*/)
{
    return VPLATFORM_E_NOT_PROVIDED;
}

uint32_t vplatform_file_IsDirectory(void* /*context*/, const char* /*path*/, int32_t* /*isDirectory*/)
{
    return VPLATFORM_E_NOT_PROVIDED;
}

uint32_t vplatform_file_SetUnbufferedOutput(void* /*h*/)
{
    return VPLATFORM_E_NOT_PROVIDED;
}

// ---- data streams: files, where a dotless name read is a broker identifier ----

uint32_t vplatform_datastream_Open(void* broker, void* heap, const char* name, const char* mode, void** out)
{
    if (!out)
        return VPLATFORM_E_INVALID_ARG;
    *out = nullptr;
    if (!mode || !broker || !name)
        return VPLATFORM_E_INVALID_ARG;
    auto* context = static_cast<VplatformBroker*>(broker);
    if (mode[0] == 'r' && !std::strchr(name, '.')) {
        const char* path = nullptr;
        uint32_t rc = vplatform_data_GetFullPathName(name, &path, context);
        if (rc != VPLATFORM_OK)
            return rc;
        rc = vplatform_file_Open(broker, heap, path, "rb", out);
        vplatform_data_FreeFullPathName(path, context);
        return rc;
    }
    return vplatform_file_OpenUTF8(broker, heap, name, mode, out);
}

uint32_t vplatform_datastream_Close(void* h)
{
    return vplatform_file_Close(h);
}

size_t vplatform_datastream_Read(void* buf, size_t size, size_t count, void* h)
{
    return vplatform_file_Read(buf, size, count, h);
}

uint32_t vplatform_datastream_Seek(void* h, uint32_t offset, int32_t origin, int32_t direction)
{
    return vplatform_file_Seek(h, offset, origin, direction);
}

uint32_t vplatform_datastream_GetSize(void* h)
{
    return vplatform_file_GetSize(h);
}

uint32_t vplatform_datastream_Error(void* h)
{
    return vplatform_file_Error(h);
}

size_t vplatform_datastream_Write(const void* buf, size_t size, size_t count, void* h)
{
    return vplatform_file_Write(buf, size, count, h);
}

} // extern "C"
