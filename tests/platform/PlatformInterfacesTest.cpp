// The entry points: what vplatform_GetInterfaces fills in, and that every failure,
// out-of-memory ones included, leaves nothing behind (LeakSanitizer checks the rest).
#include "PlatformTestSupport.h"
#include "VplatformInternal.h"

#include <cstring>
#include <functional>

using namespace platformtest;

namespace {

TEST(PlatformInterfaces, UnsupportedVersionLeavesTheRecordUntouched)
{
    VplatformInterfaces interfaces;
    std::memset(&interfaces, 0xA5, sizeof interfaces);
    VplatformInterfaces before = interfaces;
    VplatformInstall install{};
    install.version = 0x0100;
    EXPECT_EQ(vplatform_GetInterfaces(&interfaces, &install), VPLATFORM_E_VERSION);
    EXPECT_EQ(std::memcmp(&interfaces, &before, sizeof interfaces), 0);
}

TEST(PlatformInterfaces, FillsTheTablesBrokerAndHeader)
{
    TempDir dir;
    writeFile(dir / "enu/enu.hdr", "voices: ava");
    writeFile(dir / "enu/ava.dat", "x");
    EngineStart engine;
    ASSERT_EQ(engine.directory(dir.path().string()).start(), VPLATFORM_OK);
    const VplatformInterfaces& in = engine.interfaces;

    EXPECT_EQ(in.version, 0x0520);
    ASSERT_NE(in.heapInterface, nullptr);
    EXPECT_EQ(in.heapInterface->Malloc, &vplatform_heap_Malloc);
    EXPECT_EQ(in.heapInterface->Calloc, &vplatform_heap_Calloc);
    EXPECT_EQ(in.heapInterface->Realloc, &vplatform_heap_Realloc);
    EXPECT_EQ(in.heapInterface->Free, &vplatform_heap_Free);
    EXPECT_EQ(in.heapHandle, nullptr);
    EXPECT_EQ(in.critsecInterface, nullptr);
    EXPECT_EQ(in.critsecHandle, nullptr);
    ASSERT_NE(in.dataStreamInterface, nullptr);
    EXPECT_EQ(in.dataStreamInterface->Open, &vplatform_datastream_Open);
    EXPECT_EQ(in.dataStreamInterface->Close, &vplatform_datastream_Close);
    EXPECT_EQ(in.dataStreamInterface->Read, &vplatform_datastream_Read);
    EXPECT_EQ(in.dataStreamInterface->Seek, &vplatform_datastream_Seek);
    EXPECT_EQ(in.dataStreamInterface->GetSize, &vplatform_datastream_GetSize);
    EXPECT_EQ(in.dataStreamInterface->Error, &vplatform_datastream_Error);
    EXPECT_EQ(in.dataStreamInterface->Write, &vplatform_datastream_Write);
    EXPECT_EQ(in.dataStreamAux, nullptr);
    EXPECT_EQ(in.logInterface, nullptr);
    EXPECT_EQ(in.logHandle, nullptr);
    ASSERT_NE(engine.broker(), nullptr);
    EXPECT_EQ(engine.broker()->uniqueIds, 0u);
    ASSERT_NE(in.brokerHeader, nullptr);
    EXPECT_EQ(in.brokerHeader, engine.broker()->headerText);
    EXPECT_STREQ(in.brokerHeader, "voices: ava");
    EXPECT_EQ(engine.entries(), (Entries{{"ava", dir / "enu/ava.dat"}}));

    void* block = in.heapInterface->Calloc(in.heapHandle, 4, 8);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<char*>(block)[31], 0);
    block = in.heapInterface->Realloc(in.heapHandle, block, 64);
    ASSERT_NE(block, nullptr);
    in.heapInterface->Free(in.heapHandle, block);

    EXPECT_EQ(vplatform_ReleaseInterfaces(&engine.interfaces), VPLATFORM_OK);
    EXPECT_EQ(engine.interfaces.dataClassHandle, nullptr);
    EXPECT_EQ(engine.interfaces.brokerHeader, nullptr);                       // no pointer into the freed broker
    EXPECT_EQ(vplatform_ReleaseInterfaces(&engine.interfaces), VPLATFORM_OK); // twice is harmless
}

TEST(PlatformInterfaces, KeepsAHeaderTheCallerSet)
{
    TempDir dir;
    writeFile(dir / "enu/enu.hdr", "collected");
    static const char own[] = "own header";
    EngineStart engine;
    engine.interfaces.brokerHeader = own;
    ASSERT_EQ(engine.directory(dir.path().string()).start(), VPLATFORM_OK);
    EXPECT_EQ(engine.interfaces.brokerHeader, own);
    EXPECT_EQ(engine.header(), "collected");
    vplatform_ReleaseInterfaces(&engine.interfaces);
    EXPECT_EQ(engine.interfaces.brokerHeader, own);
}

TEST(PlatformInterfaces, NoDirectoriesAndNoListFileGiveAnEmptyBroker)
{
    EngineStart engine;
    ASSERT_EQ(engine.start(), VPLATFORM_OK);
    ASSERT_NE(engine.broker(), nullptr);
    EXPECT_EQ(engine.broker()->files, nullptr);
    EXPECT_EQ(engine.interfaces.brokerHeader, nullptr);
}

TEST(PlatformInterfaces, FailedStartReleasesWhatWasSetUp)
{
    TempDir dir;
    writeFile(dir / "voices/enu.hdr", "h");
    writeFile(dir / "voices/ava.dat", "a");
    writeFile(dir / "dup/a/Main.DAT", "1");
    writeFile(dir / "dup/b/main.dat", "2");
    fs::create_directories(dir / "dangling");
    fs::create_symlink(dir / "nowhere", dir / "dangling/broken.hdr");
    writeFile(dir / "bad.lst", "ava /x/ava.dat\n\nnext /x/next.dat\n");
    writeFile(dir / "good.lst", "ava /x/ava.dat\n");
    const std::string binary = dir / "cache.bin";
    const std::string list = dir / "cache.lst";
    const std::string noDir = dir / "missing/cache.lst";
    const std::string badList = dir / "bad.lst";
    const std::string goodList = dir / "good.lst";
    const std::string noList = dir / "none.lst";
    const std::string noBinary = dir / "none.bin";

    const struct
    {
        const char* name;
        std::string directory; // empty: start from the cache files
        bool unique;
        const char* binary;
        const char* list;
        uint32_t rc;
    } cases[] = {
        {"identifier bound twice", dir / "dup", true, nullptr, nullptr, VPLATFORM_E_DUPLICATE_ID},
        {"header that cannot be opened", dir / "dangling", false, nullptr, nullptr, VPLATFORM_E_OPEN},
        {"only the binary cache file named", dir / "voices", false, binary.c_str(), nullptr, VPLATFORM_E_INVALID_ARG},
        {"only the list cache file named", dir / "voices", false, nullptr, list.c_str(), VPLATFORM_E_INVALID_ARG},
        {"list cache file not writable", dir / "voices", false, binary.c_str(), noDir.c_str(), VPLATFORM_E_OPEN},
        {"malformed list file", "", false, nullptr, badList.c_str(), VPLATFORM_E_READ},
        {"missing list file", "", false, nullptr, noList.c_str(), VPLATFORM_E_OPEN},
        {"missing binary broker file", "", false, noBinary.c_str(), goodList.c_str(), VPLATFORM_E_OPEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineStart engine;
        if (!c.directory.empty())
            engine.directory(c.directory);
        if (c.unique)
            engine.uniqueIds();
        engine.cacheFiles(c.binary, c.list);
        EXPECT_EQ(engine.start(), c.rc);
        EXPECT_EQ(engine.interfaces.dataClassHandle, nullptr);
        EXPECT_EQ(engine.interfaces.brokerHeader, nullptr);
    }
}

// Every allocation of a start is made to fail in turn; each failure must report
// out-of-memory, leave no broker and leak nothing.
void walkAllocationFailures(const std::function<void(EngineStart&)>& configure)
{
    int failures = 0;
    for (long n = 0;; ++n) {
        ASSERT_LT(n, 10000) << "start never succeeded";
        EngineStart engine;
        configure(engine);
        vplatform::allocationsBeforeFailure = n;
        const uint32_t rc = engine.start();
        vplatform::allocationsBeforeFailure = -1;
        if (rc == VPLATFORM_OK)
            break;
        ++failures;
        EXPECT_EQ(rc, VPLATFORM_E_NO_MEMORY) << "allocation " << n;
        EXPECT_EQ(engine.interfaces.dataClassHandle, nullptr);
    }
    EXPECT_GT(failures, 5);
}

TEST(PlatformInterfaces, EveryAllocationFailureOfAScanIsCleanedUp)
{
    TempDir dir;
    writeFile(dir / "enu/enu.hdr", "header one");
    writeFile(dir / "enu/ava.dat", "a");
    writeFile(dir / "enu/Voice_EN_Main.dat", "m");
    writeFile(dir / "enu/deeper/more.hdr", "header two");
    writeFile(dir / "enu/deeper/allison.dat", "b");
    writeFile(dir / "ged/petra.dat", "p");
    const std::string binary = dir / "cache.bin";
    const std::string list = dir / "cache.lst";
    walkAllocationFailures([&](EngineStart& e) {
        e.directory(dir / "enu").directory(dir / "ged").directory(dir / "enu").uniqueIds();
        e.cacheFiles(binary.c_str(), list.c_str());
    });
}

TEST(PlatformInterfaces, EveryAllocationFailureOfACacheStartIsCleanedUp)
{
    TempDir dir;
    writeFile(dir / "cache.lst",
              "\xEF\xBB\xBF"
              "ava\t/x/ava.dat\r\nserena  /x/serena.dat\r\nvoice/en/main /x/m.dat");
    writeFile(dir / "cache.bin", "header");
    const std::string binary = dir / "cache.bin";
    const std::string list = dir / "cache.lst";
    walkAllocationFailures([&](EngineStart& e) { e.cacheFiles(binary.c_str(), list.c_str()); });
}

} // namespace
