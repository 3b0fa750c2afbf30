// The state of one report control, in the order the control declares its members. Texts are
// 8-bit system texts; the slot arrays are only filled from their list text (by the list's put,
// a reset or a load) or by the indexed put of a slot.
#pragma once
#include <cstdint>
#include <string>

#include "control/object/lists.h"

namespace ktw::control {

struct KvocxProperties {
  // What the last run wrote: its error letter, page and message.
  int32_t run_status_letter = 0;
  int32_t run_page = 0;
  std::string run_message;

  int16_t Action = 0;
  int16_t WindowParentHandle = 0;  // persisted only; never passed on
  std::string DataDirectory, ReportDirectory, ImageDirectory;
  int16_t LastErrorCode = 0;
  std::string LastErrorString;
  int16_t LastErrorPage = 0;
  std::string ControlFile;  // kept and persisted; never passed on
  bool UpdateControl = false, ResetProperties = false;
  std::string SuitableSortFields;
  std::string SortFieldsString;
  FieldSlots SortFields;
  std::string ReportSortFieldsString;
  FieldSlots ReportSortFields;
  std::string SuitableGroupFields;
  std::string GroupFieldsString;
  FieldSlots GroupFields;
  std::string ReportGroupFieldsString;
  FieldSlots ReportGroupFields;
  int16_t CopiesToPrinter = 0, Destination = 0;
  bool NoEscape = false, TestPattern = false, DisplayError = false, DisplayStatus = false,
       WindowMaxButton = false, WindowMinButton = false, WindowControlBox = false;
  int16_t WindowTop = 0, WindowLeft = 0, WindowHeight = 0, WindowWidth = 0, WindowBorderStyle = 0;
  std::string WindowTitle, PrintFileName;
  int16_t ExportDestination = 0;
  std::string ReportName, ReportLibrary, DataSource, ReportReplaceString, Replace, Where,
      MemoFileName;
  int32_t StartPage = 0, EndPage = 0;
  std::string Printer, Port, MasterTable, Filter, Password, Username, Database;
  std::string ReportsRTString;
  std::string RelatedTablesString;
  JoinSlots Joins;
  int16_t Include = 0;
  bool SuppressTitle = false;
  int16_t ReportPick = 0;
  std::string StatusFileName;
  std::string ParametersString;
  std::string ReportsParameterString;
  ParameterSlots Parameters;

  bool operator==(const KvocxProperties&) const = default;
};

}  // namespace ktw::control
