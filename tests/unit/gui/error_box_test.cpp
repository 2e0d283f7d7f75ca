// The application's top-level error handler: the period rule, and what reaches the box.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "dialog_fixture.h"

using namespace gui_testing;

namespace {

struct PeriodCase {
  const wchar_t* message;
  const wchar_t* shown;
};

// A period follows when the last character's code is higher than '.'.
const PeriodCase kPeriodCases[] = {
    {L"abc", L"abc."}, {L"x.", L"x."},
    {L"(1)", L"(1)"},  // ')' is below '.'
    {L"'x'", L"'x'"},  // so is the apostrophe
    {L"a-", L"a-"},    // and the hyphen
    {L"a/", L"a/."},   // '/' is just above
    {L"5", L"5."},     {L"Größe ü", L"Größe ü."},
    {L"", L""},
};

TEST(ErrorBoxText, AppendsAPeriodAfterCharactersAboveThePeriod) {
  for (const PeriodCase& c : kPeriodCases) {
    EXPECT_EQ(win::ErrorBoxText(c.message), c.shown) << testing::PrintToString(std::wstring(c.message));
  }
}

TEST_F(DialogTest, HandledExceptionShowsItsUtf8MessageInTheApplicationsBox) {
  app().SetTitle(L"SPS-Konfigurierung");
  try {
    throw UserError(msg::KeyCreateError("Settings"));
  } catch (...) {
    app().HandleException();
  }
  try {
    throw UserError(msg::StreamWriteError());
  } catch (...) {
    app().HandleException();
  }
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, L"Erzeugung von Schlüssel Settings mißlungen.");
  EXPECT_EQ(boxes_[1].text, L"Stream-Schreibfehler.");
  for (const win::ErrorBox& box : boxes_) {
    EXPECT_EQ(box.owner, app().Handle());
    EXPECT_EQ(box.caption, L"SPS-Konfigurierung");
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_OK | MB_ICONSTOP));
  }
}

// Only the program's own messages are shown as they are: what the library or the system throws carries an
// English text, which the box replaces by a German one.
struct ForeignCase {
  const char* name;
  std::function<void()> raise;
  const wchar_t* shown;
};

const ForeignCase kForeignCases[] = {
    {"OutOfMemory", [] { throw std::bad_alloc(); }, L"Nicht genügend Arbeitsspeicher."},
    {"StringTooLong", [] { std::string().reserve(std::string().max_size() + 1); }, L"Nicht genügend Arbeitsspeicher."},
    {"LibraryError", [] { throw std::runtime_error("basic_string::_M_create"); }, L"Unbekannter Fehler."},
    {"SystemError", [] { throw std::system_error(5, std::system_category()); }, L"Unbekannter Fehler."},
    {"NoStdException", [] { throw 42; }, L"Unbekannter Fehler."},
};

TEST_F(DialogTest, ForeignExceptionsShowAGermanTextInsteadOfTheirOwn) {
  for (const ForeignCase& c : kForeignCases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    try {
      c.raise();
    } catch (...) {
      app().HandleException();
    }
    ASSERT_EQ(BoxTexts(), std::vector<std::wstring>{c.shown});
    EXPECT_EQ(boxes_[0].flags, static_cast<UINT>(MB_OK | MB_ICONSTOP));
  }
}

TEST_F(DialogTest, HandleExceptionOutsideACatchBlockShowsNothing) {
  app().HandleException();
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
