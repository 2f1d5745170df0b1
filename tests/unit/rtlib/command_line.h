// A talma command line for the tests of start-up: while it lives, WinArgc
// and WinArgv hold "talma" and the given arguments.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rt_start.h"

namespace rttest {

class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> args)
        : args_(std::move(args))
    {
        args_.insert(args_.begin(), "talma");
        for (std::string& a : args_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        WinArgc = static_cast<int>(args_.size());
        WinArgv = argv_.data();
    }
    ~CommandLine()
    {
        WinArgc = 0;
        WinArgv = nullptr;
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

private:
    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

} // namespace rttest
