#include "ServiceRun.h"

#include "ProcessStats.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return bool(out);
}

} // namespace

ServiceRun::ServiceRun(const std::string& executable, const std::string& voices, const std::string& voice)
    : m_executable(executable)
    , m_voices(voices)
    , m_voice(voice)
{
    char pattern[] = "/tmp/vizoro-path-XXXXXX";
    if (::mkdtemp(pattern))
        m_dir = pattern;
}

ServiceRun::~ServiceRun()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (!m_dir.empty())
        std::system(("rm -rf '" + m_dir + "'").c_str());
}

std::string ServiceRun::readLog() const
{
    std::ifstream in(m_dir + "/service.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ServiceRun::start()
{
    if (m_dir.empty())
        return false;
    // A device that takes every sample at once: the figures are the path's, not the audio's.
    const bool written = writeFile(m_dir + "/alsa.conf", "pcm.app_out_announcement { type null }\n")
        && writeFile(m_dir + "/initial.ini", "GUI_audioReady=true\n")
        && writeFile(m_dir + "/service.ini",
                     "[framework]\nservice_address=127.0.0.1\nservice_port=0\n"
                     "data_publish_port=9\ndata_publish_low_frequency_port=9\n"
                     "data_listen_port=0\ndata_listen_low_frequency_port=0\n"
                     "alsa_config="
                         + m_dir + "/alsa.conf\ninitial_values=" + m_dir
                         + "/initial.ini\n"
                           "[nuance]\nvoice_engine_install_path="
                         + m_voices + "\n" + (m_voice.empty() ? "" : "override_voice=" + m_voice + "\n"));
    if (!written)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (m_dir + "/service.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string config = m_dir + "/service.ini";
    char* argv[] = {const_cast<char*>(m_executable.c_str()), const_cast<char*>("--config"),
                    const_cast<char*>(config.c_str()), nullptr};
    const int error = posix_spawn(&m_pid, m_executable.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        m_pid = -1;
        return false;
    }
    static const std::string kListening = "HTTP service transport listening on 127.0.0.1:";
    for (int i = 0; i < 3000; ++i) {
        const std::string log = readLog();
        const size_t at = log.find(kListening);
        if (at != std::string::npos) {
            m_port = std::atoi(log.c_str() + at + kListening.size());
            if (m_port > 0)
                return true;
        }
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "the service did not start:\n%s\n", readLog().c_str());
    return false;
}

pid_t ServiceRun::helperPid() const
{
    const auto children = ProcessStats::childrenNamed(m_pid, "ve-synth");
    return children.empty() ? 0 : children.front();
}
