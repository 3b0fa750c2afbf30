// What ktw-ctlprops FILE does, apart from its command line: a test runs it on a scripted host.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace ktw::tools {

enum class EditOutcome {
  Saved,      // FILE holds the control's stream as the sheet left it
  Unchanged,  // the sheet was cancelled with nothing applied; FILE is as it was
  Failed,     // *error says why; FILE is as it was
};

// Creates the report control through the registry (its module looked for in dirs), loads file
// as its saved stream, or starts a new control when file does not exist, and shows its property
// sheet on the current host. The stream is written back when the sheet ends with OK, and also
// after Cancel when an Apply changed the control: what was applied is already in the control,
// as a design-time host sees it.
EditOutcome EditControlFile(const std::filesystem::path& file,
                            const std::vector<std::filesystem::path>& dirs, std::string* error);

}  // namespace ktw::tools
