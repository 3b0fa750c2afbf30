// Text, path and sort helpers.
#include <cstring>

#include "doclib/KvText.h"

namespace {
bool IsSep(char c) { return c == '\\' || c == '/'; }
}  // namespace

int StripTrailingChar(char* text, char c) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == c) text[--n] = 0;
  return static_cast<int>(n);
}

const char* GetFileNamePart(const char* path) {
  const char* lastSep = nullptr;
  const char* lastColon = nullptr;
  for (const char* p = path; *p; ++p) {
    if (IsSep(*p))
      lastSep = p;
    else if (*p == ':')
      lastColon = p;
  }
  // A separator wins even over a later colon: "a/b:c" gives "b:c", "C:f.rpt" gives "f.rpt", and
  // "dir/" gives the empty text at its end.
  if (lastSep) return lastSep + 1;
  if (lastColon) return lastColon + 1;
  return path;
}

char* GetFileNamePart(char* path) {
  // The cast selects the const overload; without it the function would call itself.
  return const_cast<char*>(GetFileNamePart(static_cast<const char*>(path)));
}

// Dots in directory names do not count. "a.tar.gz" gives ".gz", and "a.b/c" gives the terminating
// NUL, so the result is not null.
const char* FindExtension(const char* path) {
  const char* dot = nullptr;
  const char* p = path;
  for (; *p; ++p) {
    if (IsSep(*p))
      dot = nullptr;
    else if (*p == '.')
      dot = p;
  }
  return dot ? dot : p;
}

char* FindExtension(char* path) {
  return const_cast<char*>(FindExtension(static_cast<const char*>(path)));
}

void MoveBytes(void* destination, const void* source, size_t count) {
  if (destination == source || count == 0) return;
  std::memmove(destination, source, count);
}

void SortTexts(char** texts, int count, int (*compare)(const char*, const char*)) {
  if (count < 2) return;
  // A Shell sort that moves only the pointers. Five texts are sorted with gaps 2 and 1; the last
  // pass is a plain insertion sort and settles the order. Equal texts may change places.
  for (int gap = count / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < count; ++i) {
      for (int j = i - gap; j >= 0 && compare(texts[j], texts[j + gap]) > 0; j -= gap) {
        char* t = texts[j];
        texts[j] = texts[j + gap];
        texts[j + gap] = t;
      }
    }
  }
}
