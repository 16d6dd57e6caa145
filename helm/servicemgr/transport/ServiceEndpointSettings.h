#pragma once

#include <QString>

// Where the HTTP service transport listens and where clients call it: one pair of settings
// for both sides.
class ServiceEndpointSettings
{
public:
    static QString address();
    static int port();
    // False when the stored port is not an integer (`*stored` then holds it).
    static bool portIsInteger(QString* stored);
};
