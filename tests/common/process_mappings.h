#pragma once
// The mappings of this process as /proc/self/maps lists them, for tests that
// look at which libraries are loaded.
#include <fstream>
#include <string>

// A library whose file name contains aName is mapped into this process.
inline bool LibraryMapped(const char* aName)
{
    std::ifstream Maps("/proc/self/maps");
    std::string Line;
    while (std::getline(Maps, Line))
        if (Line.find(aName) != std::string::npos)
            return true;
    return false;
}
