#include "runtime/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#ifndef CORVANTIS_LIB_DIR
#define CORVANTIS_LIB_DIR ""
#endif

namespace corvantis {

namespace {

bool is_directory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

const char* library_path_source_text(LibraryPathSource source) {
    switch (source) {
        case LibraryPathSource::None:
            return "nothing \u2014 no candidate exists";
        case LibraryPathSource::Environment:
            return "$CORVANTIS_PATH (development override)";
        case LibraryPathSource::Alongside:
            return "alongside the binary (relocatable install)";
        case LibraryPathSource::CompiledIn:
            return "compiled-in CORVANTIS_LIB_DIR (packaged install)";
    }
    return "";
}

std::string library_path(LibraryPathSource* source) {
    auto found = [source](LibraryPathSource s, std::string dir) {
        if (source) *source = s;
        return dir;
    };
    if (const char* env = std::getenv("CORVANTIS_PATH"); env && *env && is_directory(env)) {
        return found(LibraryPathSource::Environment, env);
    }
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n >= 1 && n <= 4095) {
        std::string exe(buf, static_cast<size_t>(n));
        size_t slash = exe.rfind('/');
        if (slash != std::string::npos) {
            exe.resize(slash);
            slash = exe.rfind('/');
            if (slash != std::string::npos) {
                exe.resize(slash);
                if (!exe.empty()) {
                    std::string candidate = exe + "/share/corvantis/lib";
                    if (is_directory(candidate)) {
                        return found(LibraryPathSource::Alongside, candidate);
                    }
                }
            }
        }
    }
    if (is_directory(CORVANTIS_LIB_DIR)) {
        return found(LibraryPathSource::CompiledIn, CORVANTIS_LIB_DIR);
    }
    return found(LibraryPathSource::None, "");
}

}  // namespace corvantis
