#pragma once

#include <QString>

// Registers every embedded font file below ":/Fonts/Fonts/", the static Montserrat faces first, and
// offers Verdana through DejaVu Sans, since no Verdana file ships with the program.
void registerEmbeddedFonts();

// Clears the default web profile's cache and cookies and sets its attributes and user agent.
void configureDefaultWebProfile();
