// The command-line switches the runtime program is started with, as it reads them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ktw::ktwrun {

struct Switches {
  std::string handleText;   // /HI: handle number, hexadecimal text
  std::string processText;  // /HS: caller's process id, "%08x"
  bool noWait = false;      // /HO: the caller does not wait for the end
  std::string user;         // /U
  std::string password;     // /P (never written anywhere by the stand-in)
  bool hasPassword = false;
  bool suppressTitle = false;        // /H
  std::string statusFile;            // /O
  std::string dataDir;               // /D
  std::string imageDir;              // /I
  std::string libDir;                // /R
  std::string languageId;            // /HL
  bool batch = false;                // /B
  std::vector<std::string> unknown;  // anything else, kept for the run summary

  uint32_t processId() const;
  // The kernel-object name suffix: process id "%08x" then the handle text.
  std::string suffix() const { return processText + handleText; }
};

// Parses argv[1..]. nullopt (with *error) when /HI or /HS is missing or not hexadecimal.
std::optional<Switches> ParseSwitches(const std::vector<std::string>& args, std::string* error);

}  // namespace ktw::ktwrun
