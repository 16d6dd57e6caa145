// Voice-data trees of any shape: the scan must never crash or leak, must fail only with
// a duplicate identifier (or out of memory when made to), its cache files must give the
// same broker back, and tuning data added and removed must leave the list as it was.
#include "FileEntries.h"
#include "ScratchDirectory.h"
#include "VplatformInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint32_t> countsOf(const VplatformFileEntry* list)
{
    std::vector<uint32_t> out;
    for (; list; list = list->next)
        out.push_back(list->refCount);
    return out;
}

void requireAt(bool condition, const char* what, int line)
{
    if (!condition) {
        std::fprintf(stderr, "ScanFuzzer.cpp:%d: broken: %s\n", line, what);
        std::abort();
    }
}
#define require(condition) requireAt((condition), #condition, __LINE__)

struct Input
{
    const uint8_t* data;
    size_t size;
    uint8_t byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    std::string bytes(size_t count)
    {
        count = std::min(count, size);
        std::string out(reinterpret_cast<const char*>(data), count);
        data += count;
        size -= count;
        return out;
    }
};

// Names keep to bytes the list file can carry (no blanks or line ends).
std::string makeName(Input& in)
{
    static const char alphabet[] = "abAB_-.0";
    static const char* const suffixes[] = {".dat", ".DAT", ".hdr", ".Hdr", ".txt", "", "inputData"};
    std::string name;
    const size_t length = 1 + in.byte() % 6;
    for (size_t i = 0; i < length; ++i)
        name += alphabet[in.byte() % (sizeof alphabet - 1)];
    name += suffixes[in.byte() % 7];
    if (name == "." || name == "..")
        name = "x" + name;
    return name;
}

void buildTree(Input& in, const fs::path& root)
{
    std::vector<fs::path> stack{root};
    for (int items = 0; in.size > 0 && items < 40; ++items) {
        const uint8_t op = in.byte() % 3;
        if (op == 2) {
            if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        const fs::path path = stack.back() / makeName(in);
        std::error_code ignored;
        if (fs::exists(path, ignored))
            continue;
        if (op == 1 && stack.size() < 5) {
            fs::create_directory(path, ignored);
            stack.push_back(path);
        } else {
            std::ofstream(path, std::ios::binary) << in.bytes(in.byte() % 24);
        }
    }
}

struct Start
{
    VplatformInterfaces interfaces{};
    VplatformInstall install{};
    const char* directories[1];
    explicit Start(const char* root, bool unique, const char* binary, const char* list)
    {
        directories[0] = root;
        interfaces.version = 0x0520;
        install.version = VPLATFORM_INSTALL_VERSION;
        install.dataDirectoryCount = root ? 1 : 0;
        install.dataDirectories = root ? directories : nullptr;
        install.flags = unique ? VPLATFORM_INSTALL_UNIQUE_IDS : 0;
        install.binaryBrokerFile = binary;
        install.listFile = list;
    }
    ~Start() { vplatform_ReleaseInterfaces(&interfaces); }
    VplatformBroker* broker() const { return static_cast<VplatformBroker*>(interfaces.dataClassHandle); }
    std::string header() const { return broker()->headerText ? broker()->headerText : ""; }
};

void checkTuningRoundTrip(VplatformBroker* broker, const char* root)
{
    const FileEntries before = entriesOf(broker->files);
    const std::vector<uint32_t> counts = countsOf(broker->files);
    const char* paths[] = {root};
    const VplatformDataPaths tuning{0, 1, paths};
    const uint32_t added = vplatform_data_AddTuningData(broker, &tuning);
    if (added != VPLATFORM_OK) {
        require(added == VPLATFORM_E_DUPLICATE_ID && broker->uniqueIds);
        require(entriesOf(broker->files) == before && countsOf(broker->files) == counts);
        return;
    }
    require(vplatform_data_RemoveTuningData(broker, &tuning) == VPLATFORM_OK);
    FileEntries after = entriesOf(broker->files);
    if (broker->uniqueIds) {
        require(after == before && countsOf(broker->files) == counts);
    } else {
        FileEntries sortedBefore = before;
        std::sort(sortedBefore.begin(), sortedBefore.end());
        std::sort(after.begin(), after.end());
        require(after == sortedBefore);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const uint8_t flags = in.byte();
    const bool unique = flags & 1;
    const long failAfter = (flags & 4) ? in.byte() % 128 : -1;

    const fs::path root = scratchDirectory() / "voices";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root);
    buildTree(in, root);
    const std::string rootText = root.string();
    const std::string binary = (scratchDirectory() / "broker.bin").string();
    const std::string list = (scratchDirectory() / "broker.lst").string();

    Start scanned(rootText.c_str(), unique, binary.c_str(), list.c_str());
    vplatform::allocationsBeforeFailure = failAfter;
    const uint32_t rc = vplatform_GetInterfaces(&scanned.interfaces, &scanned.install);
    vplatform::allocationsBeforeFailure = -1;
    // A header file with a NUL byte is left out; the start succeeds without it.
    if (rc != VPLATFORM_OK && rc != VPLATFORM_HEADER_CUT) {
        require((rc == VPLATFORM_E_DUPLICATE_ID && unique) || (rc == VPLATFORM_E_NO_MEMORY && failAfter >= 0));
        require(scanned.broker() == nullptr);
        return 0;
    }

    // A data file named ".x.dat" has the empty identifier, which the list file cannot
    // carry: the reader skips the blanks that would start such a line. Reading the cache
    // back must still be safe, but it need not match.
    const FileEntries entries = entriesOf(scanned.broker()->files);
    const bool representable = std::none_of(entries.begin(), entries.end(),
                                            [](const auto& e) { return e.first.empty(); });
    Start cached(nullptr, unique, binary.c_str(), list.c_str());
    const uint32_t cachedRc = vplatform_GetInterfaces(&cached.interfaces, &cached.install);
    if (representable) {
        require(cachedRc == VPLATFORM_OK);
        require(entriesOf(cached.broker()->files) == entries);
        require(cached.header() == scanned.header());
    }

    if (flags & 2)
        checkTuningRoundTrip(scanned.broker(), rootText.c_str());
    return 0;
}
