// The shared library's export table: exactly the listed names, ordinals in their order, and a
// plain C caller that binds by ordinal.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ktrpt32.h"
#include "runtime/api/exports.h"

// Compares several views of one export list: the symbols in the built file, the runtime's own
// table, and the ordinal lookup that C callers use. DynamicExports reads the ELF file directly, so
// it sees what the linker really exported and not what the table claims. The ordinal tests need no
// loading, while the unload test opens the library with dlopen and reaches its functions through
// ordinal, name and dlsym. An ordinal is the 1-based position in the table, and callers bind to
// it, so moving an entry breaks them.
extern "C" int ktw_c_binding_check(const char* path, char* why, size_t whySize);

namespace {

// Defined global symbols of an ELF64 shared object's dynamic symbol table.
std::set<std::string> DynamicExports(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> out;
  // An unreadable or short file gives an empty set, which then fails the comparison with the
  // listed names.
  if (file.size() < sizeof(Elf64_Ehdr)) return out;
  Elf64_Ehdr eh;
  // Copied out instead of cast, because the byte buffer promises no alignment for the ELF
  // structures.
  std::memcpy(&eh, file.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
    return out;
  auto section = [&](size_t i) {
    Elf64_Shdr sh{};
    size_t off = eh.e_shoff + i * eh.e_shentsize;
    // A header that would reach past the end of the file stays zeroed. Its type is then SHT_NULL,
    // so the loop below skips it.
    if (off + sizeof sh <= file.size()) std::memcpy(&sh, file.data() + off, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol table, sh_link is the index of the section holding its names.
    Elf64_Shdr strtab = section(sh.sh_link);
    // Bounded by the section and by the file, since the section's size is itself read from the
    // file.
    for (size_t off = sh.sh_offset; off + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size &&
                                    off + sizeof(Elf64_Sym) <= file.size();
         off += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, file.data() + off, sizeof sym);
      int bind = ELF64_ST_BIND(sym.st_info);
      // Undefined entries are imports. Weak definitions count as exports too, because dlsym finds
      // them like global ones.
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      size_t name = strtab.sh_offset + sym.st_name;
      if (name < file.size())
        out.insert(
            std::string(file.data() + name, strnlen(file.data() + name, file.size() - name)));
    }
  }
  return out;
}

std::string Lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

TEST(ExportLibrary, ExportsExactlyTheListedNames) {
  std::set<std::string> listed;
  for (const auto& e : ktw::rt::ExportTable()) listed.insert(e.name);
  // The set drops duplicates, so a name listed twice would also show here, as 101.
  ASSERT_EQ(listed.size(), 102u);
  // Set equality works both ways: an extra exported symbol fails just as a missing one does.
  EXPECT_EQ(DynamicExports(KTRPT32_PATH), listed);
}

TEST(ExportLibrary, OrdinalsFollowTheListAndTheAlphabet) {
  auto table = ktw::rt::ExportTable();
  ASSERT_EQ(table.size(), 102u);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].ordinal, static_cast<int32_t>(i + 1));
    EXPECT_STREQ(ktw::rt::ExportNameOfOrdinal(table[i].ordinal), table[i].name);
    EXPECT_STREQ(ktrpt32_name_of_ordinal(table[i].ordinal), table[i].name);
  }
  // 1-92: case-insensitive alphabetical order; 93-98 the table functions.
  for (size_t i = 1; i < 92; ++i)
    EXPECT_LT(Lower(table[i - 1].name), Lower(table[i].name)) << table[i].name;
  // Indexes 92 to 97 are ordinals 93 to 98. rfind with position 0 can match only at the start,
  // which makes it a prefix test.
  for (size_t i = 92; i < 98; ++i) EXPECT_EQ(std::string(table[i].name).rfind("tab", 0), 0u);
  EXPECT_STREQ(ktw::rt::ExportNameOfOrdinal(71), "setPrinter");
  EXPECT_STREQ(ktw::rt::ExportNameOfOrdinal(99), "getAPIVersion");
  // 103 is the first number past the 102 entries.
  for (int bad : {0, -1, 103}) {
    EXPECT_EQ(ktw::rt::ExportNameOfOrdinal(bad), nullptr);
    EXPECT_EQ(ktrpt32_name_of_ordinal(bad), nullptr);
  }
}

// Past the alphabetical block the order is neither alphabetical nor derivable: the table
// functions and the four appended ones keep the numbers callers have bound.
TEST(ExportLibrary, TableAndAppendedFunctionsKeepTheirOrdinals) {
  const char* const tail[] = {"tabChooseTable",      "tabFreeHandle",      "tabGetFirstFieldInfo",
                              "tabGetNextFieldInfo", "tabGetErrorInfo",    "tabResetErrorInfo",
                              "getAPIVersion",       "writeRuntimeRecord", "setLiveMode",
                              "setLanguageID"};
  for (int32_t i = 0; i < 10; ++i) {
    // i = 0 is ordinal 93, tabChooseTable; i = 6 is 99, getAPIVersion; i = 9 is 102,
    // setLanguageID.
    EXPECT_STREQ(ktw::rt::ExportNameOfOrdinal(93 + i), tail[i]);
    EXPECT_STREQ(ktrpt32_name_of_ordinal(93 + i), tail[i]);
  }
}

// Unloading the library with handles still open ends them (a failed creation's holder
// included), and loading it again starts from a clean table.
TEST(ExportLibrary, UnloadWithOpenHandlesAndLoadAgain) {
  // The second round repeats the same expectations, so anything that survived the first unload
  // would show.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    void* lib = dlopen(KTRPT32_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto bind = [lib](int ordinal) { return dlsym(lib, ktrpt32_name_of_ordinal(ordinal)); };
    auto newHandle =
        reinterpret_cast<ktrpt32_getNewReportHandle_fn>(bind(KTRPT32_ORD_getNewReportHandle));
    auto errorInfo = reinterpret_cast<ktrpt32_getErrorInfo_fn>(bind(KTRPT32_ORD_getErrorInfo));
    auto setCopies = reinterpret_cast<ktrpt32_setCopies_fn>(bind(KTRPT32_ORD_setCopies));
    ASSERT_TRUE(newHandle && errorInfo && setCopies);
    char msg[128] = "";
    uint32_t letter = 0;
    // Nothing has failed yet, so handle 0 has no error to report; in round two this shows that the
    // error left by setCopies(7, 3) is gone.
    EXPECT_EQ(errorInfo(0, msg, sizeof msg, &letter), 0);
    EXPECT_EQ(newHandle("first"), 1);
    EXPECT_EQ(newHandle("second"), 2);
    EXPECT_EQ(setCopies(2, 3), 1);
    EXPECT_EQ(setCopies(7, 3), 0);  // leaves "Invalid report handle" on the holder
    EXPECT_EQ(errorInfo(0, msg, sizeof msg, &letter), 1);
    // Handles 1 and 2 are left open on purpose.
    EXPECT_EQ(dlclose(lib), 0);
  }
}

TEST(ExportLibrary, PlainCCallerBindsByOrdinal) {
  char why[256] = "";
  // Zero means success; otherwise the buffer carries the reason into the test output.
  EXPECT_EQ(ktw_c_binding_check(KTRPT32_PATH, why, sizeof why), 0) << why;
}

}  // namespace
