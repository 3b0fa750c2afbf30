// The file helpers of both scheduler programs. Names are the system's texts (either
// separator); existence is asked of the host path they map to, and never by changing the
// current directory.
#pragma once
#include <string>
#include <string_view>

namespace ktw::scheduler {

// platform::SystemDir() with a trailing "/".
std::string GetSystemDir();
// The text after the last "." up to the first blank, as it stands: "report.ktw /x" => "ktw",
// "D:\my.dir\file" => "dir\file", "name." => "", "name" => "".
std::string ReportExtension(std::string_view fileName);
// ReportExtension upper-cased: "report.ktw /x" => "KTW", "D:\my.dir\file" => "DIR\FILE".
std::string GetExt(std::string_view fileName);
// A directory that exists (a file is not one).
bool PathExists(std::string_view directory);
// A file that exists and can be read (a directory is not one).
bool FileExists(std::string_view file);
// At the last separator of either kind: "D:\a\b.ktw" => "D:\a\" and "b.ktw"; "b.ktw" => ""
// and "b.ktw"; "D:\a\" => "D:\a\" and "".
void SplitPath(std::string_view path, std::string* directory, std::string* fileName);
// 0 when the runtime library ("KTRPT32.DLL", libktrpt32.so) lies in one of the product
// directories, else 1.
int GetAppType();

}  // namespace ktw::scheduler
