// The voice-data broker: directory scans, identifiers, brokered and tuning data, the
// list and binary cache files, on real temporary directories.
#include "PlatformTestSupport.h"
#include "VplatformInternal.h"

#include <algorithm>
#include <set>

using namespace platformtest;

namespace {

std::set<std::pair<std::string, std::string>> asSet(const Entries& entries)
{
    return {entries.begin(), entries.end()};
}

TEST(PlatformBrokerScan, ClassifiesEntriesAndSkipsInputData)
{
    TempDir dir;
    const std::string root = dir / "voices";
    writeFile(root + "/enu/ava.dat", "a");
    writeFile(root + "/enu/Voice_EN_Main.DAT", "m");
    writeFile(root + "/enu/notes.txt", "n");
    writeFile(root + "/enu/dat", "too short for a suffix");
    writeFile(root + "/enu/.hidden.dat", "kept, identifier empty");
    writeFile(root + "/enu/x.dat/inner.dat", "a directory named like a data file");
    writeFile(root + "/enu/inputData/skipped.dat", "s");
    writeFile(root + "/enu/deep/myinputDataDir/skipped2.dat", "s");
    writeFile(root + "/enu/deep/inputdata/kept.dat", "case matters");
    writeFile(root + "/tmp/lone.dAt", "l");

    EngineStart engine;
    ASSERT_EQ(engine.directory(root).start(), VPLATFORM_OK);
    EXPECT_EQ(asSet(engine.entries()),
              (std::set<std::pair<std::string, std::string>>{
                  {"ava", root + "/enu/ava.dat"},
                  {"voice/en/main", root + "/enu/Voice_EN_Main.DAT"},
                  {"", root + "/enu/.hidden.dat"},
                  {"inner", root + "/enu/x.dat/inner.dat"},
                  {"kept", root + "/enu/deep/inputdata/kept.dat"},
                  {"lone", root + "/tmp/lone.dAt"},
              }));
    EXPECT_EQ(refCountsOf(engine.broker()->files), std::vector<uint32_t>(6, 1));
}

TEST(PlatformBrokerScan, ConcatenatesHeadersInStreamOrder)
{
    TempDir dir;
    const std::string root = dir / "voices";
    writeFile(root + "/one.hdr", "[one]");
    writeFile(root + "/TWO.HDR", "[two]");
    writeFile(root + "/three.Hdr", "[three]");
    writeFile(root + "/sub/four.hdr", "[four]");
    writeFile(root + "/empty.hdr", "");
    std::string expected;
    for (const std::string& name : streamOrder(root)) {
        if (name == "sub")
            expected += "[four]";
        else if (name != "empty.hdr")
            expected += readFile(root + "/" + name);
    }
    EngineStart engine;
    ASSERT_EQ(engine.directory(root).start(), VPLATFORM_OK);
    EXPECT_EQ(engine.header(), expected);
    EXPECT_EQ(engine.header().size(), 23u);
}

// A NUL byte in one language's header file would end the collected text there and hide
// the voices of every language whose header came after it: that file gives its text up to
// its first NUL, and the start reports the cut with its own code.
TEST(PlatformBrokerScan, HeaderFileWithNulKeepsItsTextUpToTheNul)
{
    struct Case
    {
        const char* name;
        std::string ged;
        std::string kept;
        uint32_t rc;
    };
    using namespace std::string_literals;
    const std::string ged = "language=ged\nvoice=petra\n";
    const Case cases[] = {
        {"well formed", ged, ged, VPLATFORM_OK},
        {"control bytes but no NUL", "voice=petra\x01\xff\n"s, "voice=petra\x01\xff\n"s, VPLATFORM_OK},
        {"NUL first", "\0language=ged\nvoice=petra\n"s, "", VPLATFORM_HEADER_CUT},
        {"NUL inside", "language=ged\nvo\0ice=petra\n"s, "language=ged\nvo", VPLATFORM_HEADER_CUT},
        {"NUL last", ged + "\0"s, ged, VPLATFORM_HEADER_CUT},
        {"four NULs last", ged + std::string(4, '\0'), ged, VPLATFORM_HEADER_CUT},
        {"only NUL bytes", std::string(4096, '\0'), "", VPLATFORM_HEADER_CUT},
    };
    const std::string enu = "language=enu\nvoice=ava\n";
    const std::string spm = "language=spm\nvoice=paulina\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = dir / "voices";
        writeFile(root + "/enu/enu.hdr", enu);
        writeFile(root + "/enu/ava.dat", "a");
        writeFile(root + "/ged/ged.hdr", c.ged);
        writeFile(root + "/ged/petra.dat", "p");
        writeFile(root + "/spm/spm.hdr", spm);
        writeFile(root + "/spm/paulina.dat", "s");
        const std::string binary = dir / "broker.bin";
        const std::string list = dir / "broker.lst";

        EngineStart engine;
        ASSERT_EQ(engine.directory(root).cacheFiles(binary.c_str(), list.c_str()).start(), c.rc);
        ASSERT_NE(engine.broker(), nullptr) << "a cut header is no failed start";
        const std::string header = engine.header();
        EXPECT_NE(header.find(enu), std::string::npos) << header;
        EXPECT_NE(header.find(spm), std::string::npos) << header;
        EXPECT_NE(header.find(c.kept), std::string::npos) << header;
        EXPECT_EQ(header.size(), enu.size() + spm.size() + c.kept.size());
        EXPECT_EQ(engine.interfaces.brokerHeader, engine.broker()->headerText);
        EXPECT_NE(engine.interfaces.dataStreamInterface, nullptr);
        // The data files are listed all the same, and the cache holds what was collected.
        EXPECT_EQ(engine.entries().size(), 3u);
        EXPECT_EQ(readFile(binary), header);
    }
}

TEST(PlatformBrokerScan, MissingOrEmptyDirectoryGivesAnEmptyBroker)
{
    TempDir dir;
    fs::create_directories(dir / "empty");
    for (const std::string& path : {dir / "missing", dir / "empty"}) {
        SCOPED_TRACE(path);
        EngineStart engine;
        ASSERT_EQ(engine.directory(path).start(), VPLATFORM_OK);
        ASSERT_NE(engine.broker(), nullptr);
        EXPECT_EQ(engine.broker()->files, nullptr);
        EXPECT_EQ(engine.broker()->headerText, nullptr);
    }
}

TEST(PlatformBrokerScan, LinksBackUpTheTreeAreNotFollowed)
{
    TempDir dir;
    const std::string root = dir / "voices";
    writeFile(root + "/enu/ava.dat", "a");
    writeFile(root + "/enu/enu.hdr", "[enu]");
    fs::create_directory_symlink(root + "/enu", root + "/enu/again");
    fs::create_directory_symlink(root, root + "/enu/up");
    fs::create_directory_symlink(root + "/enu", root + "/alias"); // a second way in, not a cycle
    EngineStart engine;
    ASSERT_EQ(engine.directory(root).start(), VPLATFORM_OK);
    Entries entries = engine.entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Entries{{"ava", root + "/alias/ava.dat"}, {"ava", root + "/enu/ava.dat"}}));
    EXPECT_EQ(engine.header(), "[enu][enu]");
}

TEST(PlatformBrokerScan, SameIdentifierTwiceDependsOnUniqueness)
{
    TempDir dir;
    const std::string root = dir / "voices";
    writeFile(root + "/Main.DAT", "upper");
    writeFile(root + "/main.dat", "lower");
    const std::vector<std::string> order = streamOrder(root);
    ASSERT_EQ(order.size(), 2u);
    {
        EngineStart engine;
        ASSERT_EQ(engine.directory(root).start(), VPLATFORM_OK);
        EXPECT_EQ(engine.entries(), (Entries{{"main", root + "/" + order[0]}, {"main", root + "/" + order[1]}}));
        const char* path = nullptr;
        ASSERT_EQ(vplatform_data_GetFullPathName("main", &path, engine.broker()), VPLATFORM_OK);
        EXPECT_EQ(path, root + "/" + order[0]);
        EXPECT_EQ(path, engine.broker()->files->fullPath); // the entry's own string
    }
    {
        EngineStart engine;
        EXPECT_EQ(engine.directory(root).uniqueIds().start(), VPLATFORM_E_DUPLICATE_ID);
        EXPECT_EQ(engine.broker(), nullptr);
    }
    {
        // The same file reached twice is one entry with two references.
        EngineStart engine;
        fs::remove(root + "/Main.DAT");
        ASSERT_EQ(engine.directory(root).directory(root + "/").uniqueIds().start(), VPLATFORM_OK);
        EXPECT_EQ(engine.entries(), (Entries{{"main", root + "/main.dat"}}));
        EXPECT_EQ(refCountsOf(engine.broker()->files), (std::vector<uint32_t>{2}));
    }
}

TEST(PlatformBrokerScan, DirectorySearchArguments)
{
    TempDir dir;
    fs::create_directories(dir / "empty");
    char* name = nullptr;
    int32_t kind = 0;
    VplatformFind* search = nullptr;
    EXPECT_EQ(vplatform_find_Open(nullptr, nullptr, nullptr, &name, &kind, &search), VPLATFORM_E_FIND_ARG);
    EXPECT_EQ(vplatform_find_Open(nullptr, nullptr, "", &name, &kind, &search), VPLATFORM_E_FIND_ARG);
    EXPECT_EQ(vplatform_find_Open(nullptr, nullptr, dir.path().c_str(), &name, &kind, nullptr), VPLATFORM_E_FIND_ARG);
    EXPECT_EQ(vplatform_find_Open(nullptr, nullptr, (dir / "missing").c_str(), &name, &kind, &search),
              VPLATFORM_E_NOT_FOUND);
    EXPECT_EQ(vplatform_find_Open(nullptr, nullptr, (dir / "empty").c_str(), &name, &kind, &search),
              VPLATFORM_E_NOT_FOUND);
    EXPECT_EQ(search, nullptr);
    EXPECT_EQ(vplatform_find_Next(nullptr, &name, &kind), VPLATFORM_E_FIND_ARG);
    EXPECT_EQ(vplatform_find_Close(nullptr), VPLATFORM_E_FIND_ARG);

    writeFile(dir / "one/a.HDR", "");
    const std::string one = dir / "one";
    ASSERT_EQ(vplatform_find_Open(nullptr, nullptr, one.c_str(), &name, &kind, &search), VPLATFORM_OK);
    EXPECT_STREQ(name, "a.HDR");
    EXPECT_EQ(kind, VPLATFORM_FIND_HEADER);
    vplatform_heap_Free(nullptr, name);
    EXPECT_EQ(vplatform_find_Next(search, &name, &kind), VPLATFORM_E_NOT_FOUND);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(vplatform_find_Close(search), VPLATFORM_OK);
}

TEST(PlatformBrokerData, BrokeredDataIsReferenceCounted)
{
    EngineStart engine;
    ASSERT_EQ(engine.uniqueIds().start(), VPLATFORM_OK);
    VplatformBroker* broker = engine.broker();
    ASSERT_EQ(vplatform_data_AddBrokeredData(broker, "/v/base.dat", "base"), VPLATFORM_OK);
    const Entries original = engine.entries();

    ASSERT_EQ(vplatform_data_AddBrokeredData(broker, "/v/ava.dat", "ava"), VPLATFORM_OK);
    ASSERT_EQ(vplatform_data_AddBrokeredData(broker, "\\v\\ava.dat", "ava"), VPLATFORM_OK); // same file
    EXPECT_EQ(vplatform_data_AddBrokeredData(broker, "/w/ava.dat", "ava"), VPLATFORM_E_DUPLICATE_ID);
    EXPECT_EQ(vplatform_data_AddBrokeredData(broker, "/v/ava.dat2", "ava"), VPLATFORM_E_DUPLICATE_ID);
    EXPECT_EQ(engine.entries(), (Entries{{"base", "/v/base.dat"}, {"ava", "/v/ava.dat"}}));
    EXPECT_EQ(refCountsOf(broker->files), (std::vector<uint32_t>{1, 2}));

    VplatformFileEntry* entry = nullptr;
    const char* path = nullptr;
    void* stored = reinterpret_cast<void*>(1);
    ASSERT_EQ(vplatform_data_GetEntry(broker, "ava", &entry, &path, &stored), VPLATFORM_OK);
    EXPECT_STREQ(path, "/v/ava.dat");
    EXPECT_EQ(stored, nullptr);
    int engineData = 0;
    ASSERT_EQ(vplatform_data_StoreData(entry, &engineData), VPLATFORM_OK);

    EXPECT_EQ(vplatform_data_RemoveBrokeredData(broker, "ava"), VPLATFORM_OK); // 2 -> 1
    EXPECT_EQ(refCountsOf(broker->files), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(vplatform_data_RemoveBrokeredData(broker, "ava"), VPLATFORM_E_IN_USE);
    EXPECT_EQ(engine.entries().size(), 2u);
    ASSERT_EQ(vplatform_data_GetEntry(broker, "ava", nullptr, nullptr, &stored), VPLATFORM_OK);
    EXPECT_EQ(stored, &engineData);
    ASSERT_EQ(vplatform_data_RemoveData(entry), VPLATFORM_OK);
    EXPECT_EQ(vplatform_data_RemoveBrokeredData(broker, "ava"), VPLATFORM_OK);
    EXPECT_EQ(engine.entries(), original);
    EXPECT_EQ(vplatform_data_RemoveBrokeredData(broker, "ava"), VPLATFORM_OK); // nothing left to remove
    EXPECT_EQ(vplatform_data_GetEntry(broker, "ava", &entry, &path, &stored), VPLATFORM_E_NOT_FOUND);

    void* info = nullptr;
    ASSERT_EQ(vplatform_data_SetPlatformInfo(broker, &engineData), VPLATFORM_OK);
    ASSERT_EQ(vplatform_data_GetPlatformInfo(broker, &info), VPLATFORM_OK);
    EXPECT_EQ(info, &engineData);
}

TEST(PlatformBrokerData, WithoutUniqueIdentifiersTheFirstMatchWins)
{
    EngineStart engine;
    ASSERT_EQ(engine.start(), VPLATFORM_OK);
    VplatformBroker* broker = engine.broker();
    ASSERT_EQ(vplatform_data_AddBrokeredData(broker, "/a/x.dat", "x"), VPLATFORM_OK);
    ASSERT_EQ(vplatform_data_AddBrokeredData(broker, "/b/x.dat", "x"), VPLATFORM_OK);
    VplatformFileEntry* cursor = broker->files;
    ASSERT_EQ(vplatform_data_FindFileEntry("x", nullptr, &cursor), VPLATFORM_OK);
    EXPECT_STREQ(cursor->fullPath, "/a/x.dat");
    cursor = cursor->next;
    ASSERT_EQ(vplatform_data_FindFileEntry("x", nullptr, &cursor), VPLATFORM_OK);
    EXPECT_STREQ(cursor->fullPath, "/b/x.dat");
    cursor = cursor->next;
    EXPECT_EQ(vplatform_data_FindFileEntry("x", nullptr, &cursor), VPLATFORM_E_NOT_FOUND);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(vplatform_data_RemoveBrokeredData(broker, "x"), VPLATFORM_OK);
    EXPECT_EQ(engine.entries(), (Entries{{"x", "/b/x.dat"}}));
}

TEST(PlatformBrokerData, TuningDataIsAddedAndRemovedAgain)
{
    TempDir dir;
    writeFile(dir / "voices/ava.dat", "a");
    writeFile(dir / "tuning/Tune_One.dat", "1");
    writeFile(dir / "tuning/two.dat", "2");
    writeFile(dir / "tuning/nested/not_scanned.dat", "no recursion");
    writeFile(dir / "tuning/tuning.hdr", "no header collection");
    EngineStart engine;
    ASSERT_EQ(engine.directory(dir / "voices").start(), VPLATFORM_OK);
    VplatformBroker* broker = engine.broker();
    const Entries original = engine.entries();
    const std::string tuningDir = dir / "tuning";
    const char* paths[] = {tuningDir.c_str()};
    const VplatformDataPaths tuning{0, 1, paths};

    ASSERT_EQ(vplatform_data_AddTuningData(broker, &tuning), VPLATFORM_OK);
    const Entries added = engine.entries();
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0], original[0]); // appended behind what was there
    EXPECT_EQ(asSet(Entries(added.begin() + 1, added.end())),
              (std::set<std::pair<std::string, std::string>>{{"tune/one", tuningDir + "/Tune_One.dat"},
                                                             {"two", tuningDir + "/two.dat"}}));
    EXPECT_EQ(engine.header(), "");
    ASSERT_EQ(vplatform_data_RemoveTuningData(broker, &tuning), VPLATFORM_OK);
    EXPECT_EQ(engine.entries(), original);

    const VplatformDataPaths none{0, 0, nullptr};
    EXPECT_EQ(vplatform_data_AddTuningData(broker, &none), VPLATFORM_OK);
    EXPECT_EQ(vplatform_data_RemoveTuningData(broker, &none), VPLATFORM_OK);
    EXPECT_EQ(engine.entries(), original);
}

TEST(PlatformBrokerData, RemovingTuningDataKeepsTheDataItShadowed)
{
    TempDir dir;
    writeFile(dir / "voices/ava.dat", "base");
    writeFile(dir / "tuning/ava.dat", "tuned");
    EngineStart engine;
    ASSERT_EQ(engine.directory(dir / "voices").start(), VPLATFORM_OK);
    const std::string tuningDir = dir / "tuning";
    const char* paths[] = {tuningDir.c_str()};
    const VplatformDataPaths tuning{0, 1, paths};
    ASSERT_EQ(vplatform_data_AddTuningData(engine.broker(), &tuning), VPLATFORM_OK);
    EXPECT_EQ(engine.entries(), (Entries{{"ava", dir / "voices/ava.dat"}, {"ava", tuningDir + "/ava.dat"}}));
    ASSERT_EQ(vplatform_data_RemoveTuningData(engine.broker(), &tuning), VPLATFORM_OK);
    EXPECT_EQ(engine.entries(), (Entries{{"ava", dir / "voices/ava.dat"}}));
}

TEST(PlatformBrokerData, FailedTuningAddLeavesTheListAsItWas)
{
    TempDir dir;
    const std::string voices = dir / "voices";
    const std::string tuning = dir / "tuning";
    writeFile(voices + "/ava.dat", "a");
    writeFile(voices + "/serena.dat", "s");
    writeFile(tuning + "/extra.dat", "e");
    writeFile(tuning + "/serena.dat", "bound elsewhere");
    EngineStart engine;
    ASSERT_EQ(engine.directory(voices).uniqueIds().start(), VPLATFORM_OK);
    const Entries original = engine.entries();
    const std::vector<uint32_t> counts = refCountsOf(engine.broker()->files);

    // The voices folder again gives its entries a second reference each; the tuning
    // folder then fails on serena. Neither the references nor extra may stay.
    const char* paths[] = {voices.c_str(), tuning.c_str()};
    const VplatformDataPaths set{0, 2, paths};
    EXPECT_EQ(vplatform_data_AddTuningData(engine.broker(), &set), VPLATFORM_E_DUPLICATE_ID);
    EXPECT_EQ(engine.entries(), original);
    EXPECT_EQ(refCountsOf(engine.broker()->files), counts);

    const VplatformDataPaths again{0, 1, paths};
    ASSERT_EQ(vplatform_data_AddTuningData(engine.broker(), &again), VPLATFORM_OK);
    EXPECT_EQ(refCountsOf(engine.broker()->files), (std::vector<uint32_t>{2, 2}));
    ASSERT_EQ(vplatform_data_RemoveTuningData(engine.broker(), &again), VPLATFORM_OK);
    EXPECT_EQ(refCountsOf(engine.broker()->files), counts);
    EXPECT_EQ(engine.entries(), original);
}

struct ListCase
{
    const char* name;
    std::string content;
    uint32_t rc;
    Entries entries;
};

TEST(PlatformListFile, NameBlankPathLinesAreReadAndAMalformedLineRefusesTheFile)
{
    const std::string bom = "\xEF\xBB\xBF";
    const ListCase cases[] = {
        {"CR LF",
         "ava\t/v/ava.dat\r\nserena\t/v/serena.dat\r\n",
         VPLATFORM_OK,
         {{"ava", "/v/ava.dat"}, {"serena", "/v/serena.dat"}}},
        {"LF and several blanks",
         "ava  \t /v/a va.dat\nvoice/en/main\t/v/m.dat\n",
         VPLATFORM_OK,
         {{"ava", "/v/a va.dat"}, {"voice/en/main", "/v/m.dat"}}},
        {"byte-order mark", bom + "ava /v/ava.dat\n", VPLATFORM_OK, {{"ava", "/v/ava.dat"}}},
        {"no final LF", "ava /v/ava.dat\nb /v/b.dat", VPLATFORM_OK, {{"ava", "/v/ava.dat"}, {"b", "/v/b.dat"}}},
        {"trailing blanks and CRs trimmed", "ava /v/ava.dat \t\r\r\n", VPLATFORM_OK, {{"ava", "/v/ava.dat"}}},
        {"blanks after the final LF", "ava /v/ava.dat\n  \t", VPLATFORM_OK, {{"ava", "/v/ava.dat"}}},
        {"two-character path", "a /x\n", VPLATFORM_OK, {{"a", "/x"}}},
        {"empty file", "", VPLATFORM_OK, {}},
        {"only a byte-order mark", bom, VPLATFORM_OK, {}},
        {"only blanks", " \t ", VPLATFORM_OK, {}},
        {"one-character path", "ava /\n", VPLATFORM_E_READ, {}},
        {"one-character path before CR", "ava x\r\n", VPLATFORM_E_READ, {}},
        {"blank line between entries", "ava /v/ava.dat\n\nb /v/b.dat\n", VPLATFORM_E_READ, {}},
        {"empty last line", "ava /v/ava.dat\n\n", VPLATFORM_E_READ, {}},
        {"lone line end", "\n", VPLATFORM_E_READ, {}},
        {"no separator", "ava\n", VPLATFORM_E_READ, {}},
        {"no path", "ava \t\n", VPLATFORM_E_READ, {}},
        {"NUL inside", std::string("ava /v/a\0b.dat\nb /v/b.dat\n", 25), VPLATFORM_E_READ, {}},
    };
    TempDir dir;
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "list";
        writeFile(path, c.content);
        EngineStart engine;
        ASSERT_EQ(engine.cacheFiles(nullptr, path.c_str()).start(), c.rc);
        if (c.rc == VPLATFORM_OK) {
            EXPECT_EQ(engine.entries(), c.entries);
            EXPECT_EQ(refCountsOf(engine.broker()->files), std::vector<uint32_t>(c.entries.size(), 0));
            EXPECT_EQ(engine.broker()->headerText, nullptr); // no binary broker file named
        }
    }
}

TEST(PlatformListFile, CountEntries)
{
    const struct
    {
        std::string text;
        size_t count;
    } cases[] = {{"", 0}, {"a b", 1}, {"a b\n", 1}, {"a b\n \t", 1}, {"a b\nc d", 2}, {"\n\n", 2}, {"a\r", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(vplatform_list_CountEntries(c.text.c_str(), c.text.size()), c.count) << c.text;
}

TEST(PlatformListFile, ScanWritesCacheFilesThatReadBackIdentically)
{
    TempDir dir;
    const std::string root = dir / "voices";
    writeFile(root + "/enu/enu.hdr", "enu: ava allison\n");
    writeFile(root + "/enu/ava.dat", "a");
    writeFile(root + "/enu/Allison_Compact.dat", "c");
    writeFile(root + "/ged/ged.hdr", std::string("ged:\tpetra\x01\xff", 12));
    writeFile(root + "/ged/petra.dat", "p");
    const std::string binary = dir / "broker.bin";
    const std::string list = dir / "broker.lst";

    EngineStart scanned;
    ASSERT_EQ(scanned.directory(root).cacheFiles(binary.c_str(), list.c_str()).start(), VPLATFORM_OK);
    ASSERT_EQ(scanned.entries().size(), 3u);
    std::string expectedList;
    for (const auto& [id, path] : scanned.entries())
        expectedList += id + "\t" + path + "\r\n";
    EXPECT_EQ(readFile(list), expectedList);
    EXPECT_EQ(readFile(binary), scanned.header());

    EngineStart cached;
    ASSERT_EQ(cached.cacheFiles(binary.c_str(), list.c_str()).start(), VPLATFORM_OK);
    EXPECT_EQ(cached.entries(), scanned.entries());
    EXPECT_EQ(cached.header(), scanned.header());
    EXPECT_STREQ(cached.interfaces.brokerHeader, scanned.interfaces.brokerHeader);

    // An empty scan writes empty cache files, and they read back as an empty broker.
    fs::create_directories(dir / "nothing");
    EngineStart empty;
    ASSERT_EQ(empty.directory(dir / "nothing").cacheFiles(binary.c_str(), list.c_str()).start(), VPLATFORM_OK);
    EXPECT_EQ(fs::file_size(list), 0u);
    EXPECT_EQ(fs::file_size(binary), 0u);
    EngineStart emptyCached;
    ASSERT_EQ(emptyCached.cacheFiles(binary.c_str(), list.c_str()).start(), VPLATFORM_OK);
    EXPECT_TRUE(emptyCached.entries().empty());
    EXPECT_EQ(emptyCached.header(), "");
}

TEST(PlatformListFile, BinaryBrokerFileAndStoreArguments)
{
    TempDir dir;
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(vplatform_GetBinaryBrokerFile(nullptr, nullptr, (dir / "missing").c_str(), &text), VPLATFORM_E_OPEN);
    EXPECT_EQ(text, nullptr);

    EXPECT_EQ(vplatform_data_StoreDataFiles("h", nullptr, nullptr, nullptr, nullptr, nullptr), VPLATFORM_OK);
    EXPECT_EQ(vplatform_data_StoreDataFiles("h", nullptr, nullptr, nullptr, (dir / "b").c_str(), nullptr),
              VPLATFORM_E_INVALID_ARG);
    EXPECT_EQ(vplatform_data_StoreDataFiles(nullptr, nullptr, nullptr, nullptr, (dir / "b").c_str(),
                                            (dir / "l").c_str()),
              VPLATFORM_OK);
    EXPECT_EQ(readFile(dir / "b"), "");
    ASSERT_EQ(vplatform_GetBinaryBrokerFile(nullptr, nullptr, (dir / "b").c_str(), &text), VPLATFORM_OK);
    EXPECT_STREQ(text, "");
    vplatform_heap_Free(nullptr, text);
}

TEST(PlatformFileExists, OpensDeletesEmptyFilesOnly)
{
    TempDir dir;
    writeFile(dir / "full", "x");
    writeFile(dir / "empty", "");
    fs::create_directories(dir / "emptydir");
    const struct
    {
        std::string path;
        int32_t result;
        bool existsAfter;
    } cases[] = {
        {dir / "full", 1, true},
        {dir / "empty", 0, false},
        {dir / "missing", 0, false},
        {dir / "emptydir", 0, true}, // a directory is never removed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vplatform_CheckFileExists(nullptr, nullptr, c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(fs::exists(c.path), c.existsAfter) << c.path;
    }
}

} // namespace
