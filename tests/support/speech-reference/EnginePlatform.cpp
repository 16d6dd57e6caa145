#include "EnginePlatform.h"

namespace {

constexpr uint16_t kInterfacesVersion = 0x0520;

} // namespace

EnginePlatform::EnginePlatform(const std::string& voiceDirectory)
    : m_directory(voiceDirectory)
{
    m_interfaces.version = kInterfacesVersion;
    m_install.version = VPLATFORM_INSTALL_VERSION;
    m_install.dataDirectoryCount = 1;
    m_paths[0] = m_directory.c_str();
    m_install.dataDirectories = m_paths;
    vplatform_GetInterfaces(&m_interfaces, &m_install);
    m_initResult = ve_ttsInitialize(&m_interfaces, &m_speech);
    m_initialized = m_initResult == VE_OK;
}

EnginePlatform::~EnginePlatform()
{
    uninitialize();
    vplatform_ReleaseInterfaces(&m_interfaces);
}

void EnginePlatform::uninitialize()
{
    if (m_initialized)
        ve_ttsUnInitialize(m_speech);
    m_initialized = false;
}

uint32_t EnginePlatform::open(VE_HINSTANCE& instance)
{
    return ve_ttsOpen(m_speech, m_interfaces.heapHandle, m_interfaces.logHandle, &instance);
}
