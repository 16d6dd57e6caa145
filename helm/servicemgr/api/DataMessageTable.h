#pragma once

// The types of the message tables that every data-message description generates
// (<Service>Messages.h). Plain constant data, so that tools read the same tables as the
// listeners and the publishers without creating a service.

#include <cstdint>

// One message of a service: its number, its name and its full element count.
struct DataMessageInfo
{
    std::uint32_t number;
    const char* name;
    int elementCount;
};

// One element of a message that this service mirrors or publishes, named after its data value.
struct DataElementInfo
{
    std::uint32_t message;
    int index;
    const char* name;
};
