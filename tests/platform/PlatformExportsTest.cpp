// The engine finds the platform functions by name in the process image: each must be
// exported under its plain C name from an executable that links the platform layer.
#include "vplatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <set>
#include <string>

extern "C" size_t vplatform_test_interfaces_size_from_c(void);

namespace {

struct Export
{
    const char* name;
    void* address;
};

#define VPLATFORM_EXPORT(fn)                                                                                           \
    Export                                                                                                             \
    {                                                                                                                  \
#fn, reinterpret_cast < void*>(&fn)                                                                            \
    }

const Export exports[] = {
    VPLATFORM_EXPORT(vplatform_GetInterfaces),
    VPLATFORM_EXPORT(vplatform_ReleaseInterfaces),
    VPLATFORM_EXPORT(vplatform_heap_GetInterface),
    VPLATFORM_EXPORT(vplatform_heap_ReleaseInterface),
    VPLATFORM_EXPORT(vplatform_critsec_GetInterface),
    VPLATFORM_EXPORT(vplatform_critsec_ReleaseInterface),
    VPLATFORM_EXPORT(vplatform_data_GetInterface),
    VPLATFORM_EXPORT(vplatform_data_ReleaseInterface),
    VPLATFORM_EXPORT(vplatform_log_GetInterface),
    VPLATFORM_EXPORT(vplatform_log_ReleaseInterface),
    VPLATFORM_EXPORT(vplatform_heap_Malloc),
    VPLATFORM_EXPORT(vplatform_heap_Calloc),
    VPLATFORM_EXPORT(vplatform_heap_Realloc),
    VPLATFORM_EXPORT(vplatform_heap_Free),
    VPLATFORM_EXPORT(vplatform_critsec_ObjOpen),
    VPLATFORM_EXPORT(vplatform_critsec_ObjClose),
    VPLATFORM_EXPORT(vplatform_critsec_Enter),
    VPLATFORM_EXPORT(vplatform_critsec_Leave),
    VPLATFORM_EXPORT(vplatform_file_Open),
    VPLATFORM_EXPORT(vplatform_file_OpenUTF8),
    VPLATFORM_EXPORT(vplatform_file_Close),
    VPLATFORM_EXPORT(vplatform_file_Read),
    VPLATFORM_EXPORT(vplatform_file_Write),
    VPLATFORM_EXPORT(vplatform_file_Seek),
    VPLATFORM_EXPORT(vplatform_file_GetSize),
    VPLATFORM_EXPORT(vplatform_file_Error),
    VPLATFORM_EXPORT(vplatform_file_Flush),
    VPLATFORM_EXPORT(vplatform_file_DeleteFile),
    VPLATFORM_EXPORT(vplatform_file_CreateDirectory),
    VPLATFORM_EXPORT(vplatform_file_IsDirectory),
    VPLATFORM_EXPORT(vplatform_file_SetUnbufferedOutput),
    VPLATFORM_EXPORT(vplatform_datastream_Open),
    VPLATFORM_EXPORT(vplatform_datastream_Close),
    VPLATFORM_EXPORT(vplatform_datastream_Read),
    VPLATFORM_EXPORT(vplatform_datastream_Seek),
    VPLATFORM_EXPORT(vplatform_datastream_GetSize),
    VPLATFORM_EXPORT(vplatform_datastream_Error),
    VPLATFORM_EXPORT(vplatform_datastream_Write),
    VPLATFORM_EXPORT(vplatform_UTF8_to_PLATFORM_TCHAR),
    VPLATFORM_EXPORT(vplatform_PLATFORM_TCHAR_to_UTF8),
    VPLATFORM_EXPORT(vplatform_CopyToChar),
    VPLATFORM_EXPORT(vplatform_CombinePath),
    VPLATFORM_EXPORT(vplatform_data_BuildBrokerIdFromFilename),
    VPLATFORM_EXPORT(vplatform_BuildBrokerIdFromFullPath),
    VPLATFORM_EXPORT(vplatform_data_BuildFilenameFromBrokerId),
    VPLATFORM_EXPORT(vplatform_data_FindFileEntry),
    VPLATFORM_EXPORT(vplatform_data_GetFullPathName),
    VPLATFORM_EXPORT(vplatform_data_FreeFullPathName),
    VPLATFORM_EXPORT(vplatform_data_GetEntry),
    VPLATFORM_EXPORT(vplatform_data_StoreData),
    VPLATFORM_EXPORT(vplatform_data_RemoveData),
    VPLATFORM_EXPORT(vplatform_data_GetPlatformInfo),
    VPLATFORM_EXPORT(vplatform_data_SetPlatformInfo),
    VPLATFORM_EXPORT(vplatform_data_AddTuningData),
    VPLATFORM_EXPORT(vplatform_data_RemoveTuningData),
    VPLATFORM_EXPORT(vplatform_data_AddBrokeredData),
    VPLATFORM_EXPORT(vplatform_data_RemoveBrokeredData),
    VPLATFORM_EXPORT(vplatform_CheckFileExists),
    VPLATFORM_EXPORT(vplatform_FindFiles),
    VPLATFORM_EXPORT(vplatform_RemoveFiles),
    VPLATFORM_EXPORT(vplatform_FreeFiles),
    VPLATFORM_EXPORT(vplatform_AddFileToFileList),
    VPLATFORM_EXPORT(vplatform_RemoveFileFromFileList),
    VPLATFORM_EXPORT(vplatform_ParseListFile),
    VPLATFORM_EXPORT(vplatform_list_CountEntries),
    VPLATFORM_EXPORT(vplatform_list_GetEntry),
    VPLATFORM_EXPORT(vplatform_GetBinaryBrokerFile),
    VPLATFORM_EXPORT(vplatform_data_StoreDataFiles),
    VPLATFORM_EXPORT(vplatform_find_Open),
    VPLATFORM_EXPORT(vplatform_find_Next),
    VPLATFORM_EXPORT(vplatform_find_Close),
};

std::set<std::string> dynamicSymbols(const std::string& binary)
{
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + binary + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t space = text.rfind(' ');
        if (space != std::string::npos)
            names.insert(text.substr(space + 1));
    }
    pclose(pipe);
    return names;
}

TEST(PlatformExports, EveryFunctionIsFoundByItsPlainName)
{
    for (const Export& e : exports)
        EXPECT_EQ(dlsym(RTLD_DEFAULT, e.name), e.address) << e.name;
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "vplatform_ScanDirectory"), nullptr); // private
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "vplatform_find_ReadEntry"), nullptr);
}

TEST(PlatformExports, TheServiceExecutableExportsThem)
{
    const char* executable = std::getenv("VIZORO_EXECUTABLE");
    if (!executable || !*executable)
        GTEST_SKIP() << "no service executable in this build";
    const std::set<std::string> names = dynamicSymbols(executable);
    ASSERT_FALSE(names.empty()) << "cannot list the dynamic symbols of " << executable;
    for (const Export& e : exports)
        EXPECT_TRUE(names.count(e.name)) << e.name << " is not exported by " << executable;
}

TEST(PlatformExports, HeaderCompilesAsC)
{
    EXPECT_EQ(vplatform_test_interfaces_size_from_c(), sizeof(VplatformInterfaces));
}

} // namespace
