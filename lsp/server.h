// The language server's state and its answer to each message. Messages go in
// and out as JSON texts; the framing and the descriptors are serve.cpp's, so
// that the handling can be driven directly (by tests and the fuzzer).
//
// Lifecycle: every request before "initialize" is answered with
// ServerNotInitialized and every notification but "exit" is dropped; after
// "shutdown" every request is refused; "exit" ends the server, with status 0
// when a shutdown came first and 1 otherwise.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document.h"
#include "lsp/features.h"

namespace corvantis {

class Server {
  public:
    // Handles one message body, appending the bodies of the messages to send.
    void handle(std::string_view body, std::vector<std::string>& out);
    // Answers input whose framing was broken.
    void malformed(std::vector<std::string>& out);
    // Sends the diagnostics of every document whose text, or whose spaceships,
    // changed since they were last sent. Called when no message is waiting, so
    // that a burst of changes is analysed once.
    void publish(std::vector<std::string>& out);

    bool exited() const { return exited_; }
    int exit_status() const { return shut_down_ ? 0 : 1; }

  private:
    using Handler = Json (Server::*)(const Json& params, std::vector<std::string>& out);
    struct Route {
        std::string_view method;
        bool request;  // answered; a notification is not
        Handler handler;
    };
    static const Route ROUTES[];

    Json initialize(const Json& params, std::vector<std::string>& out);
    Json initialized(const Json& params, std::vector<std::string>& out);
    Json shutdown(const Json& params, std::vector<std::string>& out);
    Json did_open(const Json& params, std::vector<std::string>& out);
    Json did_change(const Json& params, std::vector<std::string>& out);
    Json did_close(const Json& params, std::vector<std::string>& out);
    Json did_save(const Json& params, std::vector<std::string>& out);
    Json on_completion(const Json& params, std::vector<std::string>& out);
    Json on_hover(const Json& params, std::vector<std::string>& out);
    Json on_definition(const Json& params, std::vector<std::string>& out);
    Json on_document_symbol(const Json& params, std::vector<std::string>& out);

    // The open document a request names, or null.
    Document* document(const Json& params);
    // Analyses the document when its analysis is out of date.
    void refresh(Document& doc);
    void set_text(Document& doc, std::string text);
    // Every other document that loaded `doc` as a spaceship is analysed afresh;
    // with `all`, every other document (a new document may be a spaceship some
    // include could not find until now).
    void invalidate_others(const Document& doc, bool all);
    Json diagnostics(const Document& doc) const;
    Json answer(const Json& params, std::vector<std::string>& out, Json (*feature)(const Query&));

    std::map<std::string, Document> docs_;  // by URI
    bool initialized_ = false;
    bool shut_down_ = false;
    bool exited_ = false;
};

}  // namespace corvantis
