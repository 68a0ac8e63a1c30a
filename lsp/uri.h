// Documents are named by URIs; the loader and the messages name files by path.
#pragma once

#include <string>

namespace corvantis {

// The path of a "file:" URI, percent-escapes decoded; "" for any other URI,
// whose text then has no file (its includes are looked up from the working
// directory, as for a prompt line).
std::string path_of_uri(const std::string& uri);

// The "file:" URI of a path; a relative path is taken from the working directory.
std::string uri_of_path(const std::string& path);

}  // namespace corvantis
