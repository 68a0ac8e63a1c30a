/*
 * Takes each message body through parsing, shape checks and the lifecycle rules, then to the
 * handler that ROUTES pairs with its method. Notifications change the texts in docs_ and merely
 * drop the analyses that depend on them; refresh rebuilds an analysis when a request or publish
 * next needs it. Handlers return their result or throw, and handle turns either into the response,
 * so they touch `out` only for extra notifications. Text, line starts and analysis of a document
 * must agree, which is why texts are replaced through set_text.
 */
#include "lsp/server.h"

#include <exception>
#include <utility>

#include "front/loader.h"
#include "lsp/positions.h"
#include "lsp/uri.h"

namespace corvantis {
namespace {

// Error codes of JSON-RPC and of the protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// Text that did not come from the editor (a spaceship's bytes, a message
// quoting them) need not be UTF-8; the protocol's text must be.
std::string dumped(const Json& message) {
    // With the default strict handler, dump would throw on an invalid byte; replace writes U+FFFD
    // in its place.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A null result is still written as a member: JSON-RPC tells success from failure by "result" or
// "error" being there.
std::string response(const Json& id, Json result) {
    return dumped(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

std::string error_response(const Json& id, int code, const std::string& message) {
    return dumped(
        Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

std::string notification(const std::string& method, Json params) {
    return dumped(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

std::string uri_in(const Json& params) {
    // at() throws when a field is missing and get() when it is no string; handle answers either as
    // invalid params if the message is a request.
    return params.at("textDocument").at("uri").get<std::string>();
}

// A number of a message as an integer: a fraction is cut, and a number no
// integer holds gives `fallback`. Anything but a number is a type error.
long long integer_of(const Json& value, long long fallback) {
    if (value.is_number_integer()) return value.get<long long>();
    double d = value.get<double>();
    // The bounds stay inside what a long long holds, as casting a double beyond its range is
    // undefined. So 2.7 gives 2 and 1e30 gives `fallback`.
    return d > -1e18 && d < 1e18 ? static_cast<long long>(d) : fallback;
}

Position position_in(const Json& params) {
    const Json& at = params.at("position");
    // A negative number is no place in a text: it is read as the farthest one.
    auto coordinate = [](const Json& value) {
        long long n = integer_of(value, -1);
        // Both -1 and 5000000000 become 4294967295, which offset_of then brings back to the end of
        // the line or of the text.
        return n < 0 || n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
    };
    return Position{coordinate(at.at("line")), coordinate(at.at("character"))};
}

long long version_in(const Json& item) {
    auto version = item.find("version");
    return version == item.end() || !version->is_number() ? 0 : integer_of(*version, 0);
}

}  // namespace

// The flag is part of the key: hover sent without an id, or didOpen sent with one, matches no row.
// "exit" has no row because handle deals with it before the lookup.
const Server::Route Server::ROUTES[] = {
    {"initialize", true, &Server::initialize},
    {"shutdown", true, &Server::shutdown},
    {"textDocument/completion", true, &Server::on_completion},
    {"textDocument/hover", true, &Server::on_hover},
    {"textDocument/definition", true, &Server::on_definition},
    {"textDocument/documentSymbol", true, &Server::on_document_symbol},
    {"initialized", false, &Server::initialized},
    {"textDocument/didOpen", false, &Server::did_open},
    {"textDocument/didChange", false, &Server::did_change},
    {"textDocument/didClose", false, &Server::did_close},
    {"textDocument/didSave", false, &Server::did_save},
};

void Server::malformed(std::vector<std::string>& out) {
    // The id is null because no body was read that could have given one.
    out.push_back(error_response(nullptr, kParseError, "the message has no usable Content-Length"));
}

void Server::handle(std::string_view body, std::vector<std::string>& out) {
    // The false turns exceptions off, so broken JSON comes back as a discarded value to test for.
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        out.push_back(error_response(nullptr, kParseError, "the message is not JSON"));
        return;
    }
    if (!message.is_object()) {
        out.push_back(error_response(nullptr, kInvalidRequest, "a message is a JSON object"));
        return;
    }
    auto id_field = message.find("id");
    // The presence of "id" alone makes a request, so an explicit null id is not taken for a
    // notification but refused just below, as is 1.5.
    bool request = id_field != message.end();
    Json id = request ? *id_field : Json();
    if (request && !id.is_number_integer() && !id.is_string()) {
        out.push_back(error_response(nullptr, kInvalidRequest, "an id is a number or a string"));
        return;
    }
    auto method_field = message.find("method");
    if (method_field == message.end()) return;  // a response: this server asks nothing
    if (!method_field->is_string()) {
        if (request)
            out.push_back(error_response(id, kInvalidRequest, "the method is not a string"));
        return;
    }
    const std::string method = method_field->get<std::string>();
    // Absent params read as an empty object, so a handler that needs a field fails in at() like
    // one given incomplete params.
    Json params = message.value("params", Json::object());

    // The order of these tests matters. "exit" comes before the state check so that it works at
    // any time, and a second "initialize" is refused as such even after a shutdown. The last
    // branch is reached only when initialized, since "shutdown" itself has to pass the test above
    // it.
    if (!request) {
        if (method == "exit") {
            exited_ = true;
            return;
        }
        if (!initialized_ || shut_down_) return;
    } else if (method == "initialize" && initialized_) {
        out.push_back(error_response(id, kInvalidRequest, "the server is initialized already"));
        return;
    } else if (!initialized_ && method != "initialize") {
        out.push_back(error_response(id, kServerNotInitialized, "the server is not initialized"));
        return;
    } else if (shut_down_) {
        out.push_back(error_response(id, kInvalidRequest, "the server is shutting down"));
        return;
    }

    const Route* route = nullptr;
    for (const Route& r : ROUTES) {
        if (r.method == method && r.request == request) route = &r;
    }
    if (route == nullptr) {
        // Unknown notifications, "$/cancelRequest" among them, need no answer.
        if (request) out.push_back(error_response(id, kMethodNotFound, "no method " + method));
        return;
    }
    // Json::exception derives from std::exception, so it has to be caught first or bad params
    // would be reported as internal errors. A failing notification is dropped silently, having no
    // id to answer to.
    try {
        Json result = (this->*route->handler)(params, out);
        if (request) out.push_back(response(id, std::move(result)));
    } catch (const Json::exception& e) {
        if (request) out.push_back(error_response(id, kInvalidParams, e.what()));
    } catch (const std::exception& e) {
        if (request) out.push_back(error_response(id, kInternalError, e.what()));
    }
}

Json Server::initialize(const Json&, std::vector<std::string>&) {
    initialized_ = true;
    // Change kind 1 asks for the whole text on each change, and includeText false for saves
    // without text.
    Json sync{{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}};
    Json capabilities{{"positionEncoding", "utf-16"},
                      {"textDocumentSync", sync},
                      {"completionProvider", {{"triggerCharacters", {".", "("}}}},
                      {"hoverProvider", true},
                      {"definitionProvider", true},
                      {"documentSymbolProvider", true}};
    return Json{{"capabilities", capabilities}, {"serverInfo", {{"name", "corv"}}}};
}

// Handlers of notifications return null just to fit the Handler type; handle discards the value.
Json Server::initialized(const Json&, std::vector<std::string>&) {
    return nullptr;
}

Json Server::shutdown(const Json&, std::vector<std::string>&) {
    // This also turns exit_status() to 0. The documents stay in docs_, but handle lets no further
    // message reach them.
    shut_down_ = true;
    return nullptr;
}

void Server::set_text(Document& doc, std::string text) {
    doc.text = std::move(text);
    // Computed from doc.text, not from the parameter, which has been moved from by now. The old
    // spaceships set stays until refresh replaces it.
    doc.starts = line_starts(doc.text);
    doc.analysis.reset();
    doc.published = false;
}

Json Server::did_open(const Json& params, std::vector<std::string>&) {
    const Json& item = params.at("textDocument");
    std::string uri = item.at("uri").get<std::string>();
    // Opening a URI that is already open reuses its entry and replaces the text.
    Document& doc = docs_[uri];
    doc.uri = uri;
    doc.path = path_of_uri(uri);
    doc.version = version_in(item);
    set_text(doc, item.at("text").get<std::string>());
    invalidate_others(doc, true);
    return nullptr;
}

Json Server::did_change(const Json& params, std::vector<std::string>&) {
    Document* doc = document(params);
    if (doc == nullptr) return nullptr;
    // The changes are applied to a copy, so one that throws halfway leaves the document as it was.
    // They go in order, each range counting in the text the previous change produced; hence the
    // line starts are computed anew for each.
    std::string text = doc->text;
    for (const Json& change : params.at("contentChanges")) {
        std::string replacement = change.at("text").get<std::string>();
        auto range = change.find("range");
        if (range == change.end()) {
            text = std::move(replacement);
            continue;
        }
        // The server asks for whole texts; a client that sends ranges anyway
        // is served too.
        std::vector<size_t> starts = line_starts(text);
        size_t from = offset_of(text, starts, position_in(Json{{"position", range->at("start")}}));
        size_t to = offset_of(text, starts, position_in(Json{{"position", range->at("end")}}));
        // Reversed ends would make `to - from` wrap around. In "abcd", a range from 3 to 1 becomes
        // 1 to 3 and replaces "bc".
        if (to < from) std::swap(from, to);
        text.replace(from, to - from, replacement);
    }
    doc->version = version_in(params.at("textDocument"));
    set_text(*doc, std::move(text));
    invalidate_others(*doc, false);
    return nullptr;
}

Json Server::did_close(const Json& params, std::vector<std::string>& out) {
    auto found = docs_.find(uri_in(params));
    if (found == docs_.end()) return nullptr;
    // Moved out before the erase because the path and URI are needed below, and erased before the
    // invalidation so that later analyses no longer see the editor's text.
    Document closed = std::move(found->second);
    docs_.erase(found);
    // Whoever included it now reads its file again.
    invalidate_others(closed, false);
    // publish no longer visits this document, so an empty list is sent here to clear what the
    // editor still shows.
    out.push_back(notification("textDocument/publishDiagnostics",
                               {{"uri", closed.uri}, {"diagnostics", Json::array()}}));
    return nullptr;
}

Json Server::did_save(const Json& params, std::vector<std::string>&) {
    Document* doc = document(params);
    auto text = params.find("text");
    // Clients were told not to send the text, but one that does has it taken as the current text.
    if (doc != nullptr && text != params.end() && text->is_string()) {
        set_text(*doc, text->get<std::string>());
        invalidate_others(*doc, false);
    }
    return nullptr;
}

// The pointer stays good while other documents come and go, since a std::map does not move its
// elements; erasing this document ends it.
Document* Server::document(const Json& params) {
    auto found = docs_.find(uri_in(params));
    return found == docs_.end() ? nullptr : &found->second;
}

void Server::invalidate_others(const Document& doc, bool all) {
    // Canonical, as the entries refresh puts in spaceships are. A document without a path has an
    // empty key and can affect others only through `all`.
    std::string key = doc.path.empty() ? std::string() : canonical(doc.path);
    for (auto& [uri, other] : docs_) {
        if (uri == doc.uri) continue;
        if (all || (!key.empty() && other.spaceships.count(key))) {
            other.analysis.reset();
            other.published = false;
        }
    }
}

void Server::refresh(Document& doc) {
    if (doc.analysis) return;
    // Texts open in the editor stand in for the files on disk, saved or not. The document itself
    // is left out, its text being passed separately, and so are those without a path, which have
    // no file name to be listed under.
    OpenTexts open;
    for (const auto& [uri, other] : docs_) {
        if (!other.path.empty() && uri != doc.uri) open[canonical(other.path)] = other.text;
    }
    doc.analysis = analyze(doc.text, doc.path, open);
    doc.published = false;
    doc.spaceships.clear();
    const SourceMap& sources = doc.analysis->loaded.sources;
    // Source 0 is the document's own text, so counting starts at 1 with what it loaded. If analyze
    // throws, this is not reached and the previous set remains.
    for (uint32_t id = 1; id < sources.size(); ++id)
        doc.spaceships.insert(canonical(sources.path(id)));
}

// Needs a finished analysis, so publish calls refresh first. Severity 1 is the protocol's Error.
Json Server::diagnostics(const Document& doc) const {
    const SourceMap& sources = doc.analysis->loaded.sources;
    Json list = Json::array();
    for (const Problem& p : doc.analysis->problems) {
        Json d{{"range", range_of(doc, sources, p.shown_at)}, {"severity", 1}, {"source", "corv"}};
        Json related = Json::array();
        std::string message = p.message;
        if (p.span.file != 0) {
            // Shown at the include that brought the spaceship in: the message
            // says where it really is, as a run would.
            message += " (" + span_location(p.span, sources) + ")";
            related.push_back(
                {{"location", location_of(doc, sources, p.span)}, {"message", p.message}});
        }
        // A problem inside a spaceship that also has a note gets two related entries, its true
        // place first.
        if (!p.note.empty()) {
            related.push_back(
                {{"location", location_of(doc, sources, p.note_span)}, {"message", p.note}});
        }
        d["message"] = message;
        if (!related.empty()) d["relatedInformation"] = std::move(related);
        list.push_back(std::move(d));
    }
    return list;
}

void Server::publish(std::vector<std::string>& out) {
    for (auto& [uri, doc] : docs_) {
        // An analysis alone is not enough to skip: a request may have refreshed the document,
        // which leaves published false, and its problems still have to go out.
        if (doc.analysis && doc.published) continue;
        try {
            refresh(doc);
        } catch (const std::exception& e) {
            // Nothing to show for a text the analysis could not finish; the
            // next change tries again.
            doc.analysis.reset();
            doc.published = true;
            continue;
        }
        out.push_back(notification(
            "textDocument/publishDiagnostics",
            {{"uri", uri}, {"version", doc.version}, {"diagnostics", diagnostics(doc)}}));
        doc.published = true;
    }
}

Json Server::answer(const Json& params, std::vector<std::string>&, Json (*feature)(const Query&)) {
    Document* doc = document(params);
    if (doc == nullptr) return nullptr;
    // A request can arrive in the middle of a burst, before publish has run, so the analysis may
    // be out of date here.
    refresh(*doc);
    size_t offset = offset_of(doc->text, doc->starts, position_in(params));
    // Unlike the map in refresh, this one includes the document itself.
    OpenTexts open;
    for (const auto& [uri, other] : docs_) {
        if (!other.path.empty()) open[canonical(other.path)] = other.text;
    }
    return feature(Query{*doc, *doc->analysis, open, offset});
}

Json Server::on_completion(const Json& params, std::vector<std::string>& out) {
    Json list = answer(params, out, completion);
    // A document that is not open gives null, turned here into an empty list of the usual shape.
    return list.is_null() ? Json{{"isIncomplete", false}, {"items", Json::array()}} : list;
}

Json Server::on_hover(const Json& params, std::vector<std::string>& out) {
    return answer(params, out, hover);
}

Json Server::on_definition(const Json& params, std::vector<std::string>& out) {
    return answer(params, out, definition);
}

// Does not go through answer, which would demand a "position" that this request does not carry.
Json Server::on_document_symbol(const Json& params, std::vector<std::string>&) {
    Document* doc = document(params);
    if (doc == nullptr) return Json::array();
    refresh(*doc);
    return document_symbols(*doc, *doc->analysis);
}

}  // namespace corvantis
