#pragma once

#include <string>

// The build's version: the one the engine is told in the phone information
// and the one About shows for each of the program's files.
inline constexpr int kWinTSVersion[4] = {1, 0, 0, 0};

// "1.0.0.0".
inline std::string WinTSVersionText()
{
    return std::to_string(kWinTSVersion[0]) + "." + std::to_string(kWinTSVersion[1]) + "."
        + std::to_string(kWinTSVersion[2]) + "." + std::to_string(kWinTSVersion[3]);
}
