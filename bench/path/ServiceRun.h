#pragma once

#include <string>
#include <sys/types.h>

// The real service process on a null ALSA device and a free loopback port, started from
// a configuration of its own in a scratch folder and stopped (SIGTERM) when this ends.
class ServiceRun
{
public:
    // `executable` is the VizoroRaroze program, `voices` the voice data folder; `voice`,
    // when given, overrides the voice the service would choose.
    ServiceRun(const std::string& executable, const std::string& voices, const std::string& voice = {});
    ~ServiceRun();
    ServiceRun(const ServiceRun&) = delete;
    ServiceRun& operator=(const ServiceRun&) = delete;

    // Starts it and waits (up to 30 s) until it listens; false with the log's tail on stderr.
    bool start();
    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    // The synthesis helper the service started (0 until the engine has opened).
    pid_t helperPid() const;

private:
    std::string readLog() const;

    std::string m_executable;
    std::string m_voices;
    std::string m_voice;
    std::string m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};
