#pragma once
// Where the host's data server lives on the session bus; its interface is
// described in CATraxx.IDataServer.xml.
namespace host {
inline constexpr const char* kServiceName = "CATraxx.DataServer";
inline constexpr const char* kObjectPath = "/CATraxx/DataServer";
}  // namespace host
