// The update client's results in the windows' Russian words, beside the
// English words vostrel-cli prints for the same values.

#include "update/words_ru.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/http_server.h"
#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

// What a real server's ends come to, worded with their limits.
TEST(DescribeRu, WordsEachOutcomeOfARealServer) {
  // Nothing is put into served, so /missing names no file and is expected to end as HTTP status
  // 404. The other paths are expected to end in the outcome their words name.
  test::TempFolder served;
  test::TempFolder local;
  const test::HttpServer server(served.path());
  HttpTransport transport(TransportLimits{2, 1});
  const struct {
    const char* path;
    // largest is the size cap passed to download. The /_endless case uses 1 << 20, which is
    // 1048576 bytes, to check that this cap is worded as 1 MiB and 1 МБ rather than as a byte
    // count like 100000.
    std::uint64_t largest;
    const char* english;
    const char* russian;
  } cases[] = {
      {"/_silent", 100000, "the server did not answer in 1 s", "сервер не ответил за 1 с"},
      {"/_trickle", 100000, "too slow: less than 1024 bytes a second for 1 s",
       "слишком медленно: меньше 1024 байт в секунду в течение 1 с"},
      {"/_huge", 100000, "larger than 100000 bytes", "файл больше 100000 байт"},
      {"/_endless", std::uint64_t{1} << 20, "larger than 1 MiB", "файл больше 1 МБ"},
      {"/missing", 100000, "HTTP status 404", "сервер ответил кодом HTTP 404"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags each failure in this iteration with the path. EXPECT_EQ does not stop the
    // loop, so one run reports every failing case.
    SCOPED_TRACE(c.path);
    // Every case downloads to the same target under local, and each is judged only by the
    // DownloadResult it returns.
    const DownloadResult result = transport.download(server.url(c.path), local / "target", c.largest);
    EXPECT_EQ(Describe(result), c.english);
    EXPECT_EQ(DescribeRu(result), c.russian);
  }
}

// The outcomes a test server does not easily give, and the data each carries:
// the library's or the file's words stay as they came, after the Russian.
TEST(DescribeRu, KeepsTheLibrarysWordsAfterItsOwn) {
  // Builds a result with only outcome and problem set, leaving the other DownloadResult fields at
  // their defaults.
  const auto result = [](DownloadOutcome outcome, std::string problem = {}) {
    DownloadResult made;
    made.outcome = outcome;
    made.problem = std::move(problem);
    return made;
  };
  // A TransferBroken result without problem text is worded from its byte counts, giving "received
  // 10 of 2000 bytes". The later TransferBroken case, which has problem text, is worded from that
  // text instead.
  DownloadResult shortBody = result(DownloadOutcome::TransferBroken);
  shortBody.bytes = 10;
  shortBody.announced = 2000;
  // This WriteFailed result has empty problem text and is worded from its refused way's LeadsOut
  // fault.
  DownloadResult outside = result(DownloadOutcome::WriteFailed);
  outside.refused = RefusedWay(TreeWayFault::LeadsOut);
  const struct {
    DownloadResult result;
    const char* english;
    const char* russian;
  } cases[] = {
      {result(DownloadOutcome::NoInternetAccess), "I can not connect to Internet!", "нет доступа к Интернету"},
      {result(DownloadOutcome::CannotConnect, "Couldn't connect to server"), "Can't open URL!: Couldn't connect to server",
       "не удалось соединиться с сервером: Couldn't connect to server"},
      {result(DownloadOutcome::NoAnswer, "Empty reply from server"), "the server did not answer: Empty reply from server",
       "сервер не ответил: Empty reply from server"},
      {shortBody, "transfer broken: received 10 of 2000 bytes", "передача прервалась: получено 10 из 2000 байт"},
      {result(DownloadOutcome::TransferBroken, "Recv failure"), "transfer broken: Recv failure",
       "передача прервалась: Recv failure"},
      {result(DownloadOutcome::WriteFailed, "disk full"), "cannot write the file: disk full",
       "не удалось записать файл: disk full"},
      {outside, "cannot write the file: a symbolic link leads out of the plugin folder",
       "не удалось записать файл: символическая ссылка ведёт за пределы папки плагинов"},
      {result(DownloadOutcome::RefusedScheme), "only http and https are fetched", "загрузка возможна только по http и https"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(Describe(c.result), c.english);
    EXPECT_EQ(DescribeRu(c.result), c.russian);
  }
}

// Every line fault, as vostrel-cli prints it and as the window's report says it.
TEST(UpdateFailureTextRu, WordsEveryLineFault) {
  // Sets only fault and text. The cases that need other fields are built first and then patched.
  const auto failure = [](LineFault fault, std::string text = {}) {
    UpdateFailure made;
    made.fault = fault;
    made.text = std::move(text);
    return made;
  };
  // These refused names come from DecodeServerPath itself: an escape that decodes to a forbidden
  // character, an escape that is not hex, and an empty segment between two slashes. The English
  // words keep the empty name in parentheses, and the Russian words drop them.
  UpdateFailure name = failure(LineFault::RefusedName);
  name.name = DecodeServerPath("K750/R1/a%3Ab.vrx").refusal;
  UpdateFailure escape = failure(LineFault::RefusedName);
  escape.name = DecodeServerPath("K750/R1/a%zz.vrx").refusal;
  UpdateFailure empty = failure(LineFault::RefusedName);
  empty.name = DecodeServerPath("K750//a.vrx").refusal;
  // These refused ways carry a folder path, a path with the system's message, or nothing beyond
  // the fault. Each carried piece is expected to appear unchanged in both languages.
  UpdateFailure noFolder = failure(LineFault::RefusedWay);
  noFolder.way = RefusedWay(TreeWayFault::NoTree, "/home/u/Plugins");
  UpdateFailure unseen = failure(LineFault::RefusedWay);
  unseen.way = RefusedWay(TreeWayFault::CannotLookAt, "/p/K750", "Permission denied");
  UpdateFailure nowhere = failure(LineFault::RefusedWay);
  nowhere.way = RefusedWay(TreeWayFault::LeadsNowhere);
  // This NotFetched line is worded from its download result alone, giving the same words as the
  // HttpStatus 404 case in the first test.
  UpdateFailure missing = failure(LineFault::NotFetched);
  missing.download.outcome = DownloadOutcome::HttpStatus;
  missing.download.status = 404;
  const struct {
    UpdateFailure failure;
    const char* english;
    const char* russian;
  } cases[] = {
      {failure(LineFault::NotUnderBase, "http://a/"), "not under the base URL http://a/",
       "адрес не начинается с адреса сервера http://a/"},
      {failure(LineFault::ServerList, "web.lst"), "the server's list web.lst, not a plugin file",
       "это список сервера web.lst, а не плагин"},
      {failure(LineFault::NoPluginPath), "no PHONE/REVISION/FILE after the base URL",
       "после адреса сервера нет пути ТЕЛЕФОН/ПРОШИВКА/ФАЙЛ"},
      {failure(LineFault::TooManyFolders), "more folders than phone and revision",
       "в пути больше папок, чем телефон и прошивка"},
      {name, "the character : in the name (a%3Ab.vrx)", "недопустимый символ : в имени (a%3Ab.vrx)"},
      {escape, "a malformed percent escape in a%zz.vrx", "неверная %-последовательность в a%zz.vrx"},
      {empty, "an empty name ()", "пустое имя"},
      {noFolder, "no plugin folder at /home/u/Plugins", "нет папки плагинов /home/u/Plugins"},
      {unseen, "cannot look at /p/K750: Permission denied", "не удалось проверить /p/K750: Permission denied"},
      {nowhere, "a symbolic link leads nowhere", "символическая ссылка никуда не ведёт"},
      {failure(LineFault::FileInTheWay), "a file stands where a folder is needed", "на месте нужной папки лежит файл"},
      {failure(LineFault::CannotMakeFolder, "No space left on device"), "cannot make the folder: No space left on device",
       "не удалось создать папку: No space left on device"},
      {missing, "HTTP status 404", "сервер ответил кодом HTTP 404"},
      {failure(LineFault::SameFile, "K750/R1/а.vrx"), "an earlier line names the same file K750/R1/а.vrx",
       "тот же файл уже назван строкой выше: K750/R1/а.vrx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(UpdateFailureText(c.failure), c.english);
    EXPECT_EQ(UpdateFailureTextRu(c.failure), c.russian);
  }
}

// Every refused name has its Russian words, as a bare name (no piece after it).
TEST(NameRefusalTextRu, WordsEveryRefusedName) {
  // Each raw name goes through CheckName, so every refusal is checked as CheckName actually
  // produces it. clock.vrx is accepted, and its expected words are empty.
  const struct {
    const char* name;
    const char* russian;
  } cases[] = {
      {"", "пустое имя"},
      {"..", "недопустимое имя .."},
      {"a\x01", "управляющий символ в имени"},
      {"a\\b", "разделитель пути в имени"},
      {"a*b", "недопустимый символ * в имени"},
      {"\xFF", "имя не в кодировке UTF-8"},
      {"name.", "точка или пробел в конце имени"},
      {" lead", "пробел в начале имени"},
      {"con.vrx", "зарезервированное имя устройства"},
      {"clock.vrx", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameRefusalTextRu(CheckName(c.name)), c.russian);
  }
}

}  // namespace
}  // namespace vostrel
