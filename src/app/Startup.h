#pragma once

#include <QString>

// Registers every embedded font file below ":/Fonts/Fonts/", the static Montserrat faces first, and
// offers Verdana and Segoe UI through DejaVu Sans, since neither file ships with the program.
void registerEmbeddedFonts();

// Clears the default web profile's cache and cookies and sets its attributes and user agent.
void configureDefaultWebProfile();
