#pragma once

#include <QString>

// Registers every embedded font file below ":/Fonts/Fonts/", the static Montserrat faces first, and
// offers Verdana and Segoe UI through DejaVu Sans, since neither file ships with the program.
void registerEmbeddedFonts();

// The two halves of the above: the program's own Montserrat faces, which its windows need before
// they first paint, and the families offered for contents, which can follow once a window is up.
void registerInterfaceFonts();
void registerContentFonts();

// The GL context that the web engine shares with the windows. Creating it loads the GL driver, which
// the first window can do without: reserveSharedGlContext(), called before the application object is
// made, keeps the application and the web engine from creating it then, and createSharedGlContext()
// creates it before the web engine starts. Without a reservation the latter does nothing.
void reserveSharedGlContext();
void createSharedGlContext();

// Clears the default web profile's cache and cookies and sets its attributes and user agent.
void configureDefaultWebProfile();
