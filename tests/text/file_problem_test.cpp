#include "text/file_problem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace vostrel {
namespace {

std::error_code Errno(int value) { return {value, std::generic_category()}; }

TEST(ExplainFileProblem, CommonReasonsInRussianWithTheSystemsTextAfter) {
  struct Case {
    std::error_code error;
    std::string systemText;  // empty: the error's own message
    std::string expected;
  };
  const std::string noSpace = Errno(ENOSPC).message();
  const Case cases[] = {
      {Errno(ENOSPC), "", "Недостаточно места на диске (" + noSpace + ")"},
#ifdef EDQUOT  // not on Windows
      {Errno(EDQUOT), "", "Недостаточно места на диске (" + Errno(EDQUOT).message() + ")"},
#endif
      {Errno(EACCES), "its folder cannot be written: Permission denied",
       "Нет прав доступа (its folder cannot be written: Permission denied)"},
      {Errno(EPERM), "", "Нет прав доступа (" + Errno(EPERM).message() + ")"},
      {Errno(EROFS), "", "Файловая система доступна только для чтения (" + Errno(EROFS).message() + ")"},
      {Errno(ENAMETOOLONG), "", "Слишком длинное имя файла (" + Errno(ENAMETOOLONG).message() + ")"},
      {Errno(ENOENT), "", "Папка не найдена (" + Errno(ENOENT).message() + ")"},
      {Errno(ENOTDIR), "", "Папка не найдена (" + Errno(ENOTDIR).message() + ")"},
      // Other errors keep the system's words alone.
      {Errno(EIO), "", Errno(EIO).message()},
      {Errno(EFBIG), "File too large", "File too large"},
      // A reason of our own, without a system error, stays as it is.
      {{}, "it is a folder, not a regular file", "it is a folder, not a regular file"},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message() + " / " + c.systemText);
    EXPECT_EQ(ExplainFileProblem(c.error, c.systemText), c.expected);
  }
#ifndef _WIN32
  // A code in the system's own category matches through its meaning (on
  // POSIX the system's codes are errno values; Windows' are its own).
  EXPECT_EQ(RussianReason(std::error_code(ENOSPC, std::system_category())), "Недостаточно места на диске");
#endif
}

}  // namespace
}  // namespace vostrel
