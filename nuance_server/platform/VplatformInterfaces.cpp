// The two entry points that hand the platform services to the speech engine, and the
// per-area setup they call. The heap and data-stream tables are the only state besides
// the broker.
#include "VplatformInternal.h"

namespace {

const VplatformHeapInterface heapInterface = {
    vplatform_heap_Malloc,
    vplatform_heap_Calloc,
    vplatform_heap_Realloc,
    vplatform_heap_Free,
};

const VplatformDataStreamInterface dataStreamInterface = {
    vplatform_datastream_Open,    vplatform_datastream_Close, vplatform_datastream_Read,  vplatform_datastream_Seek,
    vplatform_datastream_GetSize, vplatform_datastream_Error, vplatform_datastream_Write,
};

} // namespace

const VplatformDataStreamInterface* vplatform::dataStreamTable()
{
    return &dataStreamInterface;
}

extern "C" {

uint32_t vplatform_GetInterfaces(VplatformInterfaces* interfaces, VplatformInstall* install)
{
    if (!interfaces || !install)
        return VPLATFORM_E_INVALID_ARG;
    if (install->version != VPLATFORM_INSTALL_VERSION)
        return VPLATFORM_E_VERSION;

    uint32_t rc = vplatform_heap_GetInterface(interfaces);
    if (rc == VPLATFORM_OK)
        rc = vplatform_critsec_GetInterface(interfaces, install);
    // The data interface may report a skipped header file: the rest is set up all the same.
    uint32_t dataRc = VPLATFORM_OK;
    if (rc == VPLATFORM_OK) {
        dataRc = vplatform_data_GetInterface(interfaces, install);
        rc = vplatform::failed(dataRc) ? dataRc : VPLATFORM_OK;
    }
    if (rc == VPLATFORM_OK)
        rc = vplatform_log_GetInterface(interfaces, install);
    if (rc != VPLATFORM_OK) {
        vplatform_ReleaseInterfaces(interfaces);
        return rc;
    }
    return dataRc;
}

uint32_t vplatform_ReleaseInterfaces(VplatformInterfaces* interfaces)
{
    if (!interfaces)
        return VPLATFORM_OK;
    if (interfaces->logHandle) {
        vplatform_log_ReleaseInterface();
        interfaces->logHandle = nullptr;
    }
    if (interfaces->dataClassHandle) {
        auto* broker = static_cast<VplatformBroker*>(interfaces->dataClassHandle);
        // The header slot would otherwise point into the freed broker; a text the caller
        // put there itself is left alone.
        if (interfaces->brokerHeader && interfaces->brokerHeader == broker->headerText)
            interfaces->brokerHeader = nullptr;
        vplatform_data_ReleaseInterface(broker);
        interfaces->dataClassHandle = nullptr;
    }
    if (interfaces->critsecHandle) {
        vplatform_critsec_ReleaseInterface();
        interfaces->critsecHandle = nullptr;
    }
    vplatform_heap_ReleaseInterface(interfaces->heapHandle);
    return VPLATFORM_OK;
}

uint32_t vplatform_heap_GetInterface(VplatformInterfaces* interfaces)
{
    interfaces->heapInterface = &heapInterface;
    interfaces->heapHandle = nullptr;
    return VPLATFORM_OK;
}

uint32_t vplatform_heap_ReleaseInterface(void* /*heap*/)
{
    return VPLATFORM_OK;
}

uint32_t vplatform_critsec_GetInterface(VplatformInterfaces* interfaces, const VplatformInstall* /*install*/)
{
    interfaces->critsecInterface = nullptr;
    interfaces->critsecHandle = nullptr;
    return VPLATFORM_OK;
}

uint32_t vplatform_critsec_ReleaseInterface(void)
{
    return VPLATFORM_OK;
}

uint32_t vplatform_log_GetInterface(VplatformInterfaces* interfaces, const VplatformInstall* /*install*/)
{
    interfaces->logInterface = nullptr;
    interfaces->logHandle = nullptr;
    return VPLATFORM_OK;
}

uint32_t vplatform_log_ReleaseInterface(void)
{
    return VPLATFORM_OK;
}

} // extern "C"
