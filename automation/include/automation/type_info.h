// The static description of a type library: its types, their members, identifiers and help
// strings. It stands in for a type-library file; nothing reads one from disk.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "automation/dispatch.h"
#include "automation/guid.h"

namespace ktw::automation {

enum class TypeKind : uint8_t { Dispatch, Coclass };

struct TypeDesc {
  TypeKind kind;
  std::string_view name;
  Guid guid;
  std::string_view help;
  bool hidden = false;
  std::span<const MemberDesc> members;  // a dispatch interface's members
  // A coclass: its default interface and its source (event) interface, by index in the
  // library's types.
  int default_interface = -1;
  int source_interface = -1;
};

class TypeLibDesc {
 public:
  constexpr TypeLibDesc(std::string_view name, Guid libid, uint16_t major, uint16_t minor,
                        uint32_t lcid, std::string_view help, std::span<const TypeDesc> types)
      : name_(name),
        libid_(libid),
        major_(major),
        minor_(minor),
        lcid_(lcid),
        help_(help),
        types_(types) {}
  std::string_view name() const { return name_; }
  const Guid& libid() const { return libid_; }
  uint16_t major() const { return major_; }
  uint16_t minor() const { return minor_; }
  uint32_t lcid() const { return lcid_; }
  std::string_view help() const { return help_; }
  std::span<const TypeDesc> types() const { return types_; }
  const TypeDesc* FindType(std::string_view name) const;
  const TypeDesc* FindType(const Guid& guid) const;

 private:
  std::string_view name_;
  Guid libid_;
  uint16_t major_, minor_;
  uint32_t lcid_;
  std::string_view help_;
  std::span<const TypeDesc> types_;
};

}  // namespace ktw::automation
