// The server on standard input and output. Messages are handled in order;
// diagnostics are published only once no further message is waiting, so a
// burst of keystrokes costs one analysis, not one per keystroke.
#include <csignal>
#include <string>
#include <vector>

#include "lsp/serve.h"

#include "lsp/framing.h"
#include "lsp/server.h"

namespace corvantis {

int serve_language_server(int in_fd, int out_fd) {
    // An editor that goes away closes the pipe; writing to it must fail, not
    // end the process with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    Server server;
    FrameReader reader(in_fd);
    std::vector<std::string> out;
    auto send = [&] {
        for (const std::string& body : out) {
            if (!write_all(out_fd, framed(body))) return false;
        }
        out.clear();
        return true;
    };
    std::string body;
    while (!server.exited()) {
        FrameReader::Got got = reader.next(body, false);
        if (got == FrameReader::Got::Nothing) {
            server.publish(out);
            if (!send()) break;
            got = reader.next(body, true);
        }
        if (got == FrameReader::Got::End) break;
        if (got == FrameReader::Got::Malformed) {
            server.malformed(out);
        } else {
            server.handle(body, out);
        }
        if (!send()) break;
    }
    return server.exit_status();
}

}  // namespace corvantis
