// The functions of the report runtime library that the control calls, bound by ordinal into
// one table of typed pointers. The control never links the library: it loads it beside itself
// (or from the product's directories) when the module starts, and a table with a gap refuses
// every object, so that no run can reach a missing entry.
#pragma once
#include <optional>
#include <string>

#include "ktrpt32.h"
#include "platform/module.h"

namespace ktw::control::bridge {

// The 71 exports the control uses, in ordinal order: 1-5, 7-9, 11, 14-18, 20-25, 27-29,
// 31-36, 38 and 49-92 except 72 (setPrinterPort), 84 (setWinControlBox) and 89
// (setWinParentHandle), which the control never passes on.
#define KTW_BRIDGE_EXPORTS(X)                                                                      \
  X(chooseDataSource)                                                                              \
  X(choosePrinter)                                                                                 \
  X(chooseReport)                                                                                  \
  X(chooseTable) X(endReport) X(execRuntime) X(getBeginPage) X(getCopies) X(getDataSource)         \
      X(getEndPage) X(getErrorInfo) X(getExportDest) X(getFilter) X(getFilterUsage) X(             \
          getFirstFilteredFieldName) X(getFirstGroupField) X(getFirstJoinInfo) X(getFirstReplace)  \
          X(getFirstSortField) X(getFirstUserParam) X(getMasterTableName) X(getMemoName)           \
              X(getNewReportHandle) X(getNextFilteredFieldName) X(getNextGroupField)               \
                  X(getNextJoinInfo) X(getNextReplace) X(getNextSortField) X(getNextUserParam)     \
                      X(getOutputFile) X(setBeginPage) X(setCopies) X(setDatabase) X(setDataDir)   \
                          X(setDataSource) X(setDisplayErrors) X(setDisplayStatus) X(setEndPage)   \
                              X(setExportDest) X(setFilter) X(setFilterUsage) X(setGroupField) X(  \
                                  setImageDir) X(setJoinInfo) X(setLibrary) X(setLibraryDir)       \
                                  X(setMasterTableName) X(setMemoName) X(setOutputDest) X(         \
                                      setOutputFile) X(setPassword) X(setPreventEscape)            \
                                      X(setPrinter) X(setReplace) X(setReportPick) X(setSortField) \
                                          X(setStatusEveryPage) X(setStatusFileName)               \
                                              X(setSuppressTitle) X(setTestPattern) X(setUserName) \
                                                  X(setUserParam) X(setWhere) X(setWinBorderStyle) \
                                                      X(setWinHeight) X(setWinLeft)                \
                                                          X(setWinMaxButton) X(setWinMinButton)    \
                                                              X(setWinTitle) X(setWinTop)          \
                                                                  X(setWinWidth)

struct RuntimeApi {
#define KTW_BRIDGE_MEMBER(name) ktrpt32_##name##_fn name = nullptr;
  KTW_BRIDGE_EXPORTS(KTW_BRIDGE_MEMBER)
#undef KTW_BRIDGE_MEMBER
};

inline constexpr int kBoundExportCount = 0
#define KTW_BRIDGE_COUNT(name) +1
    KTW_BRIDGE_EXPORTS(KTW_BRIDGE_COUNT)
#undef KTW_BRIDGE_COUNT
    ;
static_assert(kBoundExportCount == 71);

// The ordinals the table binds, in its order.
const int* BoundOrdinals();

// Binds every entry of the table from a loaded library by its ordinal. False when one is
// missing; *missing then names the first.
bool BindByOrdinal(const platform::Module& library, RuntimeApi& api, std::string* missing);

// The library as the module found it: loaded beside the module itself (its ModuleDirOf),
// else from ProductDirs(). A failed binding says why.
struct RuntimeBinding {
  std::optional<platform::Module> library;
  RuntimeApi api;
  std::string failure;  // empty when every entry is bound
  bool ok() const { return failure.empty(); }
};

// Loads and binds once per process; later calls return the same binding.
const RuntimeBinding& BindRuntimeLibrary();
// The same search over given directories (tests; the module uses the one above).
RuntimeBinding BindRuntimeLibraryFrom(const std::vector<std::filesystem::path>& dirs);

}  // namespace ktw::control::bridge
