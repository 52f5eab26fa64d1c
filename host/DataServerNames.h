#pragma once
// Where the host's data server lives on the session bus.
namespace host {
inline constexpr const char* kServiceName = "CATraxx.DataServer";
inline constexpr const char* kObjectPath = "/CATraxx/DataServer";
inline constexpr const char* kInterface = "CATraxx.IDataServer";
}  // namespace host
