#pragma once

// Hand-maintained in the shape generated for the VizoroRaroze description: see README.md.

#include "DataMessageTable.h"

// The messages this service publishes.
namespace VizoroRarozeMessages {

constexpr std::uint32_t kSignature = 0x801517AA;

constexpr DataMessageInfo kNuanceSayTextUpdate{0x57E112E0, "NuanceSayTextUpdate", 1};
constexpr DataMessageInfo kNuanceSettings{0x408EB8F4, "NuanceSettings", 2};

constexpr DataMessageInfo kMessages[] = {kNuanceSayTextUpdate, kNuanceSettings};

} // namespace VizoroRarozeMessages
