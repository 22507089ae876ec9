/*
 * Turns the update client's result values into the Russian sentences the windows show. DescribeRu
 * words a download result, NameRefusalTextRu and TreeWayTextRu the two kinds of refused path, and
 * UpdateFailureTextRu picks among these by the line's fault, using the failure's text for the
 * remaining faults. Messages that come from elsewhere (a result's problem, a way's system words)
 * are appended after the Russian words unchanged.
 */
#include "update/words_ru.h"

namespace vostrel {

namespace {

// After "больше": "256 МБ", "100000 байт".
std::string SizeRu(std::uint64_t bytes) {
  // Only a whole number of mebibytes is shown in МБ: 268435456 gives "256 МБ", while 100000 (below
  // 1048576) and 1572864 (one and a half) stay in bytes.
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " МБ";
  return std::to_string(bytes) + " байт";
}

}  // namespace

std::string DescribeRu(const DownloadResult& result) {
  // Each later source replaces the earlier one: the problem text, then the refused way's words
  // when refused is set, then the byte counts when a size was announced; 1200 received of 5000
  // announced gives "получено 1200 из 5000 байт".
  std::string detail = result.problem;
  if (result.refused) detail = TreeWayTextRu(result.refused);
  if (result.announced >= 0) {
    detail = "получено " + std::to_string(result.bytes) + " из " + std::to_string(result.announced) + " байт";
  }
  // Adds ": detail" only when there is one; Ok, NoInternetAccess, HttpStatus, TooSlow and TooLarge
  // do not use it.
  const auto with = [&](std::string text) { return detail.empty() ? text : text + ": " + detail; };
  const std::string waited = std::to_string(result.waitedSeconds) + " с";
  switch (result.outcome) {
    case DownloadOutcome::Ok:
      return "загружено";
    case DownloadOutcome::NoInternetAccess:
      return "нет доступа к Интернету";
    case DownloadOutcome::CannotConnect:
      return with("не удалось соединиться с сервером");
    case DownloadOutcome::NoAnswer:
      // With waitedSeconds of 0 no time is named, so the words do not read "за 0 с".
      return with(result.waitedSeconds > 0 ? "сервер не ответил за " + waited : std::string("сервер не ответил"));
    case DownloadOutcome::HttpStatus:
      return "сервер ответил кодом HTTP " + std::to_string(result.status);
    case DownloadOutcome::TooSlow:
      return "слишком медленно: меньше " + std::to_string(result.slowestBytesPerSecond) + " байт в секунду в течение " +
             waited;
    case DownloadOutcome::TooLarge:
      return "файл больше " + SizeRu(result.largest);
    case DownloadOutcome::TransferBroken:
      return with("передача прервалась");
    case DownloadOutcome::WriteFailed:
      return with("не удалось записать файл");
    case DownloadOutcome::RefusedScheme:
      return with("загрузка возможна только по http и https");
  }
  // Reached only for an outcome value outside the listed cases, which gets empty words.
  return {};
}

std::string NameRefusalTextRu(const NameRefusal& refusal) {
  std::string words;
  switch (refusal.fault) {
    case NameFault::None:
      return {};
    case NameFault::MalformedEscape:
      // Returns at once, so the piece is named inside the sentence and not again in parentheses;
      // with no piece the sentence ends after "в ".
      return "неверная %-последовательность в " + refusal.piece.value_or("");
    case NameFault::Empty:
      words = "пустое имя";
      break;
    case NameFault::DotName:
      words = "недопустимое имя " + refusal.name;
      break;
    case NameFault::ControlCharacter:
      words = "управляющий символ в имени";
      break;
    case NameFault::PathSeparator:
      words = "разделитель пути в имени";
      break;
    case NameFault::ForbiddenCharacter:
      words = std::string("недопустимый символ ") + refusal.character + " в имени";
      break;
    case NameFault::NotUtf8:
      words = "имя не в кодировке UTF-8";
      break;
    case NameFault::DotOrBlankAtEnd:
      words = "точка или пробел в конце имени";
      break;
    case NameFault::BlankAtStart:
      words = "пробел в начале имени";
      break;
    case NameFault::ReservedDevice:
      words = "зарезервированное имя устройства";
      break;
  }
  // An empty piece (two slashes in a row) would only show as "()".
  return refusal.piece && !refusal.piece->empty() ? words + " (" + *refusal.piece + ")" : words;
}

std::string TreeWayTextRu(const TreeWay& way) {
  switch (way.fault) {
    case TreeWayFault::None:
      return {};
    case TreeWayFault::LeadsOut:
      return "символическая ссылка ведёт за пределы папки плагинов";
    case TreeWayFault::CannotLookAt:
      return "не удалось проверить " + way.path + ": " + way.system;
    case TreeWayFault::LeadsNowhere:
      return "символическая ссылка никуда не ведёт";
    case TreeWayFault::NoTree:
      return "нет папки плагинов " + way.path;
    case TreeWayFault::NotInTree:
      return "файл не в папке плагинов " + way.path;
  }
  return {};
}

// RefusedName, RefusedWay and NotFetched are worded from the field of the same kind; the other
// faults use only text or fixed words.
std::string UpdateFailureTextRu(const UpdateFailure& failure) {
  switch (failure.fault) {
    case LineFault::NotUnderBase:
      return "адрес не начинается с адреса сервера " + failure.text;
    case LineFault::ServerList:
      return "это список сервера " + failure.text + ", а не плагин";
    case LineFault::NoPluginPath:
      return "после адреса сервера нет пути ТЕЛЕФОН/ПРОШИВКА/ФАЙЛ";
    case LineFault::TooManyFolders:
      return "в пути больше папок, чем телефон и прошивка";
    case LineFault::RefusedName:
      return NameRefusalTextRu(failure.name);
    case LineFault::RefusedWay:
      return TreeWayTextRu(failure.way);
    case LineFault::FileInTheWay:
      return "на месте нужной папки лежит файл";
    case LineFault::CannotMakeFolder:
      return "не удалось создать папку: " + failure.text;
    case LineFault::NotFetched:
      return DescribeRu(failure.download);
    case LineFault::SameFile:
      return "тот же файл уже назван строкой выше: " + failure.text;
  }
  return {};
}

std::string TreeBusyTextRu(const std::string& tree) {
  // The tree's name is put into the sentence as given, with no quoting.
  return "Папку плагинов " + tree + " сейчас обновляет другая копия программы. Повторите обновление, когда она закончит.";
}

}  // namespace vostrel
