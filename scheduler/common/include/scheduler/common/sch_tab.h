// SchTab: the copies between the current row of the event table and an event record. The two
// routines keep the system's names, which state the direction of their copies reversed.
#pragma once
#include <cstdint>
#include <string_view>

#include "scheduler/common/sch_record.h"
#include "scheduler/store/event_table.h"

namespace ktw::scheduler {

// The error number a refused write is reported with: the store gives its reasons as text.
inline constexpr int32_t kSchTabWriteRefused = 1;

// Copies the current row into the record, with its masks and start time normalised
// (NormaliseSchedule), so that whatever the row holds, the record shows and runs one way.
// LaunchDT, OwnerKey and RunNowAt stay in the row.
void SchRecordToStorage(const EventTable& table, SchRecord& record);
// Copies the record into the current row, which the caller has opened with Edit or AddNew
// and saves with Update; LaunchDT becomes "" and OwnerKey the owner key. A write the store
// refuses is shown through ReportError ("SchTab", "StorageToSchRecord") and ends the copy,
// the fields after it left as they were; false then.
bool StorageToSchRecord(EventTable& table, const SchRecord& record, std::string_view ownerKey);

}  // namespace ktw::scheduler
