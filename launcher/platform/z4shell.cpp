#include "z4shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace lauvika {

namespace {

// The shell's code for a file that cannot be reached.
int MissingCode(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kShellPathNotFound;
    return kShellFileNotFound;
}

int ExecErrorCode(int error) {
    switch (error) {
        case ENOENT:
            return kShellFileNotFound;
        case ENOTDIR:
            return kShellPathNotFound;
        case EACCES:
        case EPERM:
            return kShellAccessDenied;
        case E2BIG:
            return kShellArgumentsTooLong;
        default:
            return kShellBadExecutable;
    }
}

std::vector<char*> Argv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// In a child: standard input of a started program, which never reads the
// dialog's keys.
void InputFromNull() {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) {
        ::dup2(null, 0);
        if (null != 0) ::close(null);
    }
}

// Starts a program detached (the launcher does not wait for it), looked up
// in PATH when search is set; 0 once it runs, or the errno of a failed start.
int StartDetached(std::vector<std::string> words, const std::string& directory, bool search) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return error;
    }
    if (child == 0) {
        // The grandchild runs the program; the child ends at once, so the
        // program belongs to the system and never stays a zombie of ours.
        ::close(fds[0]);
        const pid_t grandchild = ::fork();
        if (grandchild > 0) _exit(0);
        int error = grandchild < 0 ? errno : 0;
        if (error == 0 && !directory.empty() && ::chdir(directory.c_str()) != 0) error = errno;
        if (error == 0) {
            InputFromNull();
            std::vector<char*> argv = Argv(words);
            if (search) {
                ::execvp(argv[0], argv.data());
            } else {
                ::execv(argv[0], argv.data());
            }
            error = errno;
        }
        (void)!::write(fds[1], &error, sizeof error);
        _exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n = 0;
    while ((n = ::read(fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Hands the document to the opener without waiting for it; true once the
// opener runs.
bool StartOpener(const std::string& file, const std::string& directory) {
    const char* configured = std::getenv("LAUVIKA_OPENER");
    std::vector<std::string> words = {
        configured != nullptr && *configured != '\0' ? configured : "xdg-open", file};
    return StartDetached(std::move(words), directory, true) == 0;
}

}  // namespace

std::vector<std::string> z4splitcommandline(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

int z4shellexecute(const ShellRequest& request) {
    struct stat st {};
    if (::stat(request.file.c_str(), &st) != 0) {
        return errno == ENOENT    ? MissingCode(request.file)
               : errno == ENOTDIR ? kShellPathNotFound
               : errno == EACCES  ? kShellAccessDenied
                                  : kShellFileNotFound;
    }
    if (!request.directory.empty()) {
        struct stat dir {};
        if (::stat(request.directory.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
            return kShellPathNotFound;
        }
    }
    if (request.program && S_ISREG(st.st_mode) && ::access(request.file.c_str(), X_OK) == 0) {
        std::vector<std::string> words = z4splitcommandline(request.parameters);
        words.insert(words.begin(), request.file);
        const int error = StartDetached(std::move(words), request.directory, false);
        return error == 0 ? kShellSuccess : ExecErrorCode(error);
    }
    return StartOpener(request.file, request.directory) ? kShellSuccess : kShellNoAssociation;
}

void z4messagebox(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace lauvika
