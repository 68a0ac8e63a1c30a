// The language server's message handling on arbitrary input: the bytes are the
// stream an editor writes, cut into messages by the server's own framing, and
// every message is handled as it would be on standard input, with diagnostics
// published after each one. Whatever the server sends back must be JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/framing.h"
#include "lsp/server.h"
#include "tests/fuzz/harness.h"

using namespace corvantis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Spaceships are looked up beside the documents, and a document without a
    // file looks from here.
    static const std::string scratch = fuzz::enter_scratch_directory();
    std::string input(reinterpret_cast<const char*>(data), size);
    Server server;
    std::vector<std::string> out;
    size_t start = 0;
    std::string body;
    while (!server.exited()) {
        Frame got = take_frame(input, start, body);
        if (got == Frame::Incomplete) break;
        if (got == Frame::Malformed) {
            server.malformed(out);
        } else {
            try {
                server.handle(body, out);
            } catch (const std::bad_alloc&) {
                // The harness's cap on one allocation, not a fault.
            }
        }
        try {
            server.publish(out);
        } catch (const std::bad_alloc&) {
        }
        for (const std::string& sent : out) {
            if (nlohmann::json::parse(sent, nullptr, false).is_discarded()) std::abort();
        }
        out.clear();
    }
    return 0;
}
