#pragma once

#include "HeapAllocator.h"

#include <cstddef>

namespace ve {

// Bounds what no synthesiser should ever be given, so that texts known to crash or stall
// one never reach it (libflite corrupts its heap on 313 or more '.', ',' or '!' in a row).
// Every text passes through here, whichever synthesiser speaks it (speech_engine/README.md
// gives the rule):
//  - a run of whitespace becomes one space; leading and trailing whitespace goes;
//  - U+0589 to U+058F count as whitespace (eSpeak NG reads freed memory on one of them
//    beside punctuation);
//  - a run of ASCII punctuation, with or without whitespace between the marks, keeps its
//    first three marks;
//  - any other character repeated more than eight times in a row keeps eight;
//  - a word (no whitespace) longer than 128 bytes is cut into words of at most 128 bytes,
//    never inside a UTF-8 sequence.
class TextNormaliser
{
public:
    static constexpr size_t kPunctuationRun = 3;
    static constexpr size_t kRepeatRun = 8;
    static constexpr size_t kWordBytes = 128;

    static void normalise(const char* text, size_t size, HeapString& out);
};

} // namespace ve
