/*
 * Moves an object's persistent state through one set of calls in four forms: loading or saving,
 * over a binary stream or a keyed property bag. The stream forms ignore keys and defaults, so load
 * and save must make the same calls in the same order. The bag forms find values by key, leave out
 * a value equal to its default when saving and put the default back when loading. Once a failure
 * is recorded through Fail, later bag calls do nothing.
 */
#include "control/object/prop_exchange.h"

#include "automation/archive.h"
#include "control/object/identifiers.h"

namespace ktw::control {

using automation::Variant;
using automation::VarType;

namespace {
constexpr uint32_t kMajorMask = 0xFFFF0000;
constexpr std::string_view kVersionKey = "_Version", kExtentXKey = "_ExtentX",
                           kExtentYKey = "_ExtentY", kStockPropsKey = "_StockProps";

// Another major version may lay its fields out differently, and nothing in the stream says
// where one ends: such a stream is refused rather than misread.
bool KnownVersion(uint32_t version) {
  // Only the upper 16 bits must agree: with a kStreamVersion of 0x00010003, 0x00010000 would pass
  // and 0x00020003 would not.
  return (version & kMajorMask) == (kStreamVersion & kMajorMask);
}
}  // namespace

// ---- stream, loading ----

void StreamLoadExchange::Header(uint32_t& version, automation::Extent& extent,
                                uint32_t& stockMask) {
  // The chain stops at the first failure, so after a foreign version the extent and mask are
  // neither read nor changed.
  if (!r_.U32(version) || !KnownVersion(version) || !r_.I32(extent.cx) || !r_.I32(extent.cy) ||
      !r_.U32(stockMask))
    Fail();
}

void StreamLoadExchange::Bool(std::string_view, bool& v, std::optional<bool>) {
  uint8_t b = 0;
  // Any nonzero byte loads as true; on a failed read v keeps its value.
  if (!r_.U8(b)) return Fail();
  v = b != 0;
}

void StreamLoadExchange::Short(std::string_view, int16_t& v, std::optional<int16_t>) {
  if (!r_.I16(v)) Fail();
}

void StreamLoadExchange::Long(std::string_view, int32_t& v, std::optional<int32_t>) {
  if (!r_.I32(v)) Fail();
}

void StreamLoadExchange::Text(std::string_view, std::string& v, std::optional<std::string_view>) {
  // The text reader is not called once a failure is recorded, since the stream position may no
  // longer mark the start of a field.
  if (!ok_ || !automation::ReadArchiveText(r_, v)) Fail();
}

// ---- stream, saving ----

void StreamSaveExchange::Header(uint32_t& version, automation::Extent& extent,
                                uint32_t& stockMask) {
  w_.U32(version);
  w_.I32(extent.cx);
  w_.I32(extent.cy);
  w_.U32(stockMask);
}

// Fields are written even when equal to their defaults, because the stream loader has no key by
// which to notice a gap.
void StreamSaveExchange::Bool(std::string_view, bool& v, std::optional<bool>) { w_.U8(v ? 1 : 0); }
void StreamSaveExchange::Short(std::string_view, int16_t& v, std::optional<int16_t>) { w_.I16(v); }
void StreamSaveExchange::Long(std::string_view, int32_t& v, std::optional<int32_t>) { w_.I32(v); }
void StreamSaveExchange::Text(std::string_view, std::string& v, std::optional<std::string_view>) {
  automation::WriteArchiveText(w_, v);
}

// ---- property bag, loading ----

std::optional<Variant> BagLoadExchange::Read(std::string_view key, VarType type) {
  if (!ok_) return std::nullopt;
  Variant raw;
  automation::HRESULT hr = bag_.Read(key, &raw);
  // S_FALSE marks an absent key. It is a success code, so Failed would let it through to the
  // conversion; it has to be tested first. The caller gets nullopt with ok_ still set.
  if (hr == automation::S_FALSE) return std::nullopt;
  Variant v;
  // The bag may hand back another variant type, so the value is converted; a failed conversion
  // counts as a failure, not as an absent key.
  if (automation::Failed(hr) || automation::Failed(automation::ChangeType(raw, type, &v))) {
    Fail();
    return std::nullopt;
  }
  return v;
}

void BagLoadExchange::Header(uint32_t& version, automation::Extent& extent, uint32_t& stockMask) {
  // A bag without a version is accepted and leaves version as the caller set it; a foreign one
  // ends the load before the extent is touched.
  if (auto v = Read(kVersionKey, VarType::I4)) {
    version = static_cast<uint32_t>(v->i4());
    if (!KnownVersion(version)) return Fail();
  }
  if (auto v = Read(kExtentXKey, VarType::I4)) extent.cx = v->i4();
  if (auto v = Read(kExtentYKey, VarType::I4)) extent.cy = v->i4();
  if (auto v = Read(kStockPropsKey, VarType::I4)) stockMask = static_cast<uint32_t>(v->i4());
}

// An empty result from Read means absent or failed, and ok_ tells them apart: the default is
// applied only for an absent key. Without a default v is left alone. Short, Long and Text follow
// the same pattern.
void BagLoadExchange::Bool(std::string_view key, bool& v, std::optional<bool> def) {
  if (auto x = Read(key, VarType::Bool))
    v = x->boolean();
  else if (def && ok_)
    v = *def;
}

void BagLoadExchange::Short(std::string_view key, int16_t& v, std::optional<int16_t> def) {
  if (auto x = Read(key, VarType::I2))
    v = x->i2();
  else if (def && ok_)
    v = *def;
}

void BagLoadExchange::Long(std::string_view key, int32_t& v, std::optional<int32_t> def) {
  if (auto x = Read(key, VarType::I4))
    v = x->i4();
  else if (def && ok_)
    v = *def;
}

void BagLoadExchange::Text(std::string_view key, std::string& v,
                           std::optional<std::string_view> def) {
  if (auto x = Read(key, VarType::Bstr))
    v = x->bstr();
  else if (def && ok_)
    v = *def;
}

// ---- property bag, saving ----

void BagSaveExchange::Write(std::string_view key, const Variant& v) {
  // The first failed write stops the later ones; values already written are not taken back.
  if (ok_ && automation::Failed(bag_.Write(key, v))) Fail();
}

void BagSaveExchange::Header(uint32_t& version, automation::Extent& extent, uint32_t& stockMask) {
  Write(kVersionKey, Variant::I4(static_cast<int32_t>(version)));
  Write(kExtentXKey, Variant::I4(extent.cx));
  Write(kExtentYKey, Variant::I4(extent.cy));
  Write(kStockPropsKey, Variant::I4(static_cast<int32_t>(stockMask)));
}

void BagSaveExchange::Bool(std::string_view key, bool& v, std::optional<bool> def) {
  // The load must pass the same default to recover a skipped value: 5 saved with default 5 writes
  // nothing, and a load with default 7 would then yield 7.
  if (!def || *def != v) Write(key, Variant::Bool(v));
}

void BagSaveExchange::Short(std::string_view key, int16_t& v, std::optional<int16_t> def) {
  if (!def || *def != v) Write(key, Variant::I2(v));
}

void BagSaveExchange::Long(std::string_view key, int32_t& v, std::optional<int32_t> def) {
  if (!def || *def != v) Write(key, Variant::I4(v));
}

void BagSaveExchange::Text(std::string_view key, std::string& v,
                           std::optional<std::string_view> def) {
  if (!def || *def != v) Write(key, Variant::Bstr(v));
}

}  // namespace ktw::control
