// The speech engine (libve.so) fed by the real platform layer over the voice data tree.
#include "EngineHarness.h"
#include "ReferenceSynth.h"
#include "SampleLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct VoiceCase
{
    const char* folder;
    const char* voice;
    const char* sentence;
};

const VoiceCase kVoices[] = {
    {"enu", "ava", "In three hundred meters, turn right onto Main Street."},
    {"eng", "serena", "At the roundabout, take the second exit."},
    {"spm", "paulina", "En doscientos metros, gire a la derecha."},
    {"spe", "marisol", "En la rotonda, tome la segunda salida."},
    {"frc", "amelie", "Dans trois cents mètres, tournez à droite."},
    {"frf", "audrey", "Au rond-point, prenez la deuxième sortie."},
    {"ged", "petra", "In dreihundert Metern rechts abbiegen."},
    {"iti", "alice", "Tra trecento metri, svoltare a destra."},
    {"dad", "sara", "Om tre hundrede meter, drej til højre."},
    {"non", "nora", "Om tre hundre meter, ta til høyre."},
    {"sws", "alva", "Om trehundra meter, sväng höger."},
    {"dun", "claire", "Over driehonderd meter rechtsaf slaan."},
    {"jpj", "mizuki", "つぎのこうさてんを、みぎにまがってください。"},
    {"kor", "yuna", "다음 교차로에서 우회전하세요."},
    {"mnc", "li-li", "前方三百米右转。"},
    {"mnt", "mei-jia", "前方路口請右轉。"},
    {"cah", "sin-ji", "前面路口右轉。"},
};

int peak(const std::vector<int16_t>& samples)
{
    int result = 0;
    for (int16_t s : samples)
        result = std::max(result, std::abs(int(s)));
    return result;
}

// The memory map of this process's synthesis helper ("" when there is none).
std::string helperMaps()
{
    const std::string parent = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state, ppid;
        if (!(stat >> pid >> comm >> state >> ppid) || ppid != parent || comm != "(ve-synth)")
            continue;
        std::ifstream maps(entry.path() / "maps");
        return std::string(std::istreambuf_iterator<char>(maps), {});
    }
    return {};
}

// The message codes without the repeated buffer traffic in the middle: 1, 8, 16, ..., 2.
bool wellBracketed(const std::vector<uint32_t>& codes)
{
    if (codes.size() < 2 || codes.front() != VE_MSG_BEGIN || codes.back() != VE_MSG_END)
        return false;
    for (size_t i = 1; i + 1 < codes.size(); i += 2) {
        if (codes[i] != VE_MSG_OUTBUF_REQ || i + 1 >= codes.size() - 1 || codes[i + 1] != VE_MSG_OUTBUF_DONE)
            return false;
    }
    return true;
}

class EngineTest : public ::testing::Test
{
protected:
    void TearDown() override { engine.uninitialize(); }

    EngineHarness engine{sourceVoices()};
    Capture capture;
};

// The engine holds back this much speech of a text until the text is complete.
constexpr size_t kHeldBackSamples = 30 * 22000;

// Every synthesiser the engine hosts, each with the same American English voice data.
struct SynthCase
{
    const char* name;
    const char* voice;
    bool deterministic; // renders the same text to the same samples every time
};

const SynthCase kSynthesisers[] = {
    {"eSpeakNG", "espeak-us", false},
    {"flite", "flite-us", true},
};

// What the engine promises holds whichever synthesiser renders the voice.
class EngineSynthTest : public ::testing::TestWithParam<SynthCase>
{
protected:
    void TearDown() override { engine.uninitialize(); }

    uint32_t openVoice(VE_HINSTANCE& instance, Capture& into, uint16_t volume = 100)
    {
        return engine.openWithVoice(instance, GetParam().voice, into, volume);
    }

    EngineHarness engine{synthesiserVoices()};
    Capture capture;
};

INSTANTIATE_TEST_SUITE_P(Synthesisers, EngineSynthTest, ::testing::ValuesIn(kSynthesisers),
                         [](const ::testing::TestParamInfo<SynthCase>& info) { return std::string(info.param.name); });

// Waits until the process can be reaped (without reaping it), so the engine meets a
// dead helper.
void waitUntilExited(int pid)
{
    const auto exited = [&] {
        siginfo_t info{};
        return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    };
    for (int i = 0; i < 1000 && !exited(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

TEST_P(EngineSynthTest, SpeaksWhatItsSynthesiserRendersAt22000HzMono)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(openVoice(instance, capture), VE_OK);
    const std::string text = "In three hundred meters, turn right onto Main Street.";
    ASSERT_EQ(speak(instance, text), VE_OK);
    EXPECT_TRUE(wellBracketed(capture.codes));
    EXPECT_GT(peak(capture.samples), 1000) << "silence";
    EXPECT_EQ(capture.rates, std::vector<uint32_t>(capture.rates.size(), 22000u));
    EXPECT_EQ(capture.channels, std::vector<uint32_t>(capture.channels.size(), 1u));

    std::vector<int16_t> own;
    int rate = 0;
    const auto voice = ReferenceSynth::readVoice(synthesiserVoices(), "enu", GetParam().voice);
    ASSERT_TRUE(ReferenceSynth::speak(voice, text, own, rate));
    const double expected = double(own.size()) * 22000.0 / rate;
    EXPECT_GT(expected, 22000 * 1.0);
    EXPECT_NEAR(double(capture.samples.size()), expected, expected * 0.01);
}

TEST_P(EngineSynthTest, SameTextSameSpeech)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(openVoice(instance, capture), VE_OK);
    const std::string text = "Take the second exit at the roundabout.";
    ASSERT_EQ(speak(instance, text), VE_OK);
    const std::vector<int16_t> first = capture.samples;
    ASSERT_EQ(speak(instance, "Something else in between, 42."), VE_OK);
    capture.clear();
    ASSERT_EQ(speak(instance, text), VE_OK);
    ASSERT_GT(peak(first), 1000);
    if (GetParam().deterministic) {
        // The same speech; only the resampler's dither (a bit or two) may differ.
        ASSERT_EQ(capture.samples.size(), first.size());
        int largest = 0;
        for (size_t i = 0; i < first.size(); ++i)
            largest = std::max(largest, std::abs(capture.samples[i] - first[i]));
        EXPECT_LE(largest, 2);
    } else {
        // eSpeak NG varies its rendering slightly: the same length and level.
        EXPECT_NEAR(double(capture.samples.size()), double(first.size()), first.size() * 0.01);
        EXPECT_NEAR(rms(capture.samples), rms(first), rms(first) * 0.05);
    }
}

TEST_P(EngineSynthTest, HalfVolumeIsHalfTheAmplitude)
{
    Capture loud;
    Capture half;
    VE_HINSTANCE a{};
    VE_HINSTANCE b{};
    ASSERT_EQ(openVoice(a, loud, 100), VE_OK);
    ASSERT_EQ(openVoice(b, half, 50), VE_OK);
    const std::string text = "Please turn around when possible.";
    ASSERT_EQ(speak(a, text), VE_OK);
    ASSERT_EQ(speak(b, text), VE_OK);
    ASSERT_EQ(loud.samples.size(), half.samples.size());
    ASSERT_GT(peak(loud.samples), 4000);
    // eSpeak NG adds a little randomness to each rendering, so compare levels, not samples.
    EXPECT_NEAR(rms(half.samples) / rms(loud.samples), 0.5, 0.002);
    EXPECT_NEAR(20 * std::log10(double(peak(half.samples)) / peak(loud.samples)), -6.02, 0.05);
}

TEST_P(EngineSynthTest, CallbackErrorsAndReentryAreReported)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(openVoice(instance, capture), VE_OK);
    capture.failOnCode = VE_MSG_OUTBUF_REQ;
    EXPECT_EQ(speak(instance, "Hello there."), VE_ERR_CALLBACK);
    EXPECT_EQ(capture.codes.back(), VE_MSG_END);

    capture.clear();
    capture.failOnCode = 0;
    capture.lent.clear(); // lends no buffer
    EXPECT_EQ(speak(instance, "Hello there."), VE_ERR_NO_OUTPUT);

    capture.clear();
    capture.lent.resize(1320000);
    capture.closeFromCallback = instance;
    EXPECT_EQ(speak(instance, "Hello there."), VE_OK);
    EXPECT_EQ(capture.closeResult, VE_ERR_BUSY);
    capture.closeFromCallback = VE_HINSTANCE{};
    EXPECT_EQ(ve_ttsClose(instance), VE_OK);
}

TEST_P(EngineSynthTest, ControlSequencesAreNeverSpokenAndAddressesReadDigitByDigit)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(openVoice(instance, capture), VE_OK);
    const auto lengthOf = [&](const std::string& text) {
        capture.clear();
        EXPECT_EQ(speak(instance, text), VE_OK) << text;
        return double(capture.samples.size());
    };
    const double plain = lengthOf("Your destination is Main Street 12 on the right.");
    const double tagged = lengthOf(
        "Your destination is \x1b\\tn=address\\Main Street 12\x1b\\tn=normal\\ on the right.");
    EXPECT_NEAR(tagged, plain, plain * 0.01);
    const double otherSequences = lengthOf("Your destination is \x1b\\pause=300\\Main Street 12\x1b\\rate=80\\ on "
                                           "the right.\x1b");
    EXPECT_NEAR(otherSequences, plain, plain * 0.01);

    // Address reading takes a postcode digit by digit.
    const double digits = lengthOf("8 0 3 3 1 Munich.");
    const double postcode = lengthOf("\x1b\\tn=address\\80331\x1b\\tn=normal\\ Munich.");
    const double number = lengthOf("80331 Munich.");
    EXPECT_NEAR(postcode, digits, digits * 0.01);
    EXPECT_GT(std::abs(number - digits), digits * 0.05);
}

TEST_P(EngineSynthTest, HostileTextEndsInAnErrorOrSpeechAndTheNextTextIsSpoken)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(openVoice(instance, capture), VE_OK);
    // A limit well below the default keeps the test short, whichever way a text ends.
    const VE_PARAM limit = numberParam(VE_PARAM_TIME_LIMIT, 10000);
    ASSERT_EQ(ve_ttsSetParamList(instance, &limit, 1), VE_OK);
    std::string apostrophes;
    for (int i = 0; i < 100; ++i)
        apostrophes += "s'";
    std::string controls;
    for (char c = 1; c < 0x20; ++c)
        controls += std::string("Turn ") + c + "left ";
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"apostrophes", apostrophes},
        {"one letter", std::string(64 * 1024, 'm')},
        {"one digit", std::string(64 * 1024, '7')},
        {"controls", controls + std::string(1, '\0') + " now."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        const uint32_t result = speak(instance, c.text);
        EXPECT_TRUE(result == VE_OK || result == VE_ERR_SYNTH_FAILED || result == VE_ERR_TIMEOUT) << result;
        if (result == VE_OK)
            EXPECT_GT(peak(capture.samples), 1000) << "speech, not silence";
        else // nothing, unless speech beyond what the engine holds back had been handed over
            EXPECT_TRUE(capture.samples.empty() || capture.samples.size() >= kHeldBackSamples);
        EXPECT_EQ(capture.codes.back(), VE_MSG_END);

        capture.clear();
        ASSERT_EQ(speak(instance, "Turn left."), VE_OK);
        EXPECT_GT(peak(capture.samples), 1000);
        EXPECT_LE(helperProcessCount(), 1);
    }
}

TEST_P(EngineSynthTest, HelperKilledBetweenTextsIsReplacedQuietly)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(openVoice(instance, capture), VE_OK);
    const std::vector<int> helpers = helperProcessIds();
    ASSERT_EQ(helpers.size(), 1u);
    ::kill(helpers[0], SIGKILL);
    waitUntilExited(helpers[0]);
    EXPECT_EQ(speak(instance, "Turn left."), VE_OK);
    EXPECT_GT(peak(capture.samples), 1000);
}

TEST_P(EngineSynthTest, HelperInheritsNothingOfTheHostButItsSocket)
{
    const int leaky = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC, as careless host code would
    ASSERT_GE(leaky, 0);
    VE_HINSTANCE instance{};
    ASSERT_EQ(openVoice(instance, capture), VE_OK);
    ASSERT_EQ(speak(instance, "Turn left."), VE_OK); // nor does its synthesiser keep anything open
    const std::vector<int> helpers = helperProcessIds();
    ASSERT_EQ(helpers.size(), 1u);
    std::vector<int> fds;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(helpers[0]) + "/fd"))
        fds.push_back(std::stoi(entry.path().filename().string()));
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, (std::vector<int>{0, 1, 2, 3}));
    ::close(leaky);
}

TEST_P(EngineSynthTest, SynthesisOverItsTimeLimitIsEnded)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(openVoice(instance, capture), VE_OK);
    const VE_PARAM limit = numberParam(VE_PARAM_TIME_LIMIT, 5);
    ASSERT_EQ(ve_ttsSetParamList(instance, &limit, 1), VE_OK);
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += "After four hundred and fifty meters, keep left and follow the signs to the airport. ";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(speak(instance, longText), VE_ERR_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(capture.samples.empty());
    EXPECT_EQ(helperProcessCount(), 0) << "the helper is killed and reaped";

    const VE_PARAM normal = numberParam(VE_PARAM_TIME_LIMIT, 20000);
    ASSERT_EQ(ve_ttsSetParamList(instance, &normal, 1), VE_OK);
    capture.clear();
    EXPECT_EQ(speak(instance, "Keep left."), VE_OK);
    EXPECT_GT(peak(capture.samples), 1000);
}

TEST(EngineCrash, AWordThatCrashedTheSynthesiserIsCutAndSpoken)
{
    // eSpeak NG 1.51 dies on this 200-byte word (from about 140 bytes on); the engine cuts
    // words at 128 bytes before any synthesiser sees them.
    EngineHarness engine(synthesiserVoices());
    Capture capture;
    VE_HINSTANCE instance{};
    ASSERT_EQ(engine.openWithVoice(instance, "espeak-us", capture), VE_OK);
    std::string hostile;
    for (int i = 0; i < 100; ++i)
        hostile += "s'";
    EXPECT_EQ(speak(instance, hostile), VE_OK);
    EXPECT_GT(peak(capture.samples), 1000);

    capture.clear();
    ASSERT_EQ(speak(instance, "Turn left."), VE_OK);
    EXPECT_GT(peak(capture.samples), 1000);
    EXPECT_LE(helperProcessCount(), 1);
}

TEST(EngineVoices, EveryFliteVoiceSpeaksAtTheOutputRate)
{
    // Each flite voice lives in a library of its own, and kal speaks at 8 kHz, the others
    // at 16 kHz: the engine must take each voice's rate from the helper.
    const char* const voices[] = {"slt", "rms", "awb", "kal16", "kal"};
    const fs::path root = fs::temp_directory_path() / ("ve-flite-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "enu");
    std::ofstream header(root / "enu" / "enu.hdr");
    for (const char* voice : voices) {
        header << "voice=" << voice << "\n";
        std::ofstream(root / "enu" / (std::string(voice) + ".dat"))
            << "synthesiser=flite\nflite-voice=" << voice << "\n";
    }
    header.close();
    {
        EngineHarness engine(root.string());
        ASSERT_EQ(engine.initResult(), VE_OK);
        const std::string text = "Take exit 25 toward the airport.";
        for (const char* voice : voices) {
            SCOPED_TRACE(voice);
            Capture capture;
            VE_HINSTANCE instance{};
            ASSERT_EQ(engine.openWithVoice(instance, voice, capture), VE_OK);
            ASSERT_EQ(speak(instance, text), VE_OK);
            EXPECT_EQ(capture.rates, std::vector<uint32_t>(capture.rates.size(), 22000u));
            std::vector<int16_t> own;
            int rate = 0;
            ASSERT_TRUE(ReferenceSynth::speak(ReferenceSynth::readVoice(root.string(), "enu", voice), text, own, rate));
            const double expected = double(own.size()) * 22000.0 / rate;
            EXPECT_GT(expected, 22000 * 1.0);
            EXPECT_NEAR(double(capture.samples.size()), expected, expected * 0.01);
        }
    }
    fs::remove_all(root);
}

TEST(EngineVoices, EveryVoiceSpeaksItsLanguageAtTheOutputRate)
{
    EngineHarness engine(sourceVoices());
    ASSERT_EQ(engine.initResult(), VE_OK);
    for (const VoiceCase& c : kVoices) {
        SCOPED_TRACE(c.voice);
        Capture capture;
        VE_HINSTANCE instance{};
        ASSERT_EQ(engine.openWithVoice(instance, c.voice, capture), VE_OK);
        ASSERT_EQ(speak(instance, c.sentence), VE_OK);
        EXPECT_TRUE(wellBracketed(capture.codes));
        EXPECT_GT(peak(capture.samples), 1000) << "silence";
        for (uint32_t rate : capture.rates)
            EXPECT_EQ(rate, 22000u);
        for (uint32_t channels : capture.channels)
            EXPECT_EQ(channels, 1u);

        std::vector<int16_t> own;
        int rate = 0;
        const auto voice = ReferenceSynth::readVoice(sourceVoices(), c.folder, c.voice);
        ASSERT_TRUE(ReferenceSynth::speak(voice, c.sentence, own, rate));
        const double expected = double(own.size()) * 22000.0 / rate;
        EXPECT_GT(expected, 22000 * 0.5);
        EXPECT_NEAR(double(capture.samples.size()), expected, expected * 0.01);
        EXPECT_EQ(ve_ttsClose(instance), VE_OK);
    }
}

TEST_F(EngineTest, VoiceThatIsNotInstalledIsRefused)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(engine.open(instance), VE_OK);
    const struct
    {
        const char* name;
        uint32_t result;
    } cases[] = {
        {"none", VE_ERR_VOICE_NOT_INSTALLED},    {"", VE_ERR_VOICE_NOT_INSTALLED},
        {"Ava", VE_ERR_VOICE_NOT_INSTALLED},     {"enu/ava", VE_ERR_VOICE_NOT_INSTALLED},
        {"ava.dat", VE_ERR_VOICE_NOT_INSTALLED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setVoice(instance, c.name), c.result) << c.name;

    VE_PARAM unterminated{};
    unterminated.id = VE_PARAM_VOICE;
    std::fill(std::begin(unterminated.value.text), std::end(unterminated.value.text), 'a');
    EXPECT_EQ(ve_ttsSetParamList(instance, &unterminated, 1), VE_ERR_BAD_PARAM_VALUE);

    // Without a voice nothing can be spoken; with a refused one neither.
    const VE_OUTDEVINFO device{&capture, &captureCallback};
    ASSERT_EQ(ve_ttsSetOutDevice(instance, &device), VE_OK);
    EXPECT_EQ(speak(instance, "Hello."), VE_ERR_NO_VOICE);
    EXPECT_TRUE(capture.codes.empty());
}

TEST_F(EngineTest, RefusedParameterListChangesNothing)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(engine.openWithVoice(instance, "ava", capture, 100), VE_OK);
    ASSERT_EQ(speak(instance, "Left."), VE_OK);
    const int loudPeak = peak(capture.samples);

    const VE_PARAM quiet[] = {numberParam(VE_PARAM_VOLUME, 10), textParam(VE_PARAM_VOICE, "none")};
    EXPECT_EQ(ve_ttsSetParamList(instance, quiet, 2), VE_ERR_VOICE_NOT_INSTALLED);
    const VE_PARAM tooLoud = numberParam(VE_PARAM_VOLUME, 101);
    EXPECT_EQ(ve_ttsSetParamList(instance, &tooLoud, 1), VE_ERR_BAD_PARAM_VALUE);
    const VE_PARAM unknown = numberParam(4711, 1);
    EXPECT_EQ(ve_ttsSetParamList(instance, &unknown, 1), VE_ERR_UNKNOWN_PARAM);
    EXPECT_EQ(ve_ttsSetParamList(instance, nullptr, 1), VE_ERR_INVALID_ARG);

    capture.clear();
    ASSERT_EQ(speak(instance, "Left."), VE_OK);
    // eSpeak NG varies its output slightly from one text to the next; volume 10 would
    // have cut the peak to a tenth.
    EXPECT_GT(peak(capture.samples), loudPeak * 0.9);
}

TEST_F(EngineTest, SynthesisNeedsAnOutputDevice)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(engine.open(instance), VE_OK);
    ASSERT_EQ(setVoice(instance, "ava"), VE_OK);
    EXPECT_EQ(speak(instance, "Hello."), VE_ERR_NO_OUTPUT);
    const VE_OUTDEVINFO noCallback{&capture, nullptr};
    EXPECT_EQ(ve_ttsSetOutDevice(instance, &noCallback), VE_ERR_INVALID_ARG);
    EXPECT_EQ(ve_ttsSetOutDevice(instance, nullptr), VE_ERR_INVALID_ARG);
}

TEST_F(EngineTest, BadHandlesAndRecordsGiveErrorsNotCrashes)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(engine.openWithVoice(instance, "ava", capture), VE_OK);
    const VE_HINSTANCE made_up{reinterpret_cast<void*>(0x1000), 12345};
    const VE_HINSTANCE forged{instance.object, instance.check + 2};
    const VE_PARAM volume = numberParam(VE_PARAM_VOLUME, 50);
    const VE_OUTDEVINFO device{&capture, &captureCallback};
    const VE_INTEXT text{VE_TEXT_PLAIN, 5, "Hello"};
    const VE_HSAFE bad[] = {VE_HSAFE{}, made_up, forged, engine.speech()};
    for (const VE_HSAFE& handle : bad) {
        EXPECT_EQ(ve_ttsSetParamList(handle, &volume, 1), VE_ERR_INVALID_HANDLE);
        EXPECT_EQ(ve_ttsSetOutDevice(handle, &device), VE_ERR_INVALID_HANDLE);
        EXPECT_EQ(ve_ttsProcessText2Speech(handle, &text), VE_ERR_INVALID_HANDLE);
        EXPECT_EQ(ve_ttsClose(handle), VE_ERR_INVALID_HANDLE);
    }
    EXPECT_EQ(ve_ttsUnInitialize(instance), VE_ERR_INVALID_HANDLE);
    VE_HINSTANCE unopened{};
    EXPECT_EQ(ve_ttsOpen(instance, nullptr, nullptr, &unopened), VE_ERR_INVALID_HANDLE);
    EXPECT_EQ(unopened.object, nullptr);
    EXPECT_EQ(ve_ttsOpen(engine.speech(), nullptr, nullptr, nullptr), VE_ERR_INVALID_ARG);

    EXPECT_EQ(ve_ttsProcessText2Speech(instance, nullptr), VE_ERR_INVALID_ARG);
    const VE_INTEXT noBytes{VE_TEXT_PLAIN, 5, nullptr};
    EXPECT_EQ(ve_ttsProcessText2Speech(instance, &noBytes), VE_ERR_INVALID_ARG);
    const VE_INTEXT otherFormat{7, 5, "Hello"};
    EXPECT_EQ(ve_ttsProcessText2Speech(instance, &otherFormat), VE_ERR_TEXT_FORMAT);

    // A closed instance's handle is stale for good.
    ASSERT_EQ(ve_ttsClose(instance), VE_OK);
    EXPECT_EQ(ve_ttsProcessText2Speech(instance, &text), VE_ERR_INVALID_HANDLE);
    EXPECT_EQ(ve_ttsClose(instance), VE_ERR_INVALID_HANDLE);

    VE_HSPEECH speech{};
    EXPECT_EQ(ve_ttsInitialize(nullptr, &speech), VE_ERR_INVALID_ARG);
    EXPECT_EQ(ve_ttsInitialize(&engine.interfaces(), nullptr), VE_ERR_INVALID_ARG);
    VplatformInterfaces empty{};
    EXPECT_EQ(ve_ttsInitialize(&empty, &speech), VE_ERR_BAD_INTERFACES);
    EXPECT_EQ(speech.object, nullptr);
}

TEST_F(EngineTest, EmptyTextIsBracketedSilence)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(engine.openWithVoice(instance, "ava", capture), VE_OK);
    ASSERT_EQ(speak(instance, ""), VE_OK);
    EXPECT_EQ(capture.codes, (std::vector<uint32_t>{VE_MSG_BEGIN, VE_MSG_END}));
}

// eSpeak NG carries state from one text to the next (after a long prompt "Turn left." had
// up to 95 ms more silence at its end): a text sounds the same whatever came before it.
TEST_F(EngineTest, SameTextSoundsTheSameWhateverWasSpokenBefore)
{
    const std::pair<const char*, const char*> cases[] = {{"ava", "Turn left."},
                                                         {"ava", "Keep right"},
                                                         {"petra", "Bitte wenden."}};
    const char* const before[] =
        {"In four hundred meters, turn left onto Baker Street, then keep right and continue for two kilometers.",
         "Hello.", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15, done?", nullptr /* the text itself */};
    for (const auto& [voice, text] : cases) {
        SCOPED_TRACE(std::string(voice) + ": " + text);
        VE_HINSTANCE instance{};
        ASSERT_EQ(engine.openWithVoice(instance, voice, capture), VE_OK);
        capture.clear();
        ASSERT_EQ(speak(instance, text), VE_OK);
        const std::vector<int16_t> first = capture.samples;
        ASSERT_GT(peak(first), 1000);
        for (const char* other : before) {
            SCOPED_TRACE(other ? other : text);
            ASSERT_EQ(speak(instance, other ? other : text), VE_OK);
            capture.clear();
            ASSERT_EQ(speak(instance, text), VE_OK);
            EXPECT_NEAR(double(capture.samples.size()), double(first.size()), first.size() * 0.01);
            EXPECT_TRUE(capture.samples == first) << "the same samples";
        }
        EXPECT_EQ(ve_ttsClose(instance), VE_OK);
    }
}

// eSpeak NG's audio output library would load a sound server's client, X11 and codecs into
// every helper, and libflite links ALSA; the helper only renders samples and brings
// libraries without output for both.
TEST_F(EngineTest, HelperMapsNoAudioOutputLibraries)
{
    struct Case
    {
        const char* voice;
        const char* synthesiser;
        const char* standIn;
    };
    const Case cases[] = {{"alva", "libespeak-ng", "/libpcaudio.so.0"}, {"ava", "libflite", "/libve-synth-noalsa.so"}};
    const std::string helperFolder = fs::path(VE_SYNTH_DIR).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        VE_HINSTANCE instance{};
        ASSERT_EQ(engine.openWithVoice(instance, c.voice, capture), VE_OK);
        ASSERT_EQ(speak(instance, "OK."), VE_OK);
        const std::string maps = helperMaps();
        ASSERT_NE(maps.find(c.synthesiser), std::string::npos) << maps;
        EXPECT_NE(maps.find(helperFolder + c.standIn), std::string::npos) << maps;
        for (const char* library : {"libpulse", "libX11", "libasound", "libvorbis"})
            EXPECT_EQ(maps.find(library), std::string::npos) << library;
        EXPECT_EQ(ve_ttsClose(instance), VE_OK);
    }
}

// Without its stand-in for ALSA beside it, the helper speaks flite voices all the same.
TEST(EngineHelper, FliteSpeaksWithoutTheAlsaStandIn)
{
    const fs::path folder = fs::temp_directory_path() / ("ve-synth-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const char* file : {"ve-synth", "libpcaudio.so.0"})
        fs::copy_file(fs::path(VE_SYNTH_DIR) / file, folder / file, fs::copy_options::overwrite_existing);
    ::setenv("VE_SYNTH_HELPER", (folder / "ve-synth").c_str(), 1);
    {
        EngineHarness engine(sourceVoices());
        ASSERT_EQ(engine.initResult(), VE_OK);
        Capture capture;
        VE_HINSTANCE instance{};
        ASSERT_EQ(engine.openWithVoice(instance, "ava", capture), VE_OK);
        ASSERT_EQ(speak(instance, "Turn left."), VE_OK);
        EXPECT_GT(peak(capture.samples), 1000);
        EXPECT_NE(helperMaps().find("libasound"), std::string::npos) << "flite's own ALSA library";
        EXPECT_EQ(ve_ttsClose(instance), VE_OK);
    }
    ::unsetenv("VE_SYNTH_HELPER");
    fs::remove_all(folder);
}

TEST_F(EngineTest, SmallLentBuffersReceiveTheWholeSpeechInOrder)
{
    VE_HINSTANCE instance{};
    ASSERT_EQ(engine.openWithVoice(instance, "petra", capture), VE_OK);
    const std::string text = "Bitte wenden.";
    ASSERT_EQ(speak(instance, text), VE_OK);
    EXPECT_EQ(capture.codes.size(), 4u) << "one lent buffer holds it all";
    const size_t whole = capture.samples.size();

    capture.clear();
    capture.lent.resize(1001); // odd: the last byte stays unused
    ASSERT_EQ(speak(instance, text), VE_OK);
    EXPECT_TRUE(wellBracketed(capture.codes));
    EXPECT_EQ(capture.codes.size(), 2 + 2 * ((whole + 499) / 500));
    EXPECT_EQ(capture.samples.size(), whole);
}

TEST_F(EngineTest, CloseAndReopenAnyNumberOfTimes)
{
    for (int round = 0; round < 25; ++round) {
        VE_HINSTANCE instance{};
        capture.clear();
        ASSERT_EQ(engine.openWithVoice(instance, round % 2 ? "ava" : "alva", capture), VE_OK) << round;
        ASSERT_EQ(speak(instance, "OK."), VE_OK) << round;
        EXPECT_FALSE(capture.samples.empty());
        ASSERT_EQ(ve_ttsClose(instance), VE_OK);
    }
    EXPECT_EQ(helperProcessCount(), 0);

    for (int round = 0; round < 5; ++round) {
        EngineHarness again(sourceVoices());
        ASSERT_EQ(again.initResult(), VE_OK);
        VE_HINSTANCE instance{};
        ASSERT_EQ(again.openWithVoice(instance, "nora", capture), VE_OK);
    }
    EXPECT_EQ(helperProcessCount(), 0);
}

TEST_F(EngineTest, NoHelperOutlivesUninitialize)
{
    Capture other;
    VE_HINSTANCE a{};
    VE_HINSTANCE b{};
    ASSERT_EQ(engine.openWithVoice(a, "ava", capture), VE_OK);
    ASSERT_EQ(engine.openWithVoice(b, "yuna", other), VE_OK);
    ASSERT_EQ(speak(a, "One."), VE_OK);
    EXPECT_EQ(helperProcessCount(), 2);

    const VE_HSPEECH speech = engine.speech();
    EXPECT_EQ(ve_ttsUnInitialize(speech), VE_OK);
    EXPECT_EQ(helperProcessCount(), 0);
    EXPECT_EQ(speak(a, "Two."), VE_ERR_INVALID_HANDLE);
    EXPECT_EQ(ve_ttsClose(b), VE_ERR_INVALID_HANDLE);
    EXPECT_EQ(ve_ttsUnInitialize(speech), VE_ERR_INVALID_HANDLE);
}

namespace {
std::atomic<bool> g_heapRefuses{false};
void* refusingMalloc(void* heap, size_t size)
{
    return g_heapRefuses ? nullptr : vplatform_heap_Malloc(heap, size);
}
} // namespace

TEST(EngineMemory, RefusedMemoryIsAnErrorAndTheNextTextIsSpokenWhole)
{
    EngineHarness engine(sourceVoices());
    ASSERT_EQ(engine.initResult(), VE_OK);
    VplatformHeapInterface heap = *engine.interfaces().heapInterface;
    heap.Malloc = &refusingMalloc;
    VplatformInterfaces interfaces = engine.interfaces();
    interfaces.heapInterface = &heap;
    VE_HSPEECH speech{};
    ASSERT_EQ(ve_ttsInitialize(&interfaces, &speech), VE_OK);
    VE_HINSTANCE instance{};
    ASSERT_EQ(ve_ttsOpen(speech, nullptr, nullptr, &instance), VE_OK);
    ASSERT_EQ(setVoice(instance, "ava"), VE_OK);
    Capture capture;
    const VE_OUTDEVINFO device{&capture, &captureCallback};
    ASSERT_EQ(ve_ttsSetOutDevice(instance, &device), VE_OK);
    // The trailing blanks make room for the longer text below, so that the engine runs out
    // of memory only once that text's speech outgrows the buffers of this one.
    const std::string shortText = "Turn left now." + std::string(100, ' ');
    ASSERT_EQ(speak(instance, shortText), VE_OK);
    const size_t expected = capture.samples.size();

    capture.clear();
    g_heapRefuses = true;
    EXPECT_EQ(speak(instance, "Turn left now, then turn right, then keep left at the fork."), VE_ERR_NO_MEMORY);
    g_heapRefuses = false;
    capture.clear();
    ASSERT_EQ(speak(instance, shortText), VE_OK);
    EXPECT_NEAR(double(capture.samples.size()), double(expected), expected * 0.01)
        << "nothing of the failed text may come with the next one";
    EXPECT_EQ(ve_ttsUnInitialize(speech), VE_OK);
    EXPECT_EQ(helperProcessCount(), 0);
}

TEST(EngineHelper, MissingHelperProgramFailsOpen)
{
    EngineHarness engine(sourceVoices());
    ASSERT_EQ(engine.initResult(), VE_OK);
    ::setenv("VE_SYNTH_HELPER", "/nonexistent/ve-synth", 1);
    VE_HINSTANCE instance{};
    EXPECT_EQ(engine.open(instance), VE_ERR_HELPER_START);
    ::unsetenv("VE_SYNTH_HELPER");
    EXPECT_EQ(engine.open(instance), VE_OK) << "found beside libve.so without any setting";
}

TEST(EngineVoiceData, BrokenOrMissingVoiceDataIsRefused)
{
    const fs::path root = fs::temp_directory_path() / ("ve-voices-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "enu");
    fs::copy_file(fs::path(sourceVoices()) / "enu" / "ava.dat", root / "enu" / "ava.dat");
    std::ofstream(root / "enu" / "enu.hdr") << "language=enu\nvoice=ava\nvoice=ghost\n"
                                               "voice=broken\nvoice=alien\nvoice=unknown-flite\n"
                                               "voice=flite-without-voice\nvoice=unknown-synthesiser\n";
    std::ofstream(root / "enu" / "broken.dat") << "pitch=50\n";
    std::ofstream(root / "enu" / "alien.dat") << "espeak-voice=xx-nowhere\n";
    std::ofstream(root / "enu" / "unknown-flite.dat") << "synthesiser=flite\nflite-voice=nobody\n";
    std::ofstream(root / "enu" / "flite-without-voice.dat") << "synthesiser=flite\nespeak-voice=en-us\n";
    std::ofstream(root / "enu" / "unknown-synthesiser.dat") << "synthesiser=festival\nespeak-voice=en-us\n";
    {
        EngineHarness engine(root.string());
        ASSERT_EQ(engine.initResult(), VE_OK);
        VE_HINSTANCE instance{};
        ASSERT_EQ(engine.open(instance), VE_OK);
        EXPECT_EQ(setVoice(instance, "ghost"), VE_ERR_VOICE_NOT_INSTALLED);
        EXPECT_EQ(setVoice(instance, "broken"), VE_ERR_VOICE_DATA);
        EXPECT_EQ(setVoice(instance, "alien"), VE_ERR_VOICE_DATA);
        EXPECT_EQ(setVoice(instance, "unknown-flite"), VE_ERR_VOICE_DATA);
        EXPECT_EQ(setVoice(instance, "flite-without-voice"), VE_ERR_VOICE_DATA);
        EXPECT_EQ(setVoice(instance, "unknown-synthesiser"), VE_ERR_VOICE_DATA);
        EXPECT_EQ(setVoice(instance, "serena"), VE_ERR_VOICE_NOT_INSTALLED);
        EXPECT_EQ(setVoice(instance, "ava"), VE_OK);
    }
    fs::remove_all(root);
}

TEST(EngineThreads, InstancesSpeakOnTheirOwnThreads)
{
    EngineHarness engine(sourceVoices());
    ASSERT_EQ(engine.initResult(), VE_OK);
    const char* voices[] = {"ava", "petra", "alice"};
    Capture captures[3];
    VE_HINSTANCE instances[3]{};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(engine.openWithVoice(instances[i], voices[i], captures[i]), VE_OK);
    uint32_t results[3]{};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 3; ++n)
                results[i] |= speak(instances[i], "Ciao, 12345.");
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i], VE_OK);
        EXPECT_FALSE(captures[i].samples.empty());
    }
}
