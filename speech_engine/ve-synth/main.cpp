// ve-synth: the speech engine's synthesis helper. libve starts one per engine instance
// with its end of a stream socket at descriptor 3 and talks SynthProtocol.h over it.
// eSpeak NG runs here, out of the host's process, so that a crash or hang on hostile
// text costs this process only.
#include "SynthServer.h"

#include <csignal>
#include <sys/prctl.h>

int main()
{
    // Never outlive the engine that started us, even when stuck inside eSpeak NG.
    // (The socket's end of file covers an engine that died before this line.)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    SynthServer server(ve::synth::kHelperSocketFd);
    return server.run();
}
