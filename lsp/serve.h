// corv --lsp: the language server on a pair of descriptors.
#pragma once

namespace corvantis {

// Runs the server until "exit" or the end of the input; returns the exit
// status: 0 when the editor shut the server down first, 1 otherwise.
int serve_language_server(int in_fd, int out_fd);

}  // namespace corvantis
