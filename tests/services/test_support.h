// Small tools the services tests share: private folders, files, and child processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace services_test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool ReadWholeFile(const std::string& path, std::string* contents);
void WriteWholeFile(const std::string& path, const std::string& contents);
bool Exists(const std::string& path);
std::vector<std::string> ListFolder(const std::string& path);  // names, sorted

// A child process with its standard output (and optionally input) on pipes.
class Child {
public:
    // argv[0] is the program; extraEnv holds NAME=VALUE entries set for the child only.
    Child(const std::vector<std::string>& argv, bool pipeInput = false, const std::vector<std::string>& extraEnv = {});
    ~Child();  // kills and reaps a child that still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    // Reads output until `text` has appeared or the output ends; true when it appeared. Waits
    // at most timeoutMs (a bound against hanging, not a measured time).
    bool WaitForOutput(const std::string& text, int timeoutMs = 20000);
    bool WaitForOccurrences(const std::string& text, size_t count, int timeoutMs = 20000);
    const std::string& Output() const { return output_; }
    // Takes in what output arrives within timeoutMs; false once the output has ended.
    bool ReadFor(int timeoutMs) { return ReadSome(timeoutMs); }
    void CloseInput();
    void Write(const std::string& data);
    // Waits for the child to end, reading the rest of its output; the exit status, or -1
    // when it was killed by a signal.
    int Wait();
    bool Running();
    void Kill(int signal);

private:
    bool ReadSome(int timeoutMs);
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string output_;
    bool reaped_ = false;
    int status_ = 0;
};

// Runs a program to its end; its exit status and output.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr, const std::vector<std::string>& extraEnv = {});

}  // namespace services_test
