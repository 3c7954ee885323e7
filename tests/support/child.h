#pragma once
// Runs a piece of the program in a forked child: a whole run needs fresh globals, and the
// out-of-memory paths end the process. Standard output, standard error and a data channel
// come back as strings.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    bool exited = false;  // ended by exit/_exit rather than a signal
    int status = -1;      // exit status when exited
    std::string out, err, data;
};

inline std::string read_whole(FILE* file) {
    std::string text;
    std::rewind(file);
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    std::fclose(file);
    return text;
}

// body receives a FILE* for the data channel and returns the exit status.
inline ChildResult run_in_child(const std::function<int(FILE* data)>& body) {
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    FILE* data = std::tmpfile();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        const int status = body(data);
        std::fflush(nullptr);
        _exit(status);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ChildResult result;
    result.exited = WIFEXITED(wstatus);
    result.status = result.exited ? WEXITSTATUS(wstatus) : -1;
    result.out = read_whole(out);
    result.err = read_whole(err);
    result.data = read_whole(data);
    return result;
}

// Runs a program with arguments (no shell) and collects what it printed.
inline ChildResult run_program(const std::vector<std::string>& argv, const std::string& cwd = "") {
    return run_in_child([&](FILE*) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) return 126;
        execv(args[0], args.data());
        return 127;
    });
}

// Runs the program on a terminal (standard output and error both), returning all it printed.
inline std::string run_on_terminal(const std::vector<std::string>& argv, int& status) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    std::string text;
    char chunk[4096];
    // Read until the child has gone and the terminal is closed (EIO on Linux).
    for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return text;
}
