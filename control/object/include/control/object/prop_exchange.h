// Property exchange: one routine (CKvocxCtrl::DoPropExchange) names every persisted field in
// order, and an exchanger moves it to or from a byte stream, a property bag, or the defaults
// of a reset. A failed exchange is remembered (ok() false) and the caller drops its result.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/host_site.h"
#include "platform/bytes.h"

namespace ktw::control {

class PropExchange {
 public:
  virtual ~PropExchange() = default;
  virtual bool loading() const = 0;
  // The class library's own fields: version, extent and the stock-property mask.
  virtual void Header(uint32_t& version, automation::Extent& extent, uint32_t& stockMask) = 0;
  // def: the default when absent (a bag skips writing it, a reset applies it); nullopt
  // ("none") leaves the value as it was.
  virtual void Bool(std::string_view key, bool& v, std::optional<bool> def) = 0;
  virtual void Short(std::string_view key, int16_t& v, std::optional<int16_t> def) = 0;
  virtual void Long(std::string_view key, int32_t& v, std::optional<int32_t> def) = 0;
  virtual void Text(std::string_view key, std::string& v, std::optional<std::string_view> def) = 0;
  bool ok() const { return ok_; }

 protected:
  void Fail() { ok_ = false; }
  bool ok_ = true;
};

// The host's binary stream: fields one after another, little-endian, no names.
class StreamLoadExchange final : public PropExchange {
 public:
  explicit StreamLoadExchange(std::span<const uint8_t> bytes) : r_(bytes) {}
  bool loading() const override { return true; }
  void Header(uint32_t& version, automation::Extent& extent, uint32_t& stockMask) override;
  void Bool(std::string_view, bool& v, std::optional<bool>) override;
  void Short(std::string_view, int16_t& v, std::optional<int16_t>) override;
  void Long(std::string_view, int32_t& v, std::optional<int32_t>) override;
  void Text(std::string_view, std::string& v, std::optional<std::string_view>) override;

 private:
  platform::ByteReader r_;
};

class StreamSaveExchange final : public PropExchange {
 public:
  bool loading() const override { return false; }
  void Header(uint32_t& version, automation::Extent& extent, uint32_t& stockMask) override;
  void Bool(std::string_view, bool& v, std::optional<bool>) override;
  void Short(std::string_view, int16_t& v, std::optional<int16_t>) override;
  void Long(std::string_view, int32_t& v, std::optional<int32_t>) override;
  void Text(std::string_view, std::string& v, std::optional<std::string_view>) override;
  std::vector<uint8_t> Take() { return w_.Take(); }

 private:
  platform::ByteWriter w_;
};

// A property bag: values by key; the class library's own fields under "_Version",
// "_ExtentX", "_ExtentY" and "_StockProps".
class BagLoadExchange final : public PropExchange {
 public:
  explicit BagLoadExchange(automation::PropertyBag& bag) : bag_(bag) {}
  bool loading() const override { return true; }
  void Header(uint32_t& version, automation::Extent& extent, uint32_t& stockMask) override;
  void Bool(std::string_view key, bool& v, std::optional<bool> def) override;
  void Short(std::string_view key, int16_t& v, std::optional<int16_t> def) override;
  void Long(std::string_view key, int32_t& v, std::optional<int32_t> def) override;
  void Text(std::string_view key, std::string& v, std::optional<std::string_view> def) override;

 private:
  // The value under key converted to type; nullopt when absent (or the exchange failed).
  std::optional<automation::Variant> Read(std::string_view key, automation::VarType type);
  automation::PropertyBag& bag_;
};

class BagSaveExchange final : public PropExchange {
 public:
  explicit BagSaveExchange(automation::PropertyBag& bag) : bag_(bag) {}
  bool loading() const override { return false; }
  void Header(uint32_t& version, automation::Extent& extent, uint32_t& stockMask) override;
  void Bool(std::string_view key, bool& v, std::optional<bool> def) override;
  void Short(std::string_view key, int16_t& v, std::optional<int16_t> def) override;
  void Long(std::string_view key, int32_t& v, std::optional<int32_t> def) override;
  void Text(std::string_view key, std::string& v, std::optional<std::string_view> def) override;

 private:
  void Write(std::string_view key, const automation::Variant& v);
  automation::PropertyBag& bag_;
};

// A reset counts as loading: every field with a default takes it, the others stay.
class ResetExchange final : public PropExchange {
 public:
  bool loading() const override { return true; }
  void Header(uint32_t&, automation::Extent&, uint32_t&) override {}
  void Bool(std::string_view, bool& v, std::optional<bool> def) override {
    if (def) v = *def;
  }
  void Short(std::string_view, int16_t& v, std::optional<int16_t> def) override {
    if (def) v = *def;
  }
  void Long(std::string_view, int32_t& v, std::optional<int32_t> def) override {
    if (def) v = *def;
  }
  void Text(std::string_view, std::string& v, std::optional<std::string_view> def) override {
    if (def) v = *def;
  }
};

}  // namespace ktw::control
