#include "ResamplerQuality.h"

#include "Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kIn = 22050;
constexpr double kOut = 22000;
constexpr double kAmplitude = 16000;

void* heapMalloc(void*, size_t size)
{
    return std::malloc(size);
}
void* heapCalloc(void*, size_t count, size_t size)
{
    return std::calloc(count, size);
}
void* heapRealloc(void*, void* block, size_t size)
{
    return std::realloc(block, size);
}
void heapFree(void*, void* block)
{
    std::free(block);
}
const VplatformHeapInterface kHeap = {heapMalloc, heapCalloc, heapRealloc, heapFree};

} // namespace

std::vector<int16_t> ResamplerQuality::engine(const std::vector<int16_t>& in)
{
    const ve::Heap heap{&kHeap, nullptr};
    ve::HeapVector<int16_t> out{ve::HeapAllocator<int16_t>(heap)};
    ve::Resampler resampler;
    if (!resampler.start(kIn, kOut))
        return {};
    // In frames, as the helper sends them.
    for (size_t at = 0; at < in.size(); at += 8192)
        resampler.feed(in.data() + at, std::min<size_t>(8192, in.size() - at), 100, out);
    resampler.finish(100, out);
    return std::vector<int16_t>(out.begin(), out.end());
}

std::vector<int16_t> ResamplerQuality::old(const std::vector<int16_t>& in)
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    std::vector<int16_t> out(in.size() + 4096);
    size_t produced = 0;
    soxr_oneshot(kIn, kOut, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &produced, &io, &quality,
                 &runtime);
    out.resize(produced);
    return out;
}

ResamplerQuality::Tone ResamplerQuality::measure(double hz,
                                                 std::vector<int16_t> (*resample)(const std::vector<int16_t>&))
{
    std::vector<int16_t> in(static_cast<size_t>(kIn));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * hz * double(i) / kIn)));
    const std::vector<int16_t> out = resample(in);
    // Least-squares fit of the tone over the middle (away from the filter's edges).
    const size_t from = 2000;
    const size_t to = out.size() > 4000 ? out.size() - 2000 : from;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = from; i < to; ++i) {
        const double s = std::sin(2 * M_PI * hz * double(i) / kOut);
        const double c = std::cos(2 * M_PI * hz * double(i) / kOut);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += out[i] * s;
        yc += out[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double residual = 0, tone = 0;
    for (size_t i = from; i < to; ++i) {
        const double fit = a * std::sin(2 * M_PI * hz * double(i) / kOut)
            + b * std::cos(2 * M_PI * hz * double(i) / kOut);
        residual += (out[i] - fit) * (out[i] - fit);
        tone += fit * fit;
    }
    return {hz, 20 * std::log10(std::sqrt(a * a + b * b) / kAmplitude), 10 * std::log10(residual / tone)};
}

namespace {
const double kTones[] = {200, 1000, 3000, 5000, 7000, 8000, 9000, 10000, 10500};
}

std::vector<ResamplerQuality::Tone> ResamplerQuality::engineTones()
{
    std::vector<Tone> result;
    for (double hz : kTones)
        result.push_back(measure(hz, &engine));
    return result;
}

std::vector<ResamplerQuality::Tone> ResamplerQuality::oldTones()
{
    std::vector<Tone> result;
    for (double hz : kTones)
        result.push_back(measure(hz, &old));
    return result;
}

void ResamplerQuality::compareSpeech(const std::vector<int16_t>& speech, double* correlation, double* lengthRatio)
{
    const std::vector<int16_t> a = engine(speech);
    const std::vector<int16_t> b = old(speech);
    const size_t n = std::min(a.size(), b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    *correlation = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    *lengthRatio = b.empty() ? 0 : double(a.size()) / double(b.size());
}
