// The methods of a file value. A file is a reference kind: every copy shares
// one FileHandle, so closing through one copy closes them all, and the last
// holder's destructor closes a file nobody closed.
//
// A failed read is a runtime error, but a failed write only answers false and
// keeps the reason in error(): a program that writes can check each result
// and go on, while a read has no result to give.
#include <unistd.h>
#include <cerrno>
#include <string>

#include "eval/method_table.h"
#include "front/corvantis_string.h"
#include "runtime/system.h"

namespace corvantis {

namespace {

constexpr size_t kReadChunk = 65536;

FileHandle& file_of(const ValueRef& v) {
    return **std::get_if<std::shared_ptr<FileHandle>>(v.get());
}

// "<what>: <path>", then ": <reason>" when the file remembers a failure.
std::string closed_message(std::string_view what, const FileHandle& file) {
    std::string out(what);
    out.append(" ").append(file.path);
    if (int error = file.error.load()) out.append(": ").append(system_text(error));
    return out;
}

ValueRef file_ok(MethodCall& c) {
    return bool_value(file_of(c.self).fd.load() >= 0);
}

ValueRef file_path(MethodCall& c) {
    return pooled(make_string(encode_raw(file_of(c.self).path)));
}

ValueRef file_error(MethodCall& c) {
    int error = file_of(c.self).error.load();
    return pooled(make_string(error ? encode_raw(system_text(error)) : std::u16string()));
}

ValueRef file_read(MethodCall& c) {
    FileHandle& file = file_of(c.self);
    int fd = file.fd.load();
    if (fd < 0) {
        c.ev.fail(c.span, closed_message("cannot read from a closed file:", file));
        return {};
    }
    std::string bytes;
    std::string chunk(kReadChunk, '\0');
    for (;;) {
        ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            file.error.store(error);
            c.ev.fail(c.span, "cannot read " + file.path + ": " + system_text(error));
            return {};
        }
        if (got == 0) break;
        bytes.append(chunk.data(), static_cast<size_t>(got));
    }
    return pooled(make_string(encode_raw(bytes)));
}

ValueRef file_write(MethodCall& c) {
    FileHandle& file = file_of(c.self);
    int fd = file.fd.load();
    if (fd < 0) {
        c.ev.fail(c.span, closed_message("cannot write to a closed file:", file));
        return {};
    }
    std::string bytes = decode(**std::get_if<StringBody>(c.args[0].get()));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            file.error.store(errno);
            return bool_value(false);
        }
        done += static_cast<size_t>(put);
    }
    return bool_value(true);
}

ValueRef file_close(MethodCall& c) {
    FileHandle& file = file_of(c.self);
    int fd = file.fd.exchange(-1);
    if (fd < 0) return bool_value(true);
    // Not retried on EINTR: on Linux the descriptor is released either way,
    // and a second close could hit a descriptor opened meanwhile.
    if (::close(fd) == 0) return bool_value(true);
    file.error.store(errno);
    return bool_value(false);
}

const MethodRow FILE_METHODS[] = {
    {"ok", 0, ArgKind::Any, file_ok},          {"path", 0, ArgKind::Any, file_path},
    {"error", 0, ArgKind::Any, file_error},    {"read", 0, ArgKind::Any, file_read},
    {"write", 1, ArgKind::String, file_write}, {"close", 0, ArgKind::Any, file_close},
};

}  // namespace

std::span<const MethodRow> file_methods() {
    return FILE_METHODS;
}

}  // namespace corvantis
