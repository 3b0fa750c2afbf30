// The report's compiled filter (record 18 or 136) as RI_FILTER text: the shared filter module
// walks the opcodes; this file gives it the report's field names with their aliases and the
// document's regional date and time formats.
#include <algorithm>
#include <utility>

#include "doclib/KvDates.h"
#include "doclib/KvDoc.h"
#include "kvfilter/filter.h"
#include "runtime/report/report_read.h"

namespace ktw::rt {

std::optional<std::string> FilterFieldName(const CReportHandle& handle, uint32_t fieldId) {
  auto field = std::find_if(handle.fields.begin(), handle.fields.end(),
                            [&](const FieldEntry& f) { return f.fieldId == fieldId; });
  if (field == handle.fields.end()) return std::nullopt;
  // Alias numbers of 128 and above (254 and 255 among them) name no alias of their own.
  if ((static_cast<uint32_t>(field->aliasNumber) & 0x80) == 0) {
    const uint32_t number = static_cast<uint32_t>(field->aliasNumber);
    for (const AliasEntry& a : handle.aliases)
      if (a.number == number) return a.name + "." + field->name;
  }
  return field->name;
}

Result<std::string> ReportReader::FormatFilter() {
  std::vector<uint8_t> data;
  const uint16_t type =
      FindReportRecord({filter::kFilterRecord16, filter::kFilterRecord32}, true, data);
  if (type == kRecordFailed) return ReadFailure();
  if (type == kRecordEnd) return std::string();
  // Only what the 512-byte filter buffer holds is rendered; an operand cut there ends the walk.
  if (data.size() > kFilterRecordLimit) data.resize(kFilterRecordLimit);
  filter::Decoded decoded = filter::DecodeFilter(data, type == filter::kFilterRecord32);

  CKvIntlSettings intl;
  if (const CKvDoc* doc = handle_.document()) intl = doc->m_intl;
  filter::RenderContext ctx;
  ctx.fieldName = [this](uint32_t id) { return FilterFieldName(handle_, id); };
  ctx.formatDate = [&intl](int32_t dayNumber) {
    KvCalendarDate d = DayNumberToDate(dayNumber);
    return FormatDate(intl, d.month, d.day, d.year);
  };
  ctx.formatTime = [&intl](double micros) {
    KvTimeOfDay t = SplitTimeOfDay(micros);
    return FormatTime(intl, t.hour, t.minute, t.second);
  };
  // DateOrder writes the three letters as "%c/%c/%c"; every one of the six orders counts.
  static constexpr std::pair<const char*, filter::DateOrder> kOrders[] = {
      {"m/d/y", filter::DateOrder::MDY}, {"d/m/y", filter::DateOrder::DMY},
      {"y/m/d", filter::DateOrder::YMD}, {"y/d/m", filter::DateOrder::YDM},
      {"d/y/m", filter::DateOrder::DYM}, {"m/y/d", filter::DateOrder::MYD},
  };
  const std::string order = DateOrder(intl);
  for (const auto& [letters, value] : kOrders)
    if (order == letters) ctx.dateOrder = value;
  return filter::RenderFilter(decoded.tokens, ctx);
}

}  // namespace ktw::rt
