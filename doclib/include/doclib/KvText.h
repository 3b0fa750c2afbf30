// Text, path and sort helpers shared by the document library and the runtime library. Paths
// are system texts; both "\" and "/" count as separators.
#pragma once
#include <cstddef>

// Removes every trailing `c` in place; returns the new length (0 for an empty text).
int StripTrailingChar(char* text, char c);
// The part after the last separator, else after the last ":", else the whole path.
const char* GetFileNamePart(const char* path);
char* GetFileNamePart(char* path);
// The last "." when it lies in the last component, else the terminating NUL.
const char* FindExtension(const char* path);
char* FindExtension(char* path);
// Copies count bytes, correct for overlapping ranges.
void MoveBytes(void* destination, const void* source, size_t count);
// Shell sort of text pointers in place (gap count/2, halved; swaps while compare > 0).
// Not stable.
void SortTexts(char** texts, int count, int (*compare)(const char*, const char*));
