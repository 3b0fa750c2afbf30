// Stands in for the runtime program when a test needs the exact argument vector it was given:
// writes argv[1..], each followed by a NUL, to the file named by $KTW_ARGV_OUT (under a
// temporary name first, so a reader never sees half of it) and ends with 0, without speaking
// the conversation.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("KTW_ARGV_OUT");
  if (!out || !*out) return 2;
  std::string text;
  for (int i = 1; i < argc; ++i) {
    text += argv[i];
    text += '\0';
  }
  const std::string part = std::string(out) + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return 3;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  return ok && std::rename(part.c_str(), out) == 0 ? 0 : 4;
}
