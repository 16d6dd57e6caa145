// Files, data streams, strings and paths of the platform layer, on real temporary files.
#include "PlatformTestSupport.h"

#include <cstdio>
#include <cstring>

using namespace platformtest;

namespace {

struct OpenFile
{
    void* handle = nullptr;
    OpenFile(const std::string& path, const char* mode)
    {
        EXPECT_EQ(vplatform_file_Open(nullptr, nullptr, path.c_str(), mode, &handle), VPLATFORM_OK) << path;
    }
    ~OpenFile()
    {
        if (handle)
            vplatform_file_Close(handle);
    }
    long position() const { return std::ftell(static_cast<FILE*>(handle)); }
};

std::string heapString(char* text)
{
    std::string out = text ? text : "<null>";
    vplatform_heap_Free(nullptr, text);
    return out;
}

TEST(PlatformFile, SeekFollowsOriginOffsetAndDirection)
{
    TempDir dir;
    writeFile(dir / "ten", "0123456789");
    struct Case
    {
        int32_t origin;
        uint32_t offset;
        int32_t direction;
        uint32_t rc;
        long position; // after the seek, starting from position 5
    };
    const Case cases[] = {
        {0, 3, 1, VPLATFORM_OK, 3},
        {1, 2, 1, VPLATFORM_OK, 7},
        {1, 2, -1, VPLATFORM_OK, 3},
        {2, 0, 1, VPLATFORM_OK, 10},
        {2, 4, -1, VPLATFORM_OK, 6},
        {0, 3, -1, VPLATFORM_E_SEEK, 5},       // before the start
        {3, 0, 1, VPLATFORM_E_INVALID_ARG, 5}, // bad origin, whatever the offset
        {3, 0x80000000u, 1, VPLATFORM_E_INVALID_ARG, 5},
        {-1, 1, 1, VPLATFORM_E_INVALID_ARG, 5},
        {0, 0x80000000u, 1, VPLATFORM_E_SEEK, 5}, // offset out of range
        {1, 0xFFFFFFFFu, -1, VPLATFORM_E_SEEK, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.origin << " offset " << c.offset << " direction "
                                        << c.direction);
        OpenFile file(dir / "ten", "rb");
        ASSERT_EQ(vplatform_file_Seek(file.handle, 5, 0, 1), VPLATFORM_OK);
        EXPECT_EQ(vplatform_file_Seek(file.handle, c.offset, c.origin, c.direction), c.rc);
        EXPECT_EQ(file.position(), c.position);
    }
    EXPECT_EQ(vplatform_file_Seek(nullptr, 0, 0, 1), VPLATFORM_E_INVALID_ARG);
}

TEST(PlatformFile, GetSizeKeepsThePosition)
{
    TempDir dir;
    writeFile(dir / "ten", "0123456789");
    writeFile(dir / "empty", "");
    OpenFile ten(dir / "ten", "rb");
    char two[2];
    ASSERT_EQ(vplatform_file_Read(two, 1, 2, ten.handle), 2u);
    EXPECT_EQ(vplatform_file_GetSize(ten.handle), 10u);
    EXPECT_EQ(ten.position(), 2);
    EXPECT_EQ(vplatform_datastream_GetSize(ten.handle), 10u);

    OpenFile empty(dir / "empty", "rb");
    EXPECT_EQ(vplatform_file_GetSize(empty.handle), 0u);
    EXPECT_EQ(vplatform_file_GetSize(nullptr), 0u);
}

TEST(PlatformFile, ReadWriteAndErrorIndicator)
{
    TempDir dir;
    {
        OpenFile out(dir / "f", "wb");
        EXPECT_EQ(vplatform_file_Write("abcdef", 2, 3, out.handle), 3u);
        EXPECT_EQ(vplatform_file_Flush(out.handle), VPLATFORM_OK);
        char buffer[4];
        // Reading a write-only stream sets its error indicator.
        EXPECT_EQ(vplatform_file_Read(buffer, 1, 4, out.handle), VPLATFORM_READ_FAILED);
        EXPECT_EQ(vplatform_file_Error(out.handle), VPLATFORM_E_READ);
        EXPECT_EQ(vplatform_datastream_Error(out.handle), VPLATFORM_E_READ);
    }
    OpenFile in(dir / "f", "rb");
    char buffer[8] = {};
    EXPECT_EQ(vplatform_file_Read(buffer, 4, 2, in.handle), 1u); // one whole item, then end of file
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_EQ(vplatform_file_Read(buffer, 1, 4, in.handle), 0u); // end of file is no error
    EXPECT_EQ(vplatform_file_Error(in.handle), VPLATFORM_OK);
}

TEST(PlatformFile, OpenCloseDeleteAndUnprovidedOperations)
{
    TempDir dir;
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(vplatform_file_Open(nullptr, nullptr, (dir / "missing").c_str(), "rb", &handle), VPLATFORM_E_OPEN);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(vplatform_file_Open(nullptr, nullptr, nullptr, "rb", &handle), VPLATFORM_E_INVALID_ARG);
    EXPECT_EQ(vplatform_file_OpenUTF8(nullptr, nullptr, nullptr, "rb", &handle), VPLATFORM_E_NULL_STRING);
    EXPECT_EQ(vplatform_file_OpenUTF8(nullptr, nullptr, (dir / "x").c_str(), nullptr, &handle),
              VPLATFORM_E_NULL_STRING);

    ASSERT_EQ(vplatform_file_OpenUTF8(nullptr, nullptr, (dir / "made").c_str(), "wb", &handle), VPLATFORM_OK);
    EXPECT_EQ(vplatform_file_Close(handle), VPLATFORM_OK);
    EXPECT_TRUE(fs::exists(dir / "made"));
    EXPECT_EQ(vplatform_file_DeleteFile(nullptr, (dir / "made").c_str()), VPLATFORM_OK);
    EXPECT_FALSE(fs::exists(dir / "made"));
    EXPECT_EQ(vplatform_file_DeleteFile(nullptr, (dir / "made").c_str()), VPLATFORM_OK); // always 0
    EXPECT_EQ(vplatform_file_Close(nullptr), VPLATFORM_E_INVALID_ARG);

    int32_t flag = 7;
    EXPECT_EQ(vplatform_file_IsDirectory(nullptr, dir.path().c_str(), &flag), VPLATFORM_E_NOT_PROVIDED);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(vplatform_file_CreateDirectory(nullptr, (dir / "d").c_str()), VPLATFORM_E_NOT_PROVIDED);
    EXPECT_EQ(vplatform_file_SetUnbufferedOutput(nullptr), VPLATFORM_E_NOT_PROVIDED);
}

TEST(PlatformCritsec, HandsOutTheConstantHandleAndLocksNothing)
{
    EXPECT_EQ(vplatform_critsec_ObjOpen(nullptr, nullptr, nullptr), VPLATFORM_E_INVALID_ARG);
    void* handle = nullptr;
    EXPECT_EQ(vplatform_critsec_ObjOpen(nullptr, nullptr, &handle), VPLATFORM_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(handle), 0x1234ABCDu);
    EXPECT_EQ(vplatform_critsec_Enter(handle), VPLATFORM_OK);
    EXPECT_EQ(vplatform_critsec_Enter(handle), VPLATFORM_OK); // no lock, so no self-deadlock
    EXPECT_EQ(vplatform_critsec_Leave(handle), VPLATFORM_OK);
    EXPECT_EQ(vplatform_critsec_ObjClose(handle), VPLATFORM_OK);
}

TEST(PlatformStrings, CombinePath)
{
    const struct
    {
        const char* directory;
        const char* name;
        const char* joined;
    } cases[] = {
        {"a/", "b", "a/b"}, {"a", "b", "a/b"}, {"a\\", "b", "a\\b"}, {"/opt/voices", "enu", "/opt/voices/enu"},
        {"a", "", "a/"},    {"", "b", "b"}, // never read before the directory's first byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(heapString(vplatform_CombinePath(nullptr, c.directory, c.name)), c.joined)
            << c.directory << " + " << c.name;
    EXPECT_EQ(vplatform_CombinePath(nullptr, nullptr, "b"), nullptr);
}

TEST(PlatformStrings, ConversionsCopy)
{
    char* out = reinterpret_cast<char*>(1);
    EXPECT_EQ(vplatform_UTF8_to_PLATFORM_TCHAR(&out, nullptr, nullptr), VPLATFORM_E_NULL_STRING);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(vplatform_PLATFORM_TCHAR_to_UTF8(&out, nullptr, nullptr), VPLATFORM_E_NULL_STRING);
    ASSERT_EQ(vplatform_UTF8_to_PLATFORM_TCHAR(&out,
                                               "Gr\xC3\xBC\xC3\x9F"
                                               "e",
                                               nullptr),
              VPLATFORM_OK);
    EXPECT_EQ(heapString(out),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    ASSERT_EQ(vplatform_PLATFORM_TCHAR_to_UTF8(&out, "", nullptr), VPLATFORM_OK);
    EXPECT_EQ(heapString(out), "");
    EXPECT_EQ(heapString(vplatform_CopyToChar(nullptr, "Voice_EN-Main.DAT \xC3\x84")), "voice_en-main.dat \xC3\x84");
    EXPECT_EQ(vplatform_CopyToChar(nullptr, nullptr), nullptr);
}

TEST(PlatformStrings, BrokerIdentifiers)
{
    const struct
    {
        const char* fileName;
        const char* id;
    } fromName[] = {
        {"Voice_EN_Main.dat", "Voice/EN/Main"}, // lower-casing is the caller's CopyToChar
        {"voice_en_main.dat", "voice/en/main"}, {"a.b.dat", "a"}, {"plain", "plain"}, {".dat", ""},
    };
    for (const auto& c : fromName) {
        std::vector<char> buffer(c.fileName, c.fileName + std::strlen(c.fileName) + 1);
        ASSERT_EQ(vplatform_data_BuildBrokerIdFromFilename(buffer.data(), buffer.data()), VPLATFORM_OK);
        EXPECT_STREQ(buffer.data(), c.id) << c.fileName;
    }
    EXPECT_EQ(heapString(vplatform_BuildBrokerIdFromFullPath(nullptr, "/x/y\\Voice_EN_Main.DAT")), "voice/en/main");
    EXPECT_EQ(heapString(vplatform_BuildBrokerIdFromFullPath(nullptr, "/x/enu_ava.dat")), "enu/ava");

    const struct
    {
        const char* id;
        const char* fileName;
    } toName[] = {
        {"voice/en/main", "voice_en_main.dat"},
        {"Li-li 2", "-i-li-2.dat"},
        {"", ".dat"},
    };
    for (const auto& c : toName) {
        std::vector<char> buffer(std::strlen(c.id) + 5, 'x');
        ASSERT_EQ(vplatform_data_BuildFilenameFromBrokerId(buffer.data(), c.id), VPLATFORM_OK);
        EXPECT_STREQ(buffer.data(), c.fileName) << c.id;
    }
}

TEST(PlatformDataStream, OpenResolvesDotlessReadsThroughTheBroker)
{
    TempDir dir;
    writeFile(dir / "voices/ava.dat", "brokered");
    writeFile(dir / "voices/plain.txt", "by path");
    EngineStart engine;
    ASSERT_EQ(engine.directory(dir / "voices").start(), VPLATFORM_OK);
    const VplatformDataStreamInterface* ds = engine.interfaces.dataStreamInterface;
    void* broker = engine.interfaces.dataClassHandle;
    const std::string dottedPath = dir / "voices/plain.txt";
    const std::string dotlessPath = dir / "written";
    ASSERT_EQ(dotlessPath.find('.'), std::string::npos);

    const struct
    {
        const char* name;
        const char* mode;
        uint32_t rc;
        const char* content; // read back through the stream, or null
    } cases[] = {
        {"ava", "rb", VPLATFORM_OK, "brokered"},
        {"ava", "r", VPLATFORM_OK, "brokered"},
        {"serena", "rb", VPLATFORM_E_NOT_FOUND, nullptr},
        {dottedPath.c_str(), "rb", VPLATFORM_OK, "by path"},
        {"ava.dat", "rb", VPLATFORM_E_OPEN, nullptr},       // dotted: a path relative to the working directory
        {dotlessPath.c_str(), "wb", VPLATFORM_OK, nullptr}, // written: always a path
        {"ava", nullptr, VPLATFORM_E_INVALID_ARG, nullptr},
        {nullptr, "rb", VPLATFORM_E_INVALID_ARG, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.name ? c.name : "<null>") << " " << (c.mode ? c.mode : "<null>"));
        void* h = reinterpret_cast<void*>(1);
        EXPECT_EQ(ds->Open(broker, nullptr, c.name, c.mode, &h), c.rc);
        if (c.rc != VPLATFORM_OK) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        if (c.content) {
            std::string got(ds->GetSize(h), '\0');
            EXPECT_EQ(ds->Read(got.data(), 1, got.size(), h), got.size());
            EXPECT_EQ(got, c.content);
        } else {
            EXPECT_EQ(ds->Write("w", 1, 1, h), 1u);
        }
        EXPECT_EQ(ds->Close(h), VPLATFORM_OK);
    }
    EXPECT_EQ(readFile(dotlessPath), "w");
    void* h = nullptr;
    EXPECT_EQ(ds->Open(nullptr, nullptr, "ava", "rb", &h), VPLATFORM_E_INVALID_ARG);
}

} // namespace
