// The copies between an event-table row and a SchRecord.
#include "scheduler/common/sch_tab.h"

#include <string>
#include <utility>

#include "scheduler/common/common.h"

namespace ktw::scheduler {

namespace {

using TextMember = std::string SchRecord::*;

// The text fields in the order both copies take them, EventKey and RunAsync before them.
constexpr std::pair<EventField, TextMember> kTextFields[] = {
    {EventField::EventPath, &SchRecord::EventPath},
    {EventField::EventName, &SchRecord::EventName},
    {EventField::Description, &SchRecord::Description},
    {EventField::SD, &SchRecord::SD},
    {EventField::ST, &SchRecord::ST},
    {EventField::Freq, &SchRecord::Freq},
    {EventField::UFY, &SchRecord::UFY},
    {EventField::Days, &SchRecord::Days},
    {EventField::ExDays, &SchRecord::ExDays},
    {EventField::Ord, &SchRecord::Ord},
    {EventField::Des, &SchRecord::Des},
    {EventField::OutputDest, &SchRecord::OutputDest},
    {EventField::Status, &SchRecord::Status},
    {EventField::Errors, &SchRecord::Errors},
    {EventField::OutputFile, &SchRecord::OutputFile},
    {EventField::DateAndTime, &SchRecord::DateAndTime},
    {EventField::EventType, &SchRecord::EventType},
    {EventField::CmdLine, &SchRecord::CmdLine},
};

constexpr std::string_view kModule = "SchTab";
constexpr std::string_view kWriteProcedure = "StorageToSchRecord";

// Returns false so that the copy can report and leave in one statement. It must run before any
// further call on the table, while LastError still belongs to the refused write.
bool Refused(const EventTable& table) {
  ReportError(kModule, kWriteProcedure, kReportErrorStyle, kSchTabWriteRefused, table.LastError());
  return false;
}

}  // namespace

void SchRecordToStorage(const EventTable& table, SchRecord& record) {
  record.EventKey = table.EventKey();
  record.RunAsync = table.RunAsync();
  for (const auto& [field, member] : kTextFields) record.*member = table.Text(field);
  // The user name and password are not in the shared field list, so both copies must name them
  // separately; a field added there needs no such lines.
  record.Username = table.Text(EventField::Username);
  record.Password = table.Text(EventField::Password);
  // This comes last because it works on the masks and time just read. The table is const here, so
  // the row keeps its own form.
  NormaliseSchedule(record);
}

bool StorageToSchRecord(EventTable& table, const SchRecord& record, std::string_view ownerKey) {
  // The || stops at the first refusal, so a refused EventKey leaves RunAsync untried and the
  // reason reported is that of the EventKey.
  if (!table.SetEventKey(record.EventKey) || !table.SetRunAsync(record.RunAsync))
    return Refused(table);
  for (const auto& [field, member] : kTextFields)
    if (!table.SetText(field, record.*member)) return Refused(table);
  // These run only after the whole list has been accepted, so a refusal in the list leaves the
  // row's former LaunchDT, owner key and credentials in place.
  if (!table.SetText(EventField::LaunchDT, "") || !table.SetText(EventField::OwnerKey, ownerKey) ||
      !table.SetText(EventField::Username, record.Username) ||
      !table.SetText(EventField::Password, record.Password))
    return Refused(table);
  return true;
}

}  // namespace ktw::scheduler
