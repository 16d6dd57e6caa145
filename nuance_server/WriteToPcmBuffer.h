#pragma once

#include "ve.h"

// The output callback registered with the speech engine. During ve_ttsProcessText2Speech,
// on the calling thread, it lends the engine the voice engine's output buffer (message 8)
// and copies each filled buffer into the sample ring (message 16), whole or not at all;
// notifications are logged. It keeps no state, never allocates, and returns 0 for every
// message: a chunk the ring cannot take is dropped without telling the engine. The "PCM
// buffer" of its name is that sample ring (PcmRingBuffer).
uint32_t writeToPCMBuffer(_VE_HSAFE instance, void* userData, VE_CALLBACKMSG* message);
