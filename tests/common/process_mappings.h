#pragma once
// The mappings of this process as /proc/self/smaps lists them, for tests that
// look at how memory is mapped and advised or which libraries are loaded. Walks the file line by line and
// keeps no list: tests of heap growth call it between allocations.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

// aVisit(Lo, Hi, Header, Flags) for each mapping: its range, its range line
// (rights, path or "[heap]"), and its VmFlags words, each with a space
// before and after.
template<class TVisit> void ForEachProcessMapping(TVisit&& aVisit)
{
    std::ifstream Smaps("/proc/self/smaps");
    std::string Line, Header;
    std::uintptr_t Lo = 0, Hi = 0;
    while (std::getline(Smaps, Line)) {
        std::uintptr_t L = 0, H = 0;
        char Dash = 0;
        std::istringstream Head(Line);
        if (Head >> std::hex >> L >> Dash >> H && Dash == '-') {
            Lo = L;
            Hi = H;
            Header = Line;
            continue;
        }
        if (Line.rfind("VmFlags:", 0) == 0)
            aVisit(Lo, Hi, Header, Line.substr(8) + " ");
    }
}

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
