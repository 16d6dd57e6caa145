#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// How loud 16-bit samples are: their root mean square (0 for none).
inline double rms(const int16_t* samples, size_t count)
{
    if (count == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

// The same over a container of samples (std::vector<int16_t>) or of their raw bytes
// (QByteArray, std::string).
template <typename Container>
double rms(const Container& samples)
{
    using Element = std::remove_cv_t<std::remove_pointer_t<decltype(samples.data())>>;
    return rms(reinterpret_cast<const int16_t*>(samples.data()), samples.size() * sizeof(Element) / sizeof(int16_t));
}
