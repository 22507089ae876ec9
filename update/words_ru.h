#pragma once
// The update client's results in Russian, as the windows show them. Each
// value has its English words beside its type for vostrel-cli (Describe,
// NameRefusalText, TreeWayText, UpdateFailureText); these are the same
// values in the windows' words. A library's own message (libcurl's, the
// system's) stays as it came, after the Russian words.

#include <string>

#include "update/http_transport.h"
#include "update/server_names.h"
#include "update/tree_path.h"
#include "update/update_client.h"

namespace vostrel {

// "сервер ответил кодом HTTP 404".
[[nodiscard]] std::string DescribeRu(const DownloadResult& result);

// "недопустимый символ : в имени (a:b)". Empty for none.
[[nodiscard]] std::string NameRefusalTextRu(const NameRefusal& refusal);

// "символическая ссылка ведёт за пределы папки плагинов". Empty for none.
[[nodiscard]] std::string TreeWayTextRu(const TreeWay& way);

// Why a line of the links list was not fetched.
[[nodiscard]] std::string UpdateFailureTextRu(const UpdateFailure& failure);

// Why an update did nothing (UpdateSummary::treeBusy), for the tree's folder
// (UTF-8).
[[nodiscard]] std::string TreeBusyTextRu(const std::string& tree);

}  // namespace vostrel
