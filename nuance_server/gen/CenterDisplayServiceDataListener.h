#pragma once

// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.

#include "GeneratedDataListener.h"

// Mirrors the data values that the centre-display service broadcasts.
class CenterDisplayServiceDataListener : public GeneratedDataListener
{
    Q_OBJECT

public:
    static constexpr quint32 kSignature = 0x24973F7D;
    static constexpr quint32 kGUIOptions = 0xB8C96D77;
    static constexpr quint32 kGUIData = 0xDACE4DA0;
    static constexpr quint32 kGUIRunState = 0xEA27E4B3;

    Q_INVOKABLE CenterDisplayServiceDataListener();
};
