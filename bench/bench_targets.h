#pragma once
// The targets a benchmark holds: each figure is checked against its bound as
// it is measured, and Finish prints every figure with its target on one last
// line and gives the exit code (1 when any target is missed or any figure
// could not be measured).
#include <cstdio>
#include <string>

class TBenchTargets
{
public:
    // aFigure at most aBound.
    void AtMost(const std::string& aName, double aFigure, double aBound, const char* aUnit = "")
    {
        Check(aName, aFigure, aFigure <= aBound, "<=", aBound, aUnit);
    }
    // aFigure at least aBound.
    void AtLeast(const std::string& aName, double aFigure, double aBound, const char* aUnit = "")
    {
        Check(aName, aFigure, aFigure >= aBound, ">=", aBound, aUnit);
    }
    // aFigure strictly below aBound.
    void Below(const std::string& aName, double aFigure, double aBound, const char* aUnit = "")
    {
        Check(aName, aFigure, aFigure < aBound, "<", aBound, aUnit);
    }
    // A figure that could not be measured (the work did not happen).
    void Failed(const std::string& aName, const std::string& aWhy)
    {
        fMissed = true;
        Append(aName + ": FAILED (" + aWhy + ")");
    }
    bool Met() const { return !fMissed; }

    // The last line, and the exit code.
    int Finish()
    {
        if (fLine.empty())
            Failed("benchmark", "no figure measured");
        std::printf("%s: %s\n", fMissed ? "TARGET MISSED" : "target met", fLine.c_str());
        std::fflush(stdout);
        return fMissed ? 1 : 0;
    }

private:
    void Check(const std::string& aName, double aFigure, bool aMet, const char* aRelation, double aBound,
               const char* aUnit)
    {
        char text[256];
        std::snprintf(text, sizeof text, "%s %.3g%s (target %s %.3g%s) %s", aName.c_str(), aFigure, aUnit, aRelation,
                      aBound, aUnit, aMet ? "met" : "MISSED");
        if (!aMet)
            fMissed = true;
        Append(text);
    }
    void Append(const std::string& aText)
    {
        if (!fLine.empty())
            fLine += "; ";
        fLine += aText;
    }

    std::string fLine;
    bool fMissed = false;
};
