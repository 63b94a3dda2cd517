#pragma once

class Project;

// Takes the entry out of its list of siblings and puts it into the list of parentId (-1: the top level)
// at index (clamped to the list; the entry itself not counted), then numbers both lists 1..n in the
// index. False, with nothing changed, when the entry is missing, a group would go into a group, or
// parentId is neither -1 nor a group.
bool moveLibraryEntry(Project *project, int id, int parentId, int index);

// The index of entry id among the children of parentId (-1: top level), in list order; -1 when absent.
int libraryEntryIndex(const Project *project, int id, int parentId);
