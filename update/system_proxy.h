#pragma once
// The proxy the system's Internet settings name, for libcurl, which on its own
// reads proxies from the environment only (http_proxy, https_proxy, no_proxy).
//
// On Windows the setting is read with WinHTTP (the user's Internet Options);
// automatic detection and configuration scripts are not followed. Elsewhere
// the environment is the system's setting and SystemProxy() is empty.

#include <string>
#include <string_view>

namespace vostrel {

struct ProxySetting {
  std::string proxy;    // for CURLOPT_PROXY; empty: none
  std::string noProxy;  // for CURLOPT_NOPROXY; empty: none
};

// The proxy for `scheme` ("http" or "https") from a Windows proxy list, which
// is either "host:port" for every scheme or "http=host:port;https=host:port"
// (entries separated by ';' or blanks); and the bypass list ("a.example;
// <local>;*.corp") as libcurl's comma-separated no-proxy list.
[[nodiscard]] ProxySetting ParseSystemProxy(std::string_view proxyList, std::string_view bypassList,
                                            std::string_view scheme);

// The system's proxy for `scheme`, when the environment names none.
[[nodiscard]] ProxySetting SystemProxy(std::string_view scheme);

}  // namespace vostrel
