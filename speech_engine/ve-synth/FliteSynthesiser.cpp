#include "FliteSynthesiser.h"

#include <flite/flite.h>

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// The voices Debian's libflite1 ships, each in a library of its own.
const char* const kVoices[] = {"slt", "rms", "awb", "kal16", "kal"};

bool isKnownVoice(const std::string& name)
{
    for (const char* voice : kVoices) {
        if (name == voice)
            return true;
    }
    return false;
}

// A library opened with dlopen, closed again when it goes.
class SharedLibrary
{
public:
    explicit SharedLibrary(const std::string& name)
        : m_handle(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~SharedLibrary()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    template <typename Function>
    bool find(const char* symbol, Function*& out) const
    {
        out = m_handle ? reinterpret_cast<Function*>(::dlsym(m_handle, symbol)) : nullptr;
        return out != nullptr;
    }

private:
    void* m_handle;
};

// The folder of this program, with a trailing slash ("" when unknown).
std::string programFolder()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string program(path, size_t(length));
    return program.substr(0, program.rfind('/') + 1);
}

// libflite links ALSA for the audio output the helper never uses. This library, built
// beside the helper and named libasound.so.2 inside, stands in for it once loaded; when
// it is missing, libflite loads the real one and works all the same.
std::string noAlsaLibrary()
{
    return programFolder() + "libve-synth-noalsa.so";
}

// The speed of flite's own voices, which a duration stretch of 1 keeps.
constexpr float kNaturalWordsPerMinute = 175.0f;

} // namespace

// libflite itself and the calls the helper makes into it.
struct FliteSynthesiser::Library
{
    // Opened first, so that libflite takes it for ALSA; closed last.
    SharedLibrary noAlsa{noAlsaLibrary()};
    SharedLibrary library{"libflite.so.1"};
    decltype(::flite_init)* init = nullptr;
    decltype(::flite_text_to_speech)* textToSpeech = nullptr;
    decltype(::flite_feat_set)* setFeature = nullptr;
    decltype(::flite_feat_set_float)* setFloat = nullptr;
    decltype(::flite_get_param_int)* getInt = nullptr;
    decltype(::new_audio_streaming_info)* newStreamingInfo = nullptr;
    decltype(::audio_streaming_info_val)* streamingInfoValue = nullptr;

    bool resolve()
    {
        return library.find("flite_init", init) && library.find("flite_text_to_speech", textToSpeech)
            && library.find("flite_feat_set", setFeature) && library.find("flite_feat_set_float", setFloat)
            && library.find("flite_get_param_int", getInt) && library.find("new_audio_streaming_info", newStreamingInfo)
            && library.find("audio_streaming_info_val", streamingInfoValue);
    }
};

// One registered flite voice and the library that holds it.
struct FliteSynthesiser::Voice
{
    using Register = cst_voice*(const char*);
    using Unregister = void(cst_voice*);

    explicit Voice(const std::string& name)
        : library("libflite_cmu_us_" + name + ".so.1")
    {
        Register* registerVoice = nullptr;
        if (library.find(("register_cmu_us_" + name).c_str(), registerVoice)
            && library.find(("unregister_cmu_us_" + name).c_str(), unregisterVoice))
            voice = registerVoice(nullptr);
    }
    ~Voice()
    {
        if (voice)
            unregisterVoice(voice);
    }
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    SharedLibrary library;
    Unregister* unregisterVoice = nullptr;
    cst_voice* voice = nullptr;
    int sampleRate = 0;
};

FliteSynthesiser::FliteSynthesiser() = default;
FliteSynthesiser::~FliteSynthesiser() = default;

bool FliteSynthesiser::loadFlite()
{
    if (m_flite)
        return true;
    auto flite = std::make_unique<Library>();
    if (!flite->resolve())
        return false;
    flite->init();
    m_flite = std::move(flite);
    return true;
}

FliteSynthesiser::Voice* FliteSynthesiser::loadVoice(const std::string& name)
{
    if (const auto known = m_voices.find(name); known != m_voices.end())
        return known->second.get();
    auto voice = std::make_unique<Voice>(name);
    if (!voice->voice)
        return nullptr;
    voice->sampleRate = m_flite->getInt(voice->voice->features, "sample_rate", 0);
    // Speech is streamed out utterance by utterance as flite renders it, rather than
    // collected into one wave of the whole text.
    cst_audio_streaming_info* streaming = m_flite->newStreamingInfo();
    streaming->asc = &FliteSynthesiser::onChunk;
    streaming->userdata = this;
    m_flite->setFeature(voice->voice->features, "streaming_info", m_flite->streamingInfoValue(streaming));
    return m_voices.emplace(name, std::move(voice)).first->second.get();
}

int FliteSynthesiser::select(const std::string& voice, int wordsPerMinute)
{
    m_current = nullptr;
    if (!isKnownVoice(voice) || wordsPerMinute <= 0 || !loadFlite())
        return 0;
    Voice* loaded = loadVoice(voice);
    if (!loaded || loaded->sampleRate <= 0)
        return 0;
    m_flite->setFloat(loaded->voice->features, "duration_stretch", kNaturalWordsPerMinute / float(wordsPerMinute));
    m_current = loaded;
    return loaded->sampleRate;
}

bool FliteSynthesiser::speak(const std::string& text, const SampleSink& sink)
{
    if (!m_current)
        return false;
    m_sink = &sink;
    m_stopped = false;
    // flite draws its unvoiced excitation from rand(): the same start for every text
    // makes the same text the same speech, as in a freshly started helper.
    std::srand(1);
    // "none": render only; the chunks reach onChunk through the streaming feature.
    m_flite->textToSpeech(text.c_str(), m_current->voice, "none");
    m_sink = nullptr;
    return !m_stopped;
}

int FliteSynthesiser::onChunk(const cst_wave* wave, int start, int size, int, cst_audio_streaming_info* info)
{
    auto* self = static_cast<FliteSynthesiser*>(info->userdata);
    if (self->m_stopped || !self->m_sink)
        return CST_AUDIO_STREAM_STOP;
    if (size > 0 && !(*self->m_sink)(wave->samples + start, size_t(size))) {
        self->m_stopped = true;
        return CST_AUDIO_STREAM_STOP;
    }
    return CST_AUDIO_STREAM_CONT;
}
