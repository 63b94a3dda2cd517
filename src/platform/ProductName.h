#pragma once

#include <QLatin1String>

// The program's name as the user reads it: window and message titles, and the texts that name it.
inline constexpr QLatin1String kProductName("Quillet");
