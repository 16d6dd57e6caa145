// rand() for eSpeak NG without glibc's lock. eSpeak NG draws a random number for every
// sample of breath noise, and glibc's rand() takes and releases a lock around each draw:
// about a sixth of the synthesis time. This program has one thread, so it draws from the
// very generator glibc's rand() uses (same seed, same sequence: the speech is unchanged)
// without the lock. The executable's definitions take the place of the C library's for
// eSpeak NG's calls.
#include <cstdlib>

namespace {

struct Generator
{
    Generator() { ::initstate_r(1, state, sizeof state, &data); } // glibc's initial state
    random_data data{};
    char state[128]{};
};

Generator& generator()
{
    static Generator instance;
    return instance;
}

} // namespace

extern "C" int rand(void)
{
    int32_t value = 0;
    ::random_r(&generator().data, &value);
    return value;
}

extern "C" void srand(unsigned int seed)
{
    ::srandom_r(seed, &generator().data);
}
