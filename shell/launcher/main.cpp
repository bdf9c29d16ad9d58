// The launcher: opens the program into a task named by its one word.
//
//   launcher [Compose | Post2Service | ConfigureService | register]
//
// It writes the matching launch request and hands it to the program,
// starting the program first when it does not run. Only the first word
// counts, compared exactly; no word or any other gives ConfigureService.
// "register" only starts the program (its values are written empty and
// nothing is posted). Without a display, a program it starts runs in its
// terminal and the launcher ends once the program has. The exit code is
// always 0.

#include "platform/kernel/Clock.h"
#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Registry.h"
#include "shell/LaunchHandoff.h"
#include "ui/LaunchRequest.h"

#include <csignal>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* word = argc > 1 ? argv[1] : "";
    ComposeRequest request;
    std::uint32_t message = kLaunchMessage;
    if (std::strcmp(word, "Compose") == 0) {
        request.messageClass = kLaunchClassTessel;
    } else if (std::strcmp(word, "Post2Service") == 0) {
        request.messageClass = kLaunchClassPost;
    } else if (std::strcmp(word, "register") == 0) {
        message = 0;
    } else {
        request.messageClass = kLaunchClassPost;
        request.to = kLaunchConfigure;
    }
    LaunchStart start;
    start.shareTerminal = true;
    DeliverLaunch(&request, message, 0, 0, &start);
    tessel::kernel::appendDeviceLog("registry",
        "launcher: the hive parsed " + std::to_string(tessel::kernel::registryHiveParses()) + " times");
    if (start.boundProgram > 0) {
        // Without a display the program runs in this terminal, or without
        // one, bound to this process: the launcher stays until it ends and
        // leaves Ctrl-C to it.
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGQUIT, SIG_IGN);
        tessel::kernel::waitProcess(start.boundProgram, tessel::kernel::kWaitForever, nullptr);
    }
    return 0;
}
