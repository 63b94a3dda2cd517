#pragma once

#include <QString>

// The calling thread's call stack, one line per frame: "name - 0xstart" when the frame's symbol is
// known, else "0xpc". Symbols come from the dynamic symbol table, so the program links with -rdynamic.
QString stackTraceText();
