/*
 * ve.h - the speech engine's public C interface (libve.so).
 *
 * The engine turns UTF-8 text into signed 16-bit mono speech at 22000 samples per
 * second and hands it to the host through an output callback. It gets memory and voice
 * data only from the host's platform layer (the interfaces record filled by
 * vplatform_GetInterfaces): the heap table, and the data-stream table with the voice-data
 * broker as data class. It learns the installed voices from the broker's header text and
 * opens a voice's data by its broker identifier, the voice name.
 *
 * Calling sequence:
 *   ve_ttsInitialize -> ve_ttsOpen -> ve_ttsSetParamList (voice, volume, ...)
 *   -> ve_ttsSetOutDevice -> ve_ttsProcessText2Speech ... -> ve_ttsClose -> ve_ttsUnInitialize
 *
 * Every call returns VE_OK (0) or one of the VE_ERR_* codes below; no call crashes on a
 * null, closed or foreign handle, or on a null or malformed record. Handles are two
 * machine words passed by value and checked against the engine's table of live objects,
 * so a handle that was closed is recognised as stale, never dereferenced.
 *
 * Threads: one instance may be used from any thread, one call at a time; calls on the
 * same instance from two threads are serialised. The output callback runs on the thread
 * that called ve_ttsProcessText2Speech, before that call returns; from inside the
 * callback, calls on the same instance fail with VE_ERR_BUSY.
 */
#ifndef VE_H
#define VE_H

#include <stddef.h>
#include <stdint.h>

#include "vplatform.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VE_API __attribute__((visibility("default")))
#else
#define VE_API
#endif

/* ---- Result codes ------------------------------------------------------------------ */

#define VE_OK 0x00000000u
/* A null pointer where a record or an output is required, a malformed record, or a
   text longer than 1 MiB. */
#define VE_ERR_INVALID_ARG 0x80000007u
/* The host's heap refused memory, or the engine's table of live handles is full. */
#define VE_ERR_NO_MEMORY 0x8000000Au
/* A null, closed, foreign or wrong-kind handle. */
#define VE_ERR_INVALID_HANDLE 0x80000801u
/* The interfaces record lacks the heap table, the data-stream table or the broker. */
#define VE_ERR_BAD_INTERFACES 0x80000802u
/* A parameter number the engine does not know. */
#define VE_ERR_UNKNOWN_PARAM 0x80000803u
/* A parameter value out of range (e.g. volume above 100, voice name not terminated). */
#define VE_ERR_BAD_PARAM_VALUE 0x80000804u
/* The voice is not listed in the broker's header text, or its data cannot be opened. */
#define VE_ERR_VOICE_NOT_INSTALLED 0x80000805u
/* The voice's data is unreadable or malformed. */
#define VE_ERR_VOICE_DATA 0x80000806u
/* Synthesis on an instance that has no voice. */
#define VE_ERR_NO_VOICE 0x80000807u
/* Synthesis on an instance that has no output device, or the callback lent no buffer. */
#define VE_ERR_NO_OUTPUT 0x80000808u
/* The synthesis helper program could not be found or started. */
#define VE_ERR_HELPER_START 0x80000809u
/* The synthesis helper died or broke the protocol during synthesis; the text was not
   spoken and nothing of it was delivered. The next synthesis starts a new helper. */
#define VE_ERR_SYNTH_FAILED 0x8000080Au
/* The synthesis outlived its time limit (VE_PARAM_TIME_LIMIT) and was ended. */
#define VE_ERR_TIMEOUT 0x8000080Bu
/* A call on an instance from inside its own output callback. */
#define VE_ERR_BUSY 0x8000080Cu
/* The output callback returned a non-zero result; synthesis was stopped. */
#define VE_ERR_CALLBACK 0x8000080Du
/* The input-text record's format is not plain text (0). */
#define VE_ERR_TEXT_FORMAT 0x8000080Eu
/* The host's stop descriptor (VE_PARAM_STOP_DESCRIPTOR) turned readable: the synthesis
   was ended at once and nothing of it was delivered. */
#define VE_ERR_STOPPED 0x8000080Fu

/* ---- Handles ----------------------------------------------------------------------- */

/* Two machine words: the object and its check value. Treat as opaque. */
typedef struct VE_HSAFE
{
    void* object;
    uintptr_t check;
} VE_HSAFE;

/* Alternative spelling of the handle type used in the output callback's signature. */
typedef VE_HSAFE _VE_HSAFE;

typedef VE_HSAFE VE_HSPEECH;   /* from ve_ttsInitialize */
typedef VE_HSAFE VE_HINSTANCE; /* from ve_ttsOpen */

/* ---- Parameters -------------------------------------------------------------------- */

enum {
    VE_PARAM_VOICE = 2,             /* string: voice name as listed in the header text       */
    VE_PARAM_INPUT_ENCODING = 7,    /* number: accepted; text is always read as UTF-8        */
    VE_PARAM_VOLUME = 8,            /* number 0..100: linear output gain, 100 = full scale   */
    VE_PARAM_SETTING_19 = 19,       /* number: accepted and kept, no effect on the output    */
    VE_PARAM_SETTING_20 = 20,       /* number: accepted and kept, no effect on the output    */
    VE_PARAM_TIME_LIMIT = 1000,     /* number 1..65535: synthesis time limit in milliseconds
                                       (default 20000)                                       */
    VE_PARAM_STOP_DESCRIPTOR = 1001 /* number: a descriptor of the host's that turns readable
                                    when the host is stopping (0: none, the default); the
                                    engine polls it, never reads it                       */
};

#define VE_PARAM_VALUE_BYTES 128

/* One parameter entry: 132 bytes, no padding. The value area holds either a 16-bit
   number in its first two bytes or a NUL-terminated 8-bit string. */
typedef struct VE_PARAM
{
    uint32_t id;
    union
    {
        uint16_t number;
        char text[VE_PARAM_VALUE_BYTES];
    } value;
} VE_PARAM;

/* ---- Output ------------------------------------------------------------------------ */

enum {
    VE_MSG_BEGIN = 1,       /* synthesis of a text starts; no parameter record         */
    VE_MSG_END = 2,         /* synthesis of a text ended; no parameter record          */
    VE_MSG_OUTBUF_REQ = 8,  /* lend a buffer: set size (bytes) and address in the record */
    VE_MSG_OUTBUF_DONE = 16 /* the lent buffer holds `size` bytes of samples           */
};

/* Message value of VE_MSG_OUTBUF_DONE for a buffer that carries nothing to play. */
#define VE_OUTBUF_IGNORE 0xFFFFu

/* Parameter record of messages 8 and 16. */
typedef struct VE_OUTDATA
{
    uint32_t sampleRate; /* 22000                                                     */
    uint32_t channels;   /* 1                                                         */
    uint64_t size;       /* 8: bytes available (message 8, set by the host) or filled (16) */
    void* buffer;        /* 16: the buffer, set by the host for message 8             */
} VE_OUTDATA;

/* Callback message: code, value, parameter record (VE_OUTDATA for 8 and 16, else null). */
typedef struct VE_CALLBACKMSG
{
    uint32_t code;
    uint32_t value;
    void* param;
} VE_CALLBACKMSG;

/* The host's output callback. A non-zero result stops the synthesis (VE_ERR_CALLBACK). */
typedef uint32_t (*VE_CBOUTNOTIFY)(VE_HINSTANCE instance, void* userData, VE_CALLBACKMSG* message);

typedef struct VE_OUTDEVINFO
{
    void* userData;
    VE_CBOUTNOTIFY callback;
} VE_OUTDEVINFO;

/* ---- Input ------------------------------------------------------------------------- */

#define VE_TEXT_PLAIN 0u

/* Input text: format (plain text, 0), byte length without terminator, the UTF-8 bytes.
   Inside the text, ESC "\tn=address\" reads what follows as an address (digit runs of
   five or more, such as postcodes, digit by digit) and ESC "\tn=normal\" returns to
   normal reading; these and any other ESC "\...\" sequence are never spoken. */
typedef struct VE_INTEXT
{
    uint32_t format;
    uint64_t size;
    const void* text;
} VE_INTEXT;

/* ---- Calls ------------------------------------------------------------------------- */

VE_API uint32_t ve_ttsInitialize(const VplatformInterfaces* interfaces, VE_HSPEECH* speech);
VE_API uint32_t ve_ttsOpen(VE_HSPEECH speech, void* heap, void* log, VE_HINSTANCE* instance);
VE_API uint32_t ve_ttsSetParamList(VE_HINSTANCE instance, const VE_PARAM* params, uint32_t count);
VE_API uint32_t ve_ttsSetOutDevice(VE_HINSTANCE instance, const VE_OUTDEVINFO* device);
VE_API uint32_t ve_ttsProcessText2Speech(VE_HINSTANCE instance, const VE_INTEXT* text);
VE_API uint32_t ve_ttsClose(VE_HINSTANCE instance);
VE_API uint32_t ve_ttsUnInitialize(VE_HSPEECH speech);

#ifdef __cplusplus
}
#endif

#endif /* VE_H */
