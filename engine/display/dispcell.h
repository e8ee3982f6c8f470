// The display cell that show, adddata and setgopt address, checked the same way.
#pragma once

#include "zbltypes.h"

namespace zbl {

class ZblObject;
class ZJprotocol;
class CommandArgs;

// The messages of one command after its prefix (1011 each); rowFirst: the
// row range is checked before the column argument is looked at.
struct CellTexts {
    const char* display;
    const char* row;
    const char* column;
    const char* rowRange;
    const char* columnRange;
    bool rowFirst = false;
};

struct Cell {
    zbllong id = 0;
    zbllong row = 0;
    zbllong column = 0;
    const char* name = nullptr;  // the display argument's name, "_tmp" without one
};

// Reads and checks the cell of arguments 0..2; false with the error recorded
// as "<prefix>: <text>".
bool CheckCell(CommandArgs& args, const CellTexts& texts, Cell& cell);

// The process's protocol object, or null when the engine has none.
ZJprotocol* Protocol();

}  // namespace zbl
