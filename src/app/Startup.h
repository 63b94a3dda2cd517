#pragma once

#include <QString>

// Registers every embedded font file below ":/Fonts/Fonts/", the static Montserrat faces first, and
// offers Verdana and Segoe UI through DejaVu Sans, since neither file ships with the program.
void registerEmbeddedFonts();

// The two halves of the above: the program's own Montserrat faces, which its windows need before
// they first paint, and the families offered for contents, which can follow once a window is up.
void registerInterfaceFonts();
void registerContentFonts();

// Clears the default web profile's cache and cookies and sets its attributes and user agent.
void configureDefaultWebProfile();
