#include "ResamplerQuality.h"

#include "ProcessStats.h"
#include "Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The platform layer's heap, as the program hands it to the engine.
const VplatformHeapInterface kHeapTable{&vplatform_heap_Malloc, &vplatform_heap_Calloc, &vplatform_heap_Realloc,
                                        &vplatform_heap_Free};

constexpr double kOut = 22000;
constexpr double kAmplitude = 16000;
constexpr size_t kFrame = 32768;

std::vector<int16_t> engine(double inputRate, const std::vector<int16_t>& in)
{
    const ve::Heap heap{&kHeapTable, nullptr};
    ve::HeapVector<int16_t> out{ve::HeapAllocator<int16_t>(heap)};
    ve::Resampler resampler(heap);
    if (!resampler.start(inputRate, kOut))
        return {};
    for (size_t at = 0; at < in.size(); at += kFrame)
        resampler.feed(in.data() + at, std::min(kFrame, in.size() - at), 100, out);
    resampler.finish(100, out);
    return std::vector<int16_t>(out.begin(), out.end());
}

std::vector<int16_t> soxrConvert(double inputRate, const std::vector<int16_t>& in, bool medium)
{
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    if (medium)
        io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(medium ? SOXR_MQ : SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t stream = soxr_create(inputRate, kOut, 1, &error, &io, &quality, &runtime);
    if (error)
        return {};
    std::vector<int16_t> out(size_t(double(in.size()) * kOut / inputRate) + 4096);
    size_t produced = 0;
    for (size_t at = 0; at < in.size(); at += kFrame) {
        size_t used = 0, made = 0;
        soxr_process(stream, in.data() + at, std::min(kFrame, in.size() - at), &used, out.data() + produced,
                     out.size() - produced, &made);
        produced += made;
    }
    size_t used = 0, made = 0;
    soxr_process(stream, nullptr, 0, &used, out.data() + produced, out.size() - produced, &made);
    produced += made;
    soxr_delete(stream);
    out.resize(produced);
    return out;
}

} // namespace

std::vector<int16_t> ResamplerQuality::convert(Method method, double inputRate, const std::vector<int16_t>& signal)
{
    switch (method) {
    case Method::Engine:
        return engine(inputRate, signal);
    case Method::SoxrMedium:
        return soxrConvert(inputRate, signal, true);
    case Method::SoxrHigh:
        return soxrConvert(inputRate, signal, false);
    }
    return {};
}

ResamplerQuality::Tone ResamplerQuality::measure(Method method, double inputRate, double hz)
{
    std::vector<int16_t> in(static_cast<size_t>(inputRate));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * hz * double(i) / inputRate)));
    const std::vector<int16_t> out = convert(method, inputRate, in);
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

std::vector<ResamplerQuality::Tone> ResamplerQuality::tones(Method method, double inputRate)
{
    // Up to 10 kHz (the flat band at 22 kHz) and into the band's edge; at lower input
    // rates, the same shares of the input's Nyquist frequency.
    const double atFullBand[] = {200, 1000, 3000, 5000, 7000, 8000, 9000, 9500, 10000, 10250, 10500};
    const double scale = std::min(inputRate, kOut) / kOut;
    std::vector<Tone> result;
    for (double hz : atFullBand)
        result.push_back(measure(method, inputRate, std::round(hz * scale / 10) * 10));
    return result;
}

void ResamplerQuality::compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b, double* correlation,
                               double* lengthRatio)
{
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

double ResamplerQuality::cpuMs(Method method, double inputRate, const std::vector<int16_t>& signal)
{
    // As the engine converts one text after another: the converter is set up once, and
    // only started again for each text.
    const ve::Heap heap{&kHeapTable, nullptr};
    ve::HeapVector<int16_t> out{ve::HeapAllocator<int16_t>(heap)};
    ve::Resampler engine(heap);
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t medium = soxr_create(inputRate, kOut, 1, nullptr, &io, &quality, &runtime);
    std::vector<int16_t> soxrOut(size_t(double(signal.size()) * kOut / inputRate) + 4096);
    double best = 1e9;
    for (int run = 0; run < 21; ++run) {
        out.clear();
        const double start = ProcessStats::threadCpuMs();
        if (method == Method::Engine) {
            engine.start(inputRate, kOut);
            for (size_t at = 0; at < signal.size(); at += kFrame)
                engine.feed(signal.data() + at, std::min(kFrame, signal.size() - at), 100, out);
            engine.finish(100, out);
        } else {
            soxr_clear(medium);
            size_t produced = 0;
            for (size_t at = 0; at < signal.size(); at += kFrame) {
                size_t used = 0, made = 0;
                soxr_process(medium, signal.data() + at, std::min(kFrame, signal.size() - at), &used,
                             soxrOut.data() + produced, soxrOut.size() - produced, &made);
                produced += made;
            }
            size_t used = 0, made = 0;
            soxr_process(medium, nullptr, 0, &used, soxrOut.data() + produced, soxrOut.size() - produced, &made);
        }
        best = std::min(best, ProcessStats::threadCpuMs() - start);
    }
    soxr_delete(medium);
    return best;
}
