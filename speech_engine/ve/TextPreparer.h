#pragma once

#include "HeapAllocator.h"

#include <cstddef>

namespace ve {

// Turns the host's text into what the synthesiser reads: control sequences
// (ESC "\...\") are taken out and obeyed, never spoken.
//
//  - ESC "\tn=address\" starts address reading: runs of five or more ASCII digits
//    (postcodes, long house numbers) are read digit by digit; shorter numbers are left
//    to the synthesiser, which reads house numbers best as numbers.
//    ESC "\tn=normal\" returns to normal reading.
//  - Any other ESC "\...\" sequence is dropped. An ESC "\" without its closing
//    backslash is dropped together with the word that follows it; a lone ESC is dropped.
//  - Other control characters (NUL included) become spaces.
// Where a dropped sequence joined two words, a space keeps them apart.
// The result is then bounded by TextNormaliser, on the way to every synthesiser.
class TextPreparer
{
public:
    static void prepare(const char* text, size_t size, HeapString& out);

private:
    static void read(const char* text, size_t size, HeapString& out);
};

} // namespace ve
