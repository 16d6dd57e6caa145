#pragma once

// Hand-maintained in the shape generated for the CenterDisplayService description: see README.md.

#include "CenterDisplayServiceMessages.h"
#include "GeneratedDataListener.h"

// Mirrors the data values that the centre-display service broadcasts.
class CenterDisplayServiceDataListener : public GeneratedDataListener
{
    Q_OBJECT

public:
    static constexpr quint32 kSignature = CenterDisplayServiceMessages::kSignature;
    static constexpr quint32 kGUIOptions = CenterDisplayServiceMessages::kGUIOptions.number;
    static constexpr quint32 kGUIData = CenterDisplayServiceMessages::kGUIData.number;
    static constexpr quint32 kGUIRunState = CenterDisplayServiceMessages::kGUIRunState.number;

    Q_INVOKABLE CenterDisplayServiceDataListener();
};
