#pragma once
// A log that keeps its lines in memory, as a file log would write them.

#include "Addons/DbAuditor/Logs.h"

#include <string>
#include <vector>

class TMemoryLog : public TLog {
public:
    std::vector<std::string> Lines;
    int Opens = 0;

    void Clear() override { Lines.clear(); }

protected:
    void Open() override { ++Opens; }
    void Write(int level, const std::string& text) override {
        if (std::string line = LogLine(level, text); !line.empty()) Lines.push_back(line);
    }
};
