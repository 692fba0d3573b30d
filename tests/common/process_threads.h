#pragma once
// The threads of this process as /proc/self/task lists them, for tests of
// helper threads that must exist only while their work runs.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// How many threads of this process carry the name aName.
inline int ThreadsNamed(const std::string& aName)
{
    int Count = 0;
    std::error_code Error;
    for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task", Error)) {
        std::ifstream Comm(Task.path() / "comm");
        std::string Name;
        if (std::getline(Comm, Name) && Name == aName)
            ++Count;
    }
    return Count;
}

// Waits up to two seconds until aCount threads carry the name aName: a
// joined thread leaves the list a moment after its join returns.
inline bool ThreadsNamedBecome(const std::string& aName, int aCount)
{
    for (int Tries = 0; Tries < 200; ++Tries) {
        if (ThreadsNamed(aName) == aCount)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ThreadsNamed(aName) == aCount;
}
