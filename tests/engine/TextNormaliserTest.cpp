// What the engine lets through to its synthesisers.
#include "TextNormaliser.h"
#include "TextPreparer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

const VplatformHeapInterface kHeap{&vplatform_heap_Malloc, &vplatform_heap_Calloc, &vplatform_heap_Realloc,
                                   &vplatform_heap_Free};

std::string prepared(const std::string& text)
{
    const ve::Heap heap{&kHeap, nullptr};
    ve::HeapString out{ve::HeapAllocator<char>(heap)};
    ve::TextPreparer::prepare(text.data(), text.size(), out);
    return std::string(out.data(), out.size());
}

} // namespace

TEST(TextNormaliser, BoundsDegenerateRunsAndLeavesOrdinaryTextAlone)
{
    const std::string longWord(300, 'x');
    const std::string umlauts = [] {
        std::string word;
        for (int i = 0; i < 100; ++i)
            word += i % 2 ? "a" : "\xC3\xA4"; // ä, two bytes
        return word;
    }();
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"In 300 metres, turn right onto the motorway.", "In 300 metres, turn right onto the motorway."},
        {"Wait... what?! \"Exit 12\" (A9)", "Wait... what?! \"Exit 12\" (A9)"},
        {"Hello " + std::string(313, '.') + " world", "Hello ... world"},
        {std::string(400, ','), ",,,"},
        {std::string(400, '!') + "Go", "!!!Go"},
        {"x" + std::string(50, '.') + std::string(50, ',') + std::string(50, '!'), "x..."},
        {std::string(200, '.').replace(0, 200, std::string(100, ' ').insert(0, "")) + "a", "a"},
        {"a . . . . . . b", "a . . . b"},
        {"  Turn\t\n\r left  ", "Turn left"},
        {"Aaaaaaaaaaaaah 00000000000000 "
         "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
         "Aaaaaaaaah 00000000 \xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"},
        {longWord, std::string(8, 'x')},
        {umlauts, umlauts.substr(0, 128) + " " + umlauts.substr(128)},
        {"\xD6\x8C<", "<"},
        {"<\xD6\x8A", "<"},
        {"Dram\xD6\x8F, 5\xD6\x8D)", "Dram , 5 )"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(prepared(c.text), c.expected);
    }
}

TEST(TextNormaliser, AWordLongerThanTheLimitIsCutOnlyBetweenCharacters)
{
    std::string word;
    for (int i = 0; i < 60; ++i)
        word += std::string("ab") + "\xE2\x82\xAC"; // 5 bytes: a, b and the euro sign
    const std::string out = prepared(word);
    std::string joined;
    size_t start = 0;
    while (start <= out.size()) {
        const size_t end = std::min(out.find(' ', start), out.size());
        const std::string piece = out.substr(start, end - start);
        EXPECT_LE(piece.size(), ve::TextNormaliser::kWordBytes);
        EXPECT_NE(static_cast<unsigned char>(piece.at(0)) & 0xC0, 0x80) << "cut inside a euro sign";
        joined += piece;
        start = end + 1;
    }
    EXPECT_EQ(joined, word);
}
