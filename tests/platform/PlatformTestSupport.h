// Fixtures shared by the platform-layer tests: real temporary directories and files, and
// an engine start (interfaces + install record) that always releases what it got.
#pragma once

#include "vplatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace platformtest {

namespace fs = std::filesystem;

class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "vplatform-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Entries = std::vector<std::pair<std::string, std::string>>; // (identifier, full path)

inline Entries entriesOf(const VplatformFileEntry* list)
{
    Entries out;
    for (; list; list = list->next)
        out.emplace_back(list->brokerId ? list->brokerId : "<null>", list->fullPath ? list->fullPath : "<null>");
    return out;
}

inline std::vector<uint32_t> refCountsOf(const VplatformFileEntry* list)
{
    std::vector<uint32_t> out;
    for (; list; list = list->next)
        out.push_back(list->refCount);
    return out;
}

// Names of a directory in the order the directory stream gives them, as the scan sees them.
std::vector<std::string> streamOrder(const std::string& directory);

// One engine start: the records as the voice engine fills them, released on destruction.
struct EngineStart
{
    VplatformInterfaces interfaces{};
    VplatformInstall install{};
    std::vector<std::string> directoryStrings;
    std::vector<const char*> directories;
    uint32_t rc = VPLATFORM_E_NOT_PROVIDED;

    EngineStart()
    {
        interfaces.version = 0x0520;
        install.version = VPLATFORM_INSTALL_VERSION;
    }
    ~EngineStart() { vplatform_ReleaseInterfaces(&interfaces); }
    EngineStart(const EngineStart&) = delete;
    EngineStart& operator=(const EngineStart&) = delete;

    EngineStart& directory(const std::string& path)
    {
        directoryStrings.push_back(path);
        return *this;
    }
    EngineStart& uniqueIds()
    {
        install.flags |= VPLATFORM_INSTALL_UNIQUE_IDS;
        return *this;
    }
    EngineStart& cacheFiles(const char* binary, const char* list)
    {
        install.binaryBrokerFile = binary;
        install.listFile = list;
        return *this;
    }
    uint32_t start()
    {
        directories.clear();
        for (const std::string& d : directoryStrings)
            directories.push_back(d.c_str());
        install.dataDirectoryCount = static_cast<uint16_t>(directories.size());
        install.dataDirectories = directories.empty() ? nullptr : directories.data();
        rc = vplatform_GetInterfaces(&interfaces, &install);
        return rc;
    }
    VplatformBroker* broker() const { return static_cast<VplatformBroker*>(interfaces.dataClassHandle); }
    Entries entries() const { return broker() ? entriesOf(broker()->files) : Entries{}; }
    std::string header() const { return broker() && broker()->headerText ? broker()->headerText : std::string(); }
};

} // namespace platformtest
