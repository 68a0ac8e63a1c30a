// The analysis looks at every token position, so a path counts wherever it
// appears, inside longer expressions too. Lexing stops at its first error
// token; the report then covers the tokens before it and says where it stopped.
#include "front/analyze.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "front/lexer.h"

namespace corvantis {

namespace {

constexpr size_t kChunk = 65536;

// The whole file, or false when it cannot be opened or read to its end.
bool read_whole(const std::string& path, std::string& out) {
    // A name holding a NUL byte would open a different, shorter name.
    if (path.find('\0') != std::string::npos) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // Only a regular file has an end: a device such as /dev/zero would be read
    // until memory ran out, and a pipe could keep the read waiting forever.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        size_t have = out.size();
        out.resize(have + kChunk);
        ssize_t got = ::read(fd, out.data() + have, kChunk);
        if (got < 0 && errno == EINTR) {
            out.resize(have);
            continue;
        }
        out.resize(have + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got < 0) ok = false;
        if (got <= 0) break;
    }
    ::close(fd);
    return ok;
}

class TokenWalk {
  public:
    explicit TokenWalk(const std::vector<Token>& tokens) : tokens(tokens) {}

    bool word(size_t i, std::string_view text = {}) const {
        return i < tokens.size() && tokens[i].kind == TokenKind::Word &&
               (text.empty() || tokens[i].text == text);
    }
    bool punct(size_t i, std::string_view text) const {
        return i < tokens.size() && tokens[i].kind == TokenKind::Punct && tokens[i].text == text;
    }
    // corvantis . <member>
    bool path(size_t i, std::string_view member) const {
        return word(i, "corvantis") && punct(i + 1, ".") && word(i + 2, member);
    }
    // ( corvantis )
    bool root_argument(size_t i) const {
        return punct(i, "(") && word(i + 1, "corvantis") && punct(i + 2, ")");
    }
    // corvantis . <family> . <word>
    bool family_path(size_t i, std::string_view family) const {
        return path(i, family) && punct(i + 3, ".") && word(i + 4);
    }

    // Whether a declared name follows a type path ending before `at`: a word,
    // after a balanced type-argument list when one opens here.
    bool declares_a_name(size_t at) const {
        if (punct(at, "<")) {
            int level = 0;
            for (size_t j = at; j < tokens.size(); ++j) {
                if (punct(j, "<")) ++level;
                if (punct(j, ">") && --level == 0) {
                    at = j + 1;
                    break;
                }
            }
        }
        return word(at);
    }

  private:
    const std::vector<Token>& tokens;
};

const char* flag(bool set) {
    return set ? "TRUE" : "FALSE";
}

}  // namespace

std::string analyze_spaceship(const std::string& path, std::string& error) {
    error.clear();
    std::string bytes;
    if (!read_whole(path, bytes)) {
        error = "cannot read";
        return {};
    }
    const std::vector<Token> tokens = lex(std::string_view(bytes));
    const TokenWalk walk(tokens);
    bool includes_runtime = false;
    bool has_main = false;
    bool returns_runtime = false;
    size_t spacesuits = 0;
    size_t statements = 0;
    size_t variables = 0;
    std::string note;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.kind == TokenKind::Error) {
            note = "lexing stopped at line " + std::to_string(token.line) + " -- " + token.text;
            break;
        }
        if (walk.path(i, "include") && walk.root_argument(i + 3)) includes_runtime = true;
        if (walk.path(i, "main")) has_main = true;
        if (walk.path(i, "return") && walk.root_argument(i + 3)) returns_runtime = true;
        if (walk.path(i, "spacesuit")) ++spacesuits;
        if (walk.family_path(i, "statement")) ++statements;
        if (walk.family_path(i, "variable") && walk.declares_a_name(i + 5)) variables += 1;
        if (walk.family_path(i, "container") && walk.declares_a_name(i + 5)) variables += 2;
    }
    std::string report = "file: " + path + "\n";
    report += std::string("has_corvantis_include_corvantis: ") + flag(includes_runtime) + "\n";
    report += std::string("has_corvantis_main: ") + flag(has_main) + "\n";
    report += std::string("has_corvantis_return_corvantis: ") + flag(returns_runtime) + "\n";
    report += "spacesuits: " + std::to_string(spacesuits) + "\n";
    report += "statements: " + std::to_string(statements) + "\n";
    report += "variables: " + std::to_string(variables) + "\n";
    if (!note.empty()) report += "note: " + note + "\n";
    return report;
}

}  // namespace corvantis
