/*
 * Finds the proxy that the current user's Windows Internet settings name and turns it into values
 * libcurl takes. SystemProxy reads the settings through WinHTTP only when none of the proxy
 * environment variables it checks is set, copies the wide strings to UTF-8 and frees them, then
 * leaves all parsing to ParseSystemProxy, which is the same on every platform. On other systems
 * SystemProxy returns an empty setting.
 */
#include "update/system_proxy.h"

#include <cstdlib>
#include <vector>

#include "text/ascii.h"

#ifdef _WIN32
#include <windows.h>
#include <winhttp.h>
#endif

namespace vostrel {

namespace {

std::vector<std::string_view> Entries(std::string_view list) {
  std::vector<std::string_view> entries;
  std::size_t at = 0;
  while (at < list.size()) {
    // Semicolons, blanks and tabs all separate entries; separators in a row give empty entries,
    // which are dropped, so "a; b" gives "a" and "b".
    const std::size_t end = list.find_first_of("; \t", at);
    const std::string_view entry = list.substr(at, end == std::string_view::npos ? list.size() - at : end - at);
    if (!entry.empty()) entries.push_back(entry);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return entries;
}

}  // namespace

ProxySetting ParseSystemProxy(std::string_view proxyList, std::string_view bypassList, std::string_view scheme) {
  ProxySetting setting;
  for (const std::string_view entry : Entries(proxyList)) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // A plain entry is taken only while no proxy is set; a matching scheme entry replaces it
      // wherever it stands and ends the scan, so an entry after the match is never read.
      if (setting.proxy.empty()) setting.proxy = entry;  // one proxy for every scheme
    } else if (EqualsFolded(entry.substr(0, equals), scheme)) {
      setting.proxy = entry.substr(equals + 1);
      break;
    }
  }
  // Without a proxy the bypass list is ignored and both fields come back empty.
  if (setting.proxy.empty()) return {};
  for (const std::string_view entry : Entries(bypassList)) {
    // "<local>" means host names without a dot, which libcurl cannot say;
    // the loopback names are the part of it that matters for a download.
    const std::string_view name = EqualsFolded(entry, "<local>") ? std::string_view("localhost,127.0.0.1,::1") : entry;
    // A leading "*." loses its star: "*.corp" is passed on as ".corp".
    const std::string_view bare = name.substr(0, 2) == "*." ? name.substr(1) : name;
    if (!setting.noProxy.empty()) setting.noProxy += ',';
    setting.noProxy += bare;
  }
  return setting;
}

#ifdef _WIN32

namespace {

std::string Narrow(const wchar_t* text) {
  if (text == nullptr) return {};
  // With a length of -1 the size counts the terminator, so 1 means an empty string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
  // Drops the terminator the second call wrote.
  narrow.pop_back();
  return narrow;
}

bool EnvironmentNamesAProxy() {
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

ProxySetting SystemProxy(std::string_view scheme) {
  // Any proxy variable set leaves the choice to libcurl's own environment handling, so the system
  // setting is not read at all.
  if (EnvironmentNamesAProxy()) return {};
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
  const std::string proxy = Narrow(config.lpszProxy);
  const std::string bypass = Narrow(config.lpszProxyBypass);
  // The strings were copied by Narrow above, so WinHTTP's buffers can be freed with GlobalFree, as
  // that API requires.
  for (wchar_t* text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass}) {
    if (text != nullptr) GlobalFree(text);
  }
  return ParseSystemProxy(proxy, bypass, scheme);
}

#else

ProxySetting SystemProxy(std::string_view) { return {}; }

#endif

}  // namespace vostrel
