#pragma once

// A core dump holds the whole memory of the program, passwords included, in clear. Once the program holds
// one it writes none, for the rest of the run, and other processes of the user cannot read its memory
// (as password managers do). The crash log's call stack is made inside the process, so it stays.
void keepSecretsOutOfCoreDumps();
// False once the call above has taken effect.
bool coreDumpsAllowed();
